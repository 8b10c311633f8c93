// Turns one console frame into the next on a terminal: a pure function from (the frame shown,
// the frame wanted, the terminal's abilities) to the bytes to write, in the manner of a
// mosh-style display diff. Unchanged cells are skipped, rows that moved are scrolled with
// the terminal's scroll region (or line insert/delete), blank runs are erased, colours go out
// as SGR (on a terminal without colours: reverse video for a cell whose background is brighter
// than its text, bold for bright text), code page 437 bytes as their Unicode glyphs in UTF-8.
// Does no I/O.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/frame.h"

namespace catalogo {

// What a terminal can do, as plain fields: terminfo strings (empty when the terminal lacks
// one; parameterised ones are expanded with tiparm) and its size, which the owner keeps up
// to date. Only `cup` is required.
struct TerminalAbilities {
  std::string cup;    // cursor to (row, column)
  std::string hpa;    // cursor to column
  std::string cuf;    // cursor right n
  std::string csr;    // scroll region (top, bottom)
  std::string ind;    // scroll up one line (cursor on the region's last row)
  std::string indn;   // scroll up n lines
  std::string ri;     // scroll down one line (cursor on the region's first row)
  std::string rin;    // scroll down n lines
  std::string dl;     // delete n lines
  std::string il;     // insert n lines
  std::string ech;    // erase n characters from the cursor, which stays
  std::string el;     // erase to the end of the line
  std::string clear;  // clear the screen, cursor home
  std::string sgr0;
  std::string bold;
  std::string rev;
  std::string civis;         // hide the cursor
  std::string cnorm;         // show the normal cursor
  std::string cursor_style;  // DECSCUSR ("Ss"), parameter 4 = steady underline
  std::string bel;
  int colors = 0;                  // 16 or more: bright colours as SGR 90-97 / 100-107
  bool ansi_sgr = false;           // colours written as ANSI SGR 30-37/40-47 (setaf/setab present)
  bool bce = false;                // erasing paints the current background
  bool last_cell_scrolls = false;  // writing the bottom-right cell scrolls the screen
  int lines = kScreenRows;
  int columns = kScreenCols;
};

enum class Repaint {
  kDiff,  // the terminal shows `last`
  kFull,  // what the terminal shows is unknown: clear it and draw everything
};

// Whether attributes `a` and `b` look the same on this terminal: without colours, both normal
// or both reversed and both bold or not; on 8 colours, once the bright background is dropped.
bool looks_alike(std::uint8_t a, std::uint8_t b, const TerminalAbilities& abilities);

// The bytes that turn the terminal from showing `last` into showing `next`, cursor placed and
// shaped. Bells counted in the frames are not sounded: the bell character is silent here.
// REQUIRES: abilities.lines >= kScreenRows, abilities.columns >= kScreenCols.
std::string render(const Frame& last, const Frame& next, const TerminalAbilities& abilities,
                   Repaint repaint = Repaint::kDiff);

}  // namespace catalogo
