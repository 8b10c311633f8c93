// What the browse shows, read off the terminal emulator's screen: for the end-to-end tests
// and the benchmarks that drive the real program.
#pragma once

#include "e2e/vt_screen.h"

namespace catalogo::e2e {

// The browse row whose account segment is highlighted (black on white), or -1.
inline int lit_row(const VtScreen& s) {
  for (int row = 7; row <= 23; ++row) {
    if (s.cell(row, 0).bg == VtColour::indexed(7)) return row;
  }
  return -1;
}

}  // namespace catalogo::e2e
