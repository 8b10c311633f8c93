// DIA_LINE: a question on one line answered with two prompts, " Sí " and " No ", through the
// prompt menu. Draws no frame and saves nothing: the caller boxes the question and puts its
// screen back. Esc is told from " No " by LASTKEY (27).
#pragma once

#include <string_view>

#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"

namespace catalogo {

// Writes `question` at (row, column) in the standard colour in force, " Sí " one column after
// it and " No " five columns further, and runs the menu from " Sí " (from " No " when
// `yes_first` is false). True only when " Sí " is chosen (Enter or PgUp/PgDn on it, S or s).
bool DIA_LINE(Console& console, Keyboard& keyboard, int row, int column, std::string_view question,
              bool yes_first = true);

}  // namespace catalogo
