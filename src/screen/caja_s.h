// CAJA_S: a one-line message in a framed, shadowed box sized to the text (SBOX). The box
// stays on the screen; the caller takes it off again with the image it saved.
#pragma once

#include <string_view>

#include "platform/console/console.h"

namespace catalogo {

// Draws SBOX(row - 1, column - 2, row + 1, column + length + 1, colour) and writes `text` at
// (row, column) in the colour's standard colour, one blank column on each side of it. The
// cursor is left just after the text; the colour setting is the one in force at the call.
void CAJA_S(Console& console, int row, int column, std::string_view text, std::string_view colour);

}  // namespace catalogo
