/*
 * Lays a question and its two prompts on one row and turns the menu's choice into a yes or no.
 */
#include "screen/dia_line.h"

#include <optional>

#include "platform/menu/prompt_menu.h"

namespace catalogo {

bool DIA_LINE(Console& console, Keyboard& keyboard, int row, int column, std::string_view question, bool yes_first) {
  const int length = static_cast<int>(question.size());
  console.say(row, column, question);
  PromptMenu menu(console, keyboard);
  menu.ATPROMPT(row, column + length + 1, " S\xA1 ");
  // " Sí " is four one-byte characters, filling length+1 to length+4, so one blank column
  // separates the prompts.
  menu.ATPROMPT(row, column + length + 6, " No ");
  std::optional<int> choice;
  if (!yes_first) choice = 2;
  return menu.MENUTO(choice) == 1;
}

}  // namespace catalogo
