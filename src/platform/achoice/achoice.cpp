#include "platform/achoice/achoice.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/console/hidden_cursor.h"
#include "platform/input/wait.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

// The colour of the highlighted entry: the setting's enhanced colour, unless the terminal shows
// it as the standard one (a terminal without colours); then the standard colour reversed, or
// failing that black on white or white on black, whichever the terminal keeps apart.
std::uint8_t highlight_attr(const Console& console, const Keyboard& keyboard) {
  const std::uint8_t standard = console.colors().attr(ColorSetting::kStandard);
  const auto reversed = static_cast<std::uint8_t>(((standard & 0x0f) << 4) | (standard >> 4));
  for (const std::uint8_t attr : {console.colors().attr(ColorSetting::kEnhanced), reversed, std::uint8_t{0x70}}) {
    if (!keyboard.looks_alike(attr, standard)) return attr;
  }
  return 0x07;
}

// The picker's state: entries, which one is highlighted and which one heads the rectangle.
// Entries are counted from 0 here; ACHOICE numbers them from 1.
class Picker {
 public:
  Picker(Console& console, std::uint8_t highlight, int top, int left, int bottom, int right,
         const std::vector<std::string>& entries, int start)
      : console_(console),
        standard_(console.colors().attr(ColorSetting::kStandard)),
        highlight_(highlight),
        top_(top),
        left_(left),
        width_(right - left + 1),
        rows_(bottom - top + 1),
        entries_(entries),
        last_(static_cast<int>(entries.size()) - 1),
        current_(std::clamp(start - 1, 0, last_)) {
    first_shown_ = std::clamp(current_ - rows_ + 1, 0, std::max(0, last_ - rows_ + 1));
    draw_all();
  }

  int current() const { return current_; }
  int last() const { return last_; }
  int rows() const { return rows_; }
  int first_shown() const { return first_shown_; }
  int last_shown() const { return std::min(last_, first_shown_ + rows_ - 1); }

  // Highlights entry `entry`, clamped to the list, scrolling it into the rectangle.
  void move_to(int entry) {
    entry = std::clamp(entry, 0, last_);
    if (entry == current_) return;
    draw(current_, false);
    current_ = entry;
    if (current_ < first_shown_ || current_ > last_shown()) {
      first_shown_ = current_ < first_shown_ ? current_ : current_ - rows_ + 1;
      draw_all();
    } else {
      draw(current_, true);
    }
  }

  // The next entry after the highlighted one whose first character is `ch`, without regard to
  // case, wrapping round; the highlighted one itself when no other matches.
  int next_starting_with(int ch) const {
    const auto folded = [](int c) { return std::toupper(c & 0xFF); };
    for (int step = 1; step <= last_ + 1; ++step) {
      const int entry = (current_ + step) % (last_ + 1);
      const std::string& text = entries_[static_cast<std::size_t>(entry)];
      if (!text.empty() && folded(static_cast<unsigned char>(text.front())) == folded(ch)) return entry;
    }
    return current_;
  }

  void unhighlight() { draw(current_, false); }

 private:
  void draw_all() {
    for (int entry = first_shown_; entry <= last_shown(); ++entry) draw(entry, entry == current_);
  }

  void draw(int entry, bool highlighted) {
    std::string text = entries_[static_cast<std::size_t>(entry)].substr(0, static_cast<std::size_t>(width_));
    text.resize(static_cast<std::size_t>(width_), ' ');
    console_.write_at(top_ + entry - first_shown_, left_, text, highlighted ? highlight_ : standard_);
  }

  Console& console_;
  std::uint8_t standard_;
  std::uint8_t highlight_;
  int top_;
  int left_;
  int width_;
  int rows_;
  const std::vector<std::string>& entries_;
  int last_;
  int current_;
  int first_shown_ = 0;
};

}  // namespace

int ACHOICE(Console& console, Keyboard& keyboard, int top, int left, int bottom, int right,
            const std::vector<std::string>& entries, int start) {
  if (entries.empty()) return 0;
  const HiddenCursor hidden(console);
  Picker picker(console, highlight_attr(console, keyboard), top, left, bottom, right, entries, start);
  for (;;) {
    const int key = keyboard.wait_key();
    switch (key) {
      case key::kDown:
        picker.move_to(picker.current() + 1);
        break;
      case key::kUp:
        picker.move_to(picker.current() - 1);
        break;
      case key::kHome:
      case key::kCtrlPgUp:
        picker.move_to(0);
        break;
      case key::kEnd:
      case key::kCtrlPgDn:
        picker.move_to(picker.last());
        break;
      case key::kPgUp:
        picker.move_to(picker.current() - picker.rows());
        break;
      case key::kPgDn:
        picker.move_to(picker.current() + picker.rows());
        break;
      case key::kCtrlHome:
        picker.move_to(picker.first_shown());
        break;
      case key::kCtrlEnd:
        picker.move_to(picker.last_shown());
        break;
      case key::kEnter:
        picker.unhighlight();
        return picker.current() + 1;
      case key::kEsc:
      case key::kLeft:
      case key::kRight:
        picker.unhighlight();
        return 0;
      default:
        if (run_key_handler(key)) break;
        if (key >= 32 && key <= 255) picker.move_to(picker.next_starting_with(key));
        break;
    }
  }
}

}  // namespace catalogo
