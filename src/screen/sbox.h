// SBOX: the cleared box with a double frame and a see-through shadow that the dialogs draw.
// Relies on the console's images (the shadow is the old cells recoloured light grey on
// black) and puts back the colour setting it found.
#pragma once

#include <string_view>

#include "platform/console/console.h"

namespace catalogo {

// Clears the rectangle (edges included) in `colour`'s standard colour, frames it in double
// lines and shades two columns right of it (from top+1 to bottom+1) and the row under it
// (from left+2 to right+2). The cursor ends at (top, left); the colour setting is the one
// in force at the call. The shadow must fit: bottom <= 23 and right <= 78 (at 78 it is cut
// to one column); further out the cut strips fall back over the frame.
void SBOX(Console& console, int top, int left, int bottom, int right, std::string_view colour);

}  // namespace catalogo
