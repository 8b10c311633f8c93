// The runtime's prompt menu: prompts placed on the screen one by one (__ATPROMPT) and then
// offered together (__MENUTO), the user moving a highlight between them and choosing one.
// Relies on the console for drawing and the keyboard for waiting; F1 runs the help hook of
// the wait for a key. No wrapping from the last prompt to the first, no prompt messages and
// no mouse: this program turns none of them on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"

namespace catalogo {

class PromptMenu {
 public:
  // REQUIRES: both outlive the menu.
  PromptMenu(Console& console, Keyboard& keyboard);

  // Draws `text` at (row, column) in the standard colour in force (the cursor ends just after
  // it) and adds it to the prompts the next MENUTO offers, in the order of definition.
  void ATPROMPT(int row, int column, std::string_view text);

  // Offers the prompts defined since the last run and consumes them. `answer` names the
  // prompt highlighted first (clamped to the prompts; none: the first) and receives the
  // result, which is also returned: the chosen prompt's number from 1, or 0 after Esc (and
  // at once when no prompt was defined). The highlight is drawn in the enhanced colour of
  // the setting in force, a prompt losing it in the standard colour; the chosen prompt (after
  // Esc, the highlighted one) stays enhanced. Keys: Right/Down next, Left/Up previous (no
  // wrapping), Home first, End last, Enter/PgUp/PgDn choose, Esc leaves, a character chooses
  // the first prompt whose first non-blank character is that one (ASCII letters without
  // regard to case; none matching, nothing happens), F1 runs the help hook, every other key
  // does nothing. The cursor is hidden while the menu runs; afterwards it has its shape back
  // and stands at row 23, column 0. The last key taken is LASTKEY.
  int MENUTO(std::optional<int>& answer);

 private:
  struct Prompt {
    int row;
    int column;
    std::string text;
  };

  void draw(const Prompt& prompt, int position) const;
  // The prompt, from 0, that a character key chooses, or -1.
  static int by_letter(const std::vector<Prompt>& prompts, int key);

  Console& console_;
  Keyboard& keyboard_;
  std::vector<Prompt> prompts_;
};

}  // namespace catalogo
