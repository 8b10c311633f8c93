/*
 * Turns the bytes a program writes into a screen that tests can question, with libvterm doing the
 * interpreting. Bytes enter through feed, and libvterm calls back during that call to record
 * bells, cursor and alternate-screen changes and any answers to queries. Cells and cursor position
 * are not copied here but read from libvterm when asked for. The emulated keyboard sends its bytes
 * through the same output callback as the answers, so the two share one buffer and the key methods
 * have to keep them apart.
 */
#include "e2e/vt_screen.h"

#include <vterm.h>

#include <algorithm>
#include <utility>

#include "platform/common/cp437.h"

namespace catalogo::e2e {

// Static functions because libvterm takes plain C pointers; the user pointer carries the VtScreen,
// whose private fields this struct reaches as a friend.
struct VtCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursor_visible_ = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        self->cursor_shape_ = value->number;
        break;
      case VTERM_PROP_ALTSCREEN:
        self->alt_screen_ = value->boolean != 0;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<VtScreen*>(user)->bells_;
    return 1;
  }
  static void output(const char* bytes, std::size_t length, void* user) {
    static_cast<VtScreen*>(user)->replies_.append(bytes, length);
  }
};

namespace {

// Filled by position, so the order must match libvterm's struct. The cursor-move slot is null
// because cursor_row and cursor_col ask for the position instead.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, VtCallbacks::settermprop, VtCallbacks::bell, nullptr, nullptr, nullptr,
};

VtColour colour_of(const VTermColor& c, bool is_fg) {
  // Tested first because a default colour also carries a concrete value and would otherwise be
  // reported as that index or RGB.
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return VtColour::indexed(c.indexed.idx);
  return {VtColour::Kind::kRgb, 0, c.rgb.red, c.rgb.green, c.rgb.blue};
}

}  // namespace

std::string VtColour::text() const {
  switch (kind) {
    case Kind::kDefault:
      return "default";
    case Kind::kIndexed:
      return "index " + std::to_string(index);
    case Kind::kRgb:
      return "rgb(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + ")";
  }
  return {};
}

// The alternate screen must be enabled or libvterm ignores a program's switch to it, and the reset
// must come before the screen is used.
VtScreen::VtScreen(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// Frees the screen layer too, so screen_ needs no release of its own.
VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VtScreen::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  vterm_screen_flush_damage(screen_);
}

VtCell VtScreen::cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  VtCell out;
  out.character = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  out.fg = colour_of(c.fg, true);
  out.bg = colour_of(c.bg, false);
  out.bold = c.attrs.bold != 0;
  out.reverse = c.attrs.reverse != 0;
  return out;
}

std::string VtScreen::text(int row, int col, int length) const {
  std::string out;
  // Counts cells, not bytes, and stops at the right edge: 20 cells from column 70 of 80 give 10.
  for (int c = col; c < std::min(col + length, cols_); ++c) cp437::append_utf8(out, cell(row, c).character);
  return out;
}

std::string VtScreen::dump() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += row_text(r) + "\n";
  return out;
}

int VtScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VtScreen::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

std::string VtScreen::take_replies() { return std::exchange(replies_, {}); }

std::string VtScreen::key_bytes(int vterm_key, int modifiers) {
  // Sets unread query answers aside so that the buffer holds the key's bytes alone, then puts them
  // back in the same exchange that returns those bytes.
  const std::string earlier = take_replies();
  vterm_keyboard_key(vt_, static_cast<VTermKey>(vterm_key), static_cast<VTermModifier>(modifiers));
  return std::exchange(replies_, earlier);
}

std::string VtScreen::char_bytes(char32_t character, int modifiers) {
  const std::string earlier = take_replies();
  vterm_keyboard_unichar(vt_, character, static_cast<VTermModifier>(modifiers));
  return std::exchange(replies_, earlier);
}

}  // namespace catalogo::e2e
