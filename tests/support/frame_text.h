// A console frame read back as text and attributes, so that screen tests compare plain
// strings and failures print what the screen shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/frame.h"

namespace catalogo::testing {

// Character bytes (code page 437) of `length` cells from (row, col).
inline std::string cells_text(const Frame& frame, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) out.push_back(static_cast<char>(frame.at(row, c).ch));
  return out;
}

// Every row of the frame, one line each.
inline std::string screen_text(const Frame& frame) {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) text += cells_text(frame, row, 0, kScreenCols) + "\n";
  return text;
}

// True when every cell from (row, col) for `length` cells has the attribute.
inline bool all_attr(const Frame& frame, int row, int col, int length, std::uint8_t attr) {
  for (int c = col; c < col + length; ++c) {
    if (frame.at(row, c).attr != attr) return false;
  }
  return true;
}

}  // namespace catalogo::testing
