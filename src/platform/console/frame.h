// The console's picture: 25 × 80 cells of character byte (code page 437) and attribute byte,
// the cursor and its shape, and a count of bells. The console owns the one live frame; a
// terminal turns successive frames into output. Nothing here does I/O.
#pragma once

#include <array>
#include <cstdint>

namespace catalogo {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// Attribute byte: bits 0-2 foreground, bit 3 bright foreground, bits 4-6 background,
// bit 7 bright background.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Cursor shapes as SETCURSOR numbers them.
inline constexpr int kCursorNone = 0;
inline constexpr int kCursorNormal = 1;

struct Frame {
  std::array<Cell, kScreenRows * kScreenCols> cells{};
  // The cursor may stand off the screen (column 80 after a text that ends in column 79);
  // a terminal shows it at the nearest cell.
  int cursor_row = 0;
  int cursor_col = 0;
  int cursor_shape = kCursorNormal;
  // Bell characters written so far: counted, never sounded (they are silent on this console).
  std::uint64_t bells = 0;

  // REQUIRES: 0 <= row < kScreenRows, 0 <= col < kScreenCols.
  Cell& at(int row, int col) { return cells[row * kScreenCols + col]; }
  const Cell& at(int row, int col) const { return cells[row * kScreenCols + col]; }
};

}  // namespace catalogo
