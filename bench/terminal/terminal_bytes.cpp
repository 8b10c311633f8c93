// Bytes written to an xterm-256color terminal for typical frame changes of the browse screen,
// by our renderer and by ncurses handed the same two frames (with idlok, so it may scroll),
// beside the number of cells that changed. Prints one table.
#include <curses.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/cp437.h"
#include "platform/console/frame.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminfo.h"

namespace {

using catalogo::Cell;
using catalogo::Frame;
using catalogo::kScreenCols;
using catalogo::kScreenRows;

// Each byte fills one cell, as the text is in code page 437. Text past the last column is cut off,
// but the row is not checked. The cast keeps bytes from 0x80 up from turning negative.
void write_text(Frame& f, int row, int col, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) < kScreenCols; ++i) {
    f.at(row, col + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
  }
}

// Makes a repeatable row from n alone. For 40 it gives 1004-0040-0000-0000, IVA ACREDITABLE,
// Activo and Acreedora, since 40 / 9 is 4, 40 % 9 is 4, 40 % 7 is 5, 40 % 4 is 0 and 40 % 3 is 1.
std::string account(int n) {
  static const char* const kNames[] = {"CAJA GENERAL", "BANCOS NACIONALES", "CLIENTES NACIONALES", "INVENTARIOS",
                                       "PROVEEDORES",  "IVA ACREDITABLE",   "DEUDORES DIVERSOS"};
  static const char* const kTypes[] = {"Activo", "Pasivo", "Capital", "Resultados"};
  char line[128];
  // The fields and bars add up to 76 characters, so a row written at column 2 ends at column 77,
  // inside the frame.
  std::snprintf(line, sizeof line, "\xb3%04d-%04d-0000-0000\xb3%-32s\xb3%-10s\xb3%-10s\xb3", 1000 + n / 9, n % 9 * 10,
                kNames[n % 7], kTypes[n % 4], n % 3 == 0 ? "Deudora" : "Acreedora");
  return line;
}

// The browse: double frame, heading, column titles, rows 7-23 of accounts with one
// highlighted, the status line with the clock.
Frame browse(int first, int highlighted_row, int seconds) {
  Frame f;
  for (auto& c : f.cells) c = {' ', 0x1F};
  write_text(f, 0, 0, "\xc9" + std::string(78, '\xcd') + "\xbb", 0x1F);
  for (int r = 1; r < 24; ++r) {
    f.at(r, 0) = {0xBA, 0x1F};
    f.at(r, 79) = {0xBA, 0x1F};
  }
  write_text(f, 1, 20, "EMPRESA DE DEMOSTRACI\xe0N S.A. DE C.V.", 0x1E);
  write_text(f, 2, 27, "CAT\xb5LOGO DE CUENTAS", 0x1F);
  write_text(f, 5, 2, "   Cuenta          Descripci\xa2n                      Tipo       Naturaleza", 0x1E);
  write_text(f, 6, 1, std::string(78, '\xc4'), 0x1F);
  // Row 7 shows account first and row 23 shows first + 16, so raising first by one moves the list
  // up one row. A highlighted_row of -1 matches no row.
  for (int r = 7; r <= 23; ++r) write_text(f, r, 2, account(first + r - 7), r == highlighted_row ? 0x70 : 0x1F);
  // The whole bottom row is coloured first; the status text holds at most 79 characters and cannot
  // fill it.
  for (int c = 0; c < kScreenCols; ++c) f.at(24, c) = {' ', 0x70};
  char status[80];
  std::snprintf(status, sizeof status,
                " \x18\x19 PgUp PgDn \xdb \x11\xd9 Editar \xdb Del Borrar \xdb F2 F3 Buscar \xdb 12/22/26 10:41:%02d",
                seconds);
  write_text(f, 24, 0, status, 0x70);
  f.cursor_shape = catalogo::kCursorNone;
  return f;
}

int changed_cells(const Frame& a, const Frame& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.cells.size(); ++i) n += a.cells[i] != b.cells[i];
  return n;
}

// Swaps the blue and red bits, because PC attributes keep blue in bit 0 and ANSI colours keep red
// there. Green and intensity stay put: 1 becomes 4 and 14 becomes 11.
int ansi(int colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8); }

// ncurses on a 25×80 xterm-256color that writes into a file; measures what each refresh writes.
class Curses {
 public:
  Curses() {
    // A regular file lets size() read the output length; it is removed when closed.
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    screen_ = newterm("xterm-256color", out_, in_);
    set_term(screen_);
    start_color();
    // All 256 combinations are defined up front, so show() can use any attribute without defining
    // pairs while bytes are counted.
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 16; ++bg)
        init_pair(static_cast<short>(pair(fg, bg)), static_cast<short>(fg), static_cast<short>(bg));
    idlok(stdscr, TRUE);
    curs_set(0);
    // Sends the initial clearing and setup now, so the first show() does not count them.
    refresh();
    std::fflush(out_);
  }
  ~Curses() {
    // endwin still writes to out_, so the files are closed last.
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
  }

  // Bytes written for showing `f`.
  long show(const Frame& f) {
    const long before = size();
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenCols; ++c) {
        const Cell& cell = f.at(r, c);
        const wchar_t glyph[2] = {static_cast<wchar_t>(catalogo::cp437::to_unicode(cell.ch)), 0};
        cchar_t cc;
        setcchar(&cc, glyph, A_NORMAL, static_cast<short>(pair(ansi(cell.attr & 0x0F), ansi(cell.attr >> 4))), nullptr);
        // Every cell is handed over, changed or not; ncurses compares them with what it last sent
        // and writes the difference at refresh().
        mvadd_wch(r, c, &cc);
      }
    }
    refresh();
    // Without this flush, bytes waiting in the stdio buffer would be missing from the file size
    // and counted in a later call.
    std::fflush(out_);
    return size() - before;
  }

 private:
  // Pair 0 is reserved by curses, hence the 1 added. Pairs run from 1 for (0, 0) to 256 for (15,
  // 15); attribute 0x1F gives foreground 15 and background 4, which is pair 245.
  static int pair(int fg, int bg) { return fg * 16 + bg + 1; }
  long size() const {
    struct stat st {};
    fstat(fileno(out_), &st);
    return static_cast<long>(st.st_size);
  }
  FILE* out_;
  FILE* in_;
  SCREEN* screen_;
};

struct Scenario {
  const char* name;
  Frame before;
  Frame after;
  // When set, our renderer does a full repaint and ncurses starts from its cleared screen; before
  // then serves only for counting cells.
  bool from_blank;
};

}  // namespace

int main() {
  // Must precede newterm, so that ncurses writes the box and accented characters as UTF-8.
  std::setlocale(LC_ALL, "C.UTF-8");
  // ncurses takes its screen size from these two variables, as the output is a file with no window
  // size to ask for.
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  catalogo::TerminalAbilities abilities = catalogo::describe_terminal("xterm-256color").abilities;
  Frame changed_row = browse(40, 12, 5);
  // Row 12 held account 45 (40 + 12 - 7). The highlight colour is kept, so only the text differs.
  write_text(changed_row, 12, 2, account(99), 0x70);
  const std::vector<Scenario> scenarios = {
      {"full repaint", Frame{}, browse(40, 12, 5), true},
      {"one-row scroll, rows 7-23", browse(40, -1, 5), browse(41, -1, 5), false},
      {"one-row scroll, highlight on row 23", browse(40, 23, 5), browse(41, 23, 5), false},
      {"one-row change", browse(40, 12, 5), changed_row, false},
      {"one-cell change (clock)", browse(40, 12, 5), browse(40, 12, 6), false},
  };
  std::printf("%-38s %8s %10s %10s\n", "frame change", "cells", "catalogo", "ncurses");
  for (const Scenario& s : scenarios) {
    const std::string ours = catalogo::render(s.before, s.after, abilities,
                                              s.from_blank ? catalogo::Repaint::kFull : catalogo::Repaint::kDiff);
    long theirs;
    {
      // A new screen for each scenario keeps the previous one's contents out of the count.
      Curses curses;
      // Brings ncurses to the starting frame; these bytes are not counted.
      if (!s.from_blank) curses.show(s.before);
      theirs = curses.show(s.after);
    }
    std::printf("%-38s %8d %10zu %10ld\n", s.name, changed_cells(s.before, s.after), ours.size(), theirs);
  }
  return 0;
}
