// The console every screen draws on: the live frame (cells, cursor, bells) and the colour
// setting, with the positioned-output, clearing, frame, image and stream operations the
// routines call by their upper-case names. Pure state: showing the frame on a terminal is
// the terminal's job (platform/terminal), reading keys the keyboard's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/decimal.h"
#include "platform/console/color_setting.h"
#include "platform/console/frame.h"

namespace catalogo {

class BigDecimal;

class Console {
 public:
  // A cleared screen (blanks in "W/N"), the cursor at (0, 0) in the normal shape, the colour
  // setting at its start value.
  Console();

  const Frame& frame() const { return frame_; }

  // Colour setting. SETCOLOR(text) applies a colour-setting text and returns the previous
  // setting as a text that restores every position exactly; SETCOLOR() only returns it.
  std::string SETCOLOR(std::string_view setting);
  std::string SETCOLOR() const;
  const ColorSetting& colors() const { return colors_; }

  // Positioned output in the standard colour. DEVOUT writes the text byte for byte from the
  // cursor (bytes below 32 are glyphs, not controls); cells past column 79 are dropped and
  // the cursor ends just right of the text.
  void DEVPOS(int row, int col);
  void DEVOUT(std::string_view text);
  // DEVPOS(row, col), then DEVOUT(text).
  void say(int row, int col, std::string_view text);
  // DEVOUT of TRANSFORM(value, picture).
  void DEVOUTPICT(const Decimal& value, std::string_view picture);
  void DEVOUTPICT(const BigDecimal& value, std::string_view picture);
  void DEVOUTPICT(double value, std::string_view picture);

  void SETPOS(int row, int col);
  int ROW() const { return frame_.cursor_row; }
  int COL() const { return frame_.cursor_col; }

  // Fills the rectangle (edges included, cut to the screen) with blanks in the standard
  // colour; with `rows` != 0 scrolls its contents up (positive) or down (negative) by that
  // many rows instead, blanking the rows that come in. SCROLL() clears the whole screen.
  // The cursor stays where it is.
  void SCROLL();
  void SCROLL(int top, int left, int bottom, int right, int rows = 0);

  // A frame of style 1 (single) or 2 (double; any other style draws single lines) on the
  // rectangle's edge in the standard colour. A reversed pair is swapped; cells off the
  // screen are dropped; the inside and the cursor are not touched.
  void DISPBOX(int top, int left, int bottom, int right, int style);

  // Images: two bytes a cell (character, attribute), left to right, top to bottom.
  // Coordinates are cut to the screen and a reversed pair swapped. RESTSCREEN writes the
  // image's cells in that order while it has bytes; no image (nullopt) changes nothing.
  std::string SAVESCREEN(int top, int left, int bottom, int right) const;
  void RESTSCREEN(int top, int left, int bottom, int right, const std::optional<std::string>& image);

  int MAXROW() const { return kScreenRows - 1; }
  int MAXCOL() const { return kScreenCols - 1; }

  // Cursor shape (kCursorNone, kCursorNormal); SETCURSOR(shape) returns the previous one.
  int SETCURSOR(int shape);
  int SETCURSOR() const { return frame_.cursor_shape; }

  // Stream output at the cursor, in the standard colour: byte 7 rings the bell (nothing is
  // drawn, the cursor stays), 13 returns to column 0, 10 goes to the next row (scrolling the
  // whole screen up one row from the last), 8 steps back; every other byte is written as a
  // glyph and the cursor advances, wrapping to the next row after column 79.
  void QQOUT(std::string_view text);
  // A line break (13, 10), then QQOUT(text).
  void QOUT(std::string_view text);

  // The attribute in use for positioned output.
  std::uint8_t standard_attr() const { return colors_.attr(ColorSetting::kStandard); }

  // Writes the text byte for byte at (row, col) in the given attribute, leaving the cursor
  // and the colour setting alone; cells off the screen are dropped. For components that draw
  // in colours of their own (the table browser, menus, entry fields).
  void write_at(int row, int col, std::string_view text, std::uint8_t attr);

 private:
  // One cell in the standard colour; a position off the screen is dropped.
  void put(int row, int col, std::uint8_t ch);
  // Stream output's next row, scrolling the whole screen up one row from the last.
  void line_feed();
  // Column 0 of the next row.
  void wrap();

  Frame frame_;
  ColorSetting colors_;
};

}  // namespace catalogo
