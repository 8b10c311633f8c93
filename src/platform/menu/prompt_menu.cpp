/*
 * Queues prompts as they are drawn, then runs one keyboard loop over the queue. ATPROMPT fills the
 * queue and MENUTO empties it, so the order of ATPROMPT calls fixes the numbers MENUTO returns.
 * Within the loop a key moves the highlight, sets the result that ends the loop, or, for a
 * matching character, does both.
 */
#include "platform/menu/prompt_menu.h"

#include <algorithm>

#include "platform/console/color_setting.h"
#include "platform/input/wait.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

// Where the cursor stands after a menu run.
constexpr int kCursorRowAfter = 23;

int folded(int ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

}  // namespace

PromptMenu::PromptMenu(Console& console, Keyboard& keyboard) : console_(console), keyboard_(keyboard) {}

void PromptMenu::ATPROMPT(int row, int column, std::string_view text) {
  console_.say(row, column, text);
  prompts_.push_back({row, column, std::string(text)});
}

void PromptMenu::draw(const Prompt& prompt, int position) const {
  console_.write_at(prompt.row, prompt.column, prompt.text, console_.colors().attr(position));
}

int PromptMenu::by_letter(const std::vector<Prompt>& prompts, int key) {
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    const std::string& text = prompts[i].text;
    const auto first = text.find_first_not_of(' ');
    // The cast keeps bytes above 127 positive, so they can equal key codes 128 to 255. A prompt
    // that is empty or all blanks matches no key.
    if (first != std::string::npos && folded(static_cast<unsigned char>(text[first])) == folded(key)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int PromptMenu::MENUTO(std::optional<int>& answer) {
  // The loop works on its own copy, so a prompt defined while it runs waits for the next run.
  const std::vector<Prompt> prompts = std::move(prompts_);
  prompts_.clear();
  if (prompts.empty()) {
    answer = 0;
    return 0;
  }
  const int last = static_cast<int>(prompts.size()) - 1;
  // Answers count from 1 and indexes from 0: with three prompts, 5 becomes index 2 and 0 becomes
  // index 0.
  int current = answer ? std::clamp(*answer - 1, 0, last) : 0;
  const int shape = console_.SETCURSOR(kCursorNone);

  // -1 means still choosing, because 0 is already the result for Esc.
  int result = -1;
  draw(prompts[static_cast<std::size_t>(current)], ColorSetting::kEnhanced);
  while (result < 0) {
    const int key = keyboard_.wait_key();
    int next = current;
    switch (key) {
      case key::kRight:
      case key::kDown:
        next = std::min(current + 1, last);
        break;
      case key::kLeft:
      case key::kUp:
        next = std::max(current - 1, 0);
        break;
      case key::kHome:
        next = 0;
        break;
      case key::kEnd:
        next = last;
        break;
      case key::kEnter:
      case key::kPgUp:
      case key::kPgDn:
        result = current + 1;
        break;
      case key::kEsc:
        result = 0;
        break;
      default:
        // The handler is asked before the letters, so a key it takes cannot also choose a prompt.
        // The break leaves only the switch, and the loop goes on.
        if (run_key_handler(key)) break;
        if (key >= 32 && key <= 255) {
          if (const int chosen = by_letter(prompts, key); chosen >= 0) {
            // Moving `next` as well makes the redraw below highlight the chosen prompt before the
            // loop ends.
            next = chosen;
            result = chosen + 1;
          }
        }
        break;
    }
    if (next != current) {
      draw(prompts[static_cast<std::size_t>(current)], ColorSetting::kStandard);
      draw(prompts[static_cast<std::size_t>(next)], ColorSetting::kEnhanced);
      current = next;
    }
  }

  console_.SETCURSOR(shape);
  console_.SETPOS(kCursorRowAfter, 0);
  answer = result;
  return result;
}

}  // namespace catalogo
