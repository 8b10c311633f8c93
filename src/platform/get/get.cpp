/*
 * Edits a text in a buffer whose length is set at construction and then kept: an insertion pushes
 * the last character out, a deletion brings blanks in at the end. The bound value is read on
 * construction, on SETFOCUS and on a DISPLAY without focus, and written only by ASSIGN. A caller
 * runs SETFOCUS, edit for each key, ASSIGN to store, then KILLFOCUS, which redraws from the bound
 * value.
 */
#include "platform/get/get.h"

#include <algorithm>
#include <utility>

#include "platform/console/color_setting.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

std::string fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

GetBinding bind_text(std::string& text) {
  return {[&text] { return text; }, [&text](const std::string& value) { text = value; }};
}

// The field name is captured by copy and the area by reference, so only the area must stay alive.
GetBinding bind_field(WorkArea& area, const std::string& field) {
  return {[&area, field] { return area.field_text(field); },
          [&area, field](const std::string& value) { area.FIELDPUT(field, FieldValue(value)); }};
}

// binding_ must stay declared before buffer_, and buffer_ before original_: members initialise in
// declaration order, and each of these reads the one before it.
Get::Get(Console& console, std::string name, GetBinding binding, Accepts accepts)
    : console_(&console),
      name_(std::move(name)),
      binding_(std::move(binding)),
      accepts_(accepts),
      row_(console.ROW()),
      col_(console.COL()),
      enhanced_(console.colors().attr(ColorSetting::kEnhanced)),
      unselected_(console.colors().attr(ColorSetting::kUnselected)),
      buffer_(binding_.get()),
      original_(buffer_) {}

Get& Get::DISPLAY() {
  if (focus_) {
    console_->write_at(row_, col_, buffer_, enhanced_);
  } else {
    console_->write_at(row_, col_, fitted(binding_.get(), buffer_.size()), unselected_);
  }
  return *this;
}

void Get::SETFOCUS() {
  buffer_ = fitted(binding_.get(), buffer_.size());
  original_ = buffer_;
  pos_ = 0;
  changed_ = false;
  clear_on_type_ = false;
  focus_ = true;
  DISPLAY();
}

void Get::KILLFOCUS() {
  focus_ = false;
  DISPLAY();
}

void Get::ASSIGN() {
  // Has to run before KILLFOCUS, whose redraw reads the bound value; changed_ stays set until the
  // next SETFOCUS.
  if (changed_) binding_.set(buffer_);
}

int Get::text_end() const {
  const std::size_t last = buffer_.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

void Get::type(char ch, bool insert) {
  if (clear_on_type_) buffer_.assign(buffer_.size(), ' ');
  clear_on_type_ = false;
  // Typing X at position 1 of ABCD gives AXBC when inserting, D being dropped, and AXCD when
  // overwriting.
  if (insert) {
    buffer_.insert(static_cast<std::size_t>(pos_), 1, ch);
    buffer_.pop_back();
  } else {
    buffer_[static_cast<std::size_t>(pos_)] = ch;
  }
  changed_ = true;
  ++pos_;
}

void Get::erase(int from, int to) {
  if (to <= from) return;
  buffer_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  buffer_.resize(buffer_.size() + static_cast<std::size_t>(to - from), ' ');
  changed_ = true;
}

// To the start of the word before the cursor (of the word it stands in, when not at its
// start); nothing when only blanks precede it.
void Get::word_left() {
  // From position 3 of "AB CD" the first loop stops at 2 and the second at 0.
  int p = pos_;
  while (p > 0 && buffer_[static_cast<std::size_t>(p - 1)] == ' ') --p;
  if (p == 0) return;
  while (p > 0 && buffer_[static_cast<std::size_t>(p - 1)] != ' ') --p;
  pos_ = p;
}

// To the start of the next word; nothing when no word follows.
void Get::word_right() {
  int p = pos_;
  while (p < width() && buffer_[static_cast<std::size_t>(p)] != ' ') ++p;
  while (p < width() && buffer_[static_cast<std::size_t>(p)] == ' ') ++p;
  if (p < width()) pos_ = p;
}

// After the text; the last place when the text fills the field, when it is all blank, or
// when the cursor already stands in the blanks after the text short of the last place.
void Get::end() {
  const int after = text_end();
  const int last = width() - 1;
  // With "AB" in a width of 5, End goes from 0 to 2, then to 4, then back to 2.
  if (after == 0 || after >= width() || (pos_ >= after && pos_ < last)) {
    pos_ = last;
  } else {
    pos_ = after;
  }
}

bool Get::edit(int key, bool insert) {
  // With no position to type into, a character counts as filling the field, so the read loop moves
  // on.
  if (width() == 0) return key >= 32 && key <= 255 && key != key::kCtrlBackspace;
  const int last = width() - 1;
  bool edited = true;
  switch (key) {
    case key::kLeft:
      if (pos_ > 0) --pos_;
      break;
    case key::kRight:
      if (pos_ < last) ++pos_;
      break;
    case key::kHome:
      pos_ = 0;
      break;
    case key::kEnd:
      end();
      break;
    case key::kCtrlLeft:
      word_left();
      break;
    case key::kCtrlRight:
      word_right();
      break;
    case key::kBackspace:
      if (pos_ > 0) {
        erase(pos_ - 1, pos_);
        --pos_;
      }
      break;
    case key::kDel:
      erase(pos_, pos_ + 1);
      break;
    case key::ctrl('t'): {  // the blanks at the cursor and the word after them
      int to = pos_;
      while (to < width() && buffer_[static_cast<std::size_t>(to)] == ' ') ++to;
      while (to < width() && buffer_[static_cast<std::size_t>(to)] != ' ') ++to;
      erase(pos_, to);
      break;
    }
    case key::kCtrlBackspace: {  // the blanks before the cursor and the word before them
      int from = pos_;
      while (from > 0 && buffer_[static_cast<std::size_t>(from - 1)] == ' ') --from;
      while (from > 0 && buffer_[static_cast<std::size_t>(from - 1)] != ' ') --from;
      erase(from, pos_);
      pos_ = from;
      break;
    }
    case key::ctrl('y'):
      std::fill(buffer_.begin() + pos_, buffer_.end(), ' ');
      changed_ = true;
      break;
    case key::ctrl('u'):
      buffer_ = original_;
      pos_ = 0;
      clear_on_type_ = true;
      DISPLAY();
      // Returns here because the shared path below would clear clear_on_type_ at once.
      return false;
    default:
      edited = false;
      break;
  }
  if (edited) {
    // A move or deletion after Ctrl+U keeps the restored text: the next character no longer blanks
    // it.
    clear_on_type_ = false;
    DISPLAY();
    return false;
  }
  if (key < 32 || key > 255) return false;
  if (accepts_ == Accepts::Digits && (key < '0' || key > '9')) return false;
  type(static_cast<char>(key), insert);
  // In a width of 3, typing at 2 leaves pos_ at 3; it goes back to 2 so that position() stays
  // inside the buffer.
  const bool filled = pos_ > last;
  if (filled) pos_ = last;
  DISPLAY();
  return filled;
}

}  // namespace catalogo
