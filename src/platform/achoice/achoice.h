// The list picker (ACHOICE): entries one per row in a rectangle of the console, one of them
// highlighted, moved by keys until one is chosen or the list is left. Every entry can be
// chosen and no routine is attached to the keys. It draws through the console and takes
// keys through the keyboard's blocking wait, so LASTKEY is the key that ended it.
#pragma once

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"

namespace catalogo {

// Shows `entries` in the rectangle (edges included), each padded with blanks or cut to its
// width, in the standard colour of the colour setting in force and the highlighted one in
// its enhanced colour (where the terminal shows that as the standard colour, as a terminal
// without colours may, in the standard colour reversed); rows of the rectangle past the last entry are left untouched.
// A list longer than the rectangle scrolls to keep the highlight shown. Starts on entry `start`, clamped to 1 … number
// of entries. The cursor is hidden while it runs and its shape put back afterwards; at the end, either way, the
// highlighted entry is redrawn in the standard colour.
//
// Keys: Down, Up one entry (nothing moves at the last or first); Home, Ctrl+PgUp the first
// entry; End, Ctrl+PgDn the last; PgUp, PgDn as many entries as the rectangle has rows,
// stopping at the first or last; Ctrl+Home, Ctrl+End the first or last entry shown; a
// character (32-255) the next entry after the highlighted one whose first character is that
// character, letters compared without regard to case, wrapping from the last entry to the
// first (nothing moves when none matches); F1 runs the help hook and the list goes on;
// any other key does nothing.
//
// Returns the number (1 …) of the entry chosen with Enter, or 0 when the list is left with
// Esc, Left or Right. An empty list returns 0 at once, taking no key.
// REQUIRES: top <= bottom and left <= right, inside the screen.
int ACHOICE(Console& console, Keyboard& keyboard, int top, int left, int bottom, int right,
            const std::vector<std::string>& entries, int start = 1);

}  // namespace catalogo
