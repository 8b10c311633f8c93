// Test helpers over a Console: a screen filled with a pattern in which every cell differs
// from a blank and from light grey on black, so that any cell an operation touches shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/console.h"

namespace catalogo::testing_screen {

inline Cell pattern_cell(int row, int col) {
  const int n = row * kScreenCols + col;
  return Cell{static_cast<std::uint8_t>('A' + n % 26), static_cast<std::uint8_t>(((n % 7) << 4) | 0x0E)};
}

// Fills the whole screen with pattern_cell through RESTSCREEN.
inline void fill_pattern(Console& console) {
  std::string image;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell cell = pattern_cell(row, col);
      image.push_back(static_cast<char>(cell.ch));
      image.push_back(static_cast<char>(cell.attr));
    }
  }
  console.RESTSCREEN(0, 0, kScreenRows - 1, kScreenCols - 1, image);
}

// The characters of one row, for readable failures.
inline std::string row_text(const Console& console, int row) {
  std::string text;
  for (int col = 0; col < kScreenCols; ++col) {
    text.push_back(static_cast<char>(console.frame().at(row, col).ch));
  }
  return text;
}

}  // namespace catalogo::testing_screen
