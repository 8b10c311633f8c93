// WARBOX: a warning in a box sized to the text (CAJA_S) that stays until a key is pressed and
// leaves the screen exactly as it found it. Relies on the console's bell and images and on
// the wait for a key; the key that closed it is LASTKEY.
#pragma once

#include <string_view>

#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"

namespace catalogo {

// Saves the whole screen, rings the bell, draws CAJA_S(row, column, text, colour), waits for a
// key other than F1 (WAIT with ""), then puts back the screen, the cursor shape and the
// colour setting (SavedScreen). The cursor stays where the wait left it (column 0 of the row
// under the text, or column 1 after a character key); its shape is not changed.
void WARBOX(Console& console, Keyboard& keyboard, int row, int column, std::string_view text, std::string_view colour);

}  // namespace catalogo
