// A terminal emulator screen for tests (libvterm): bytes in, and each cell's character
// (Unicode), colours and boldness, the cursor, the alternate-screen state and the bells out,
// as a user's terminal would show them. Shared by the renderer tests and the pty harness.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace catalogo::e2e {

// A cell's colour: the terminal's default, a palette index (0-15 for the 16 colours), or RGB.
struct VtColour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const VtColour&, const VtColour&) = default;
  static VtColour indexed(int i) { return {Kind::kIndexed, i, 0, 0, 0}; }
  std::string text() const;  // "default", "index 9", "rgb(1,2,3)"
};

struct VtCell {
  char32_t character = U' ';  // an empty cell reads as a blank
  VtColour fg;
  VtColour bg;
  bool bold = false;
  bool reverse = false;
};

class VtScreen {
 public:
  VtScreen(int rows, int cols);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void feed(std::string_view bytes);
  void resize(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  VtCell cell(int row, int col) const;
  // The characters of a row (or of `length` cells from `col`) as UTF-8, blanks included.
  std::string text(int row, int col, int length) const;
  std::string row_text(int row) const { return text(row, 0, cols_); }
  // Every row, one line each, for failure messages.
  std::string dump() const;

  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // libvterm's VTERM_PROP_CURSORSHAPE value
  bool alt_screen() const { return alt_screen_; }
  int bells() const { return bells_; }

  // Bytes the emulator answers with (replies to queries), taken once.
  std::string take_replies();

  // The bytes this terminal sends for a key (a VTermKey) or a typed character, with
  // VTermModifier bits, in the keyboard modes the program has set.
  std::string key_bytes(int vterm_key, int modifiers);
  std::string char_bytes(char32_t character, int modifiers);

 private:
  friend struct VtCallbacks;

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int cols_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool alt_screen_ = false;
  int bells_ = 0;
  std::string replies_;
};

}  // namespace catalogo::e2e
