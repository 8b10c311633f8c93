// The runtime's wait for a key (__WAIT): a new line on console output, a message, a key.
// The help key F1 has the runtime's help hook bound to it, which does nothing in this
// program, so it never ends a wait.
#pragma once

#include <string_view>

#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"

namespace catalogo {

// Runs the key handler bound to `key` if there is one and returns true (F1: the help hook,
// which does nothing); false for every other key.
bool run_key_handler(int key);

// Starts a new line on console output (the cursor goes to column 0 of the next row, the
// screen scrolling up from the last row), writes `text` there, waits for a key other than F1,
// echoes a key with a character code from 32 to 255 at the cursor in the standard colour,
// and returns the key, which becomes LASTKEY.
int WAIT(Console& console, Keyboard& keyboard, std::string_view text);

}  // namespace catalogo
