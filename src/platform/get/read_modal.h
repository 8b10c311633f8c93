// The read loop (READMODAL): edits a list of entry fields one after the other, from the first,
// until a key ends the read. It moves between the fields, keeps the program-wide insert mode
// (Settings::insert_mode) and its indicator, places the cursor, and hands the editing keys
// to the field (get.h). Relies on the keyboard's wait for a key and on the help hook.
#pragma once

#include "platform/console/console.h"
#include "platform/get/get.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/settings.h"

namespace catalogo {

// Where the insert-mode indicator stands: "Ins" in insert mode, three blanks otherwise.
inline constexpr int kInsertIndicatorRow = 0;
inline constexpr int kInsertIndicatorCol = 60;

// Runs the read over `list` on the console and keyboard the fields were made for, with the
// program-wide `settings` (insert mode), and empties it; returns the key that ended the read,
// which is also LASTKEY.
//  - Entering a field (and restarting it) takes its value and writes the indicator in the
//    standard colour; Ins switches the mode and writes it again.
//  - Enter, and a character typed into a field's last position: the next field; after the
//    last the read ends. Down and Tab: the next field; Up and Shift+Tab: the previous one;
//    Ctrl+Home: the first. Where there is no such field, the field is stored and its edit
//    restarts at its first position, the stored text becoming what Esc and Ctrl+U give back.
//  - PgUp, PgDn, Ctrl+W (Ctrl+End) end the read; Esc gives the field being edited back the
//    value it was entered with and ends the read. F1 runs the help hook and the read goes on.
//  - A typed character code page 437 cannot hold (key::kUntypable) rings the bell; nothing is
//    entered and the read goes on.
//  - Leaving a field any way but Esc writes it back (when something was typed or deleted).
// While a key is awaited the cursor stands at the editing position, in the shape in force at
// the call; at the end it goes to row 23, column 0 with that shape. An empty list reads no
// key and returns LASTKEY as it was.
int READMODAL(Console& console, Keyboard& keyboard, Settings& settings, GetList& list);

}  // namespace catalogo
