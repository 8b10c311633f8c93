// The renderer through a real terminal emulator (libvterm): after every frame the emulator
// must show exactly the frame (glyphs, colours, cursor; the bell stays silent) on each kind of terminal, and
// the bytes written must be frugal: nothing for no change, a scroll region for moved rows,
// erasing for blank runs.
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "e2e/vt_screen.h"
#include "platform/common/cp437.h"
#include "platform/terminal/terminfo.h"

namespace catalogo {
namespace {

using e2e::VtColour;
using e2e::VtScreen;

// Swaps bits 0 and 2 and keeps bit 1, because the frame's attributes hold blue in bit 0 and red in
// bit 2 while ANSI numbers them the other way round. Blue 1 becomes 4, red 4 becomes 1, cyan 3
// becomes 6, and 0, 2, 5 and 7 stay as they are. The intensity bit is not carried over, so callers
// add 8 themselves.
int ansi(int colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2); }

// Without colours: reverse video where the background (black 0 … bright white 15, blue
// lightest-weighted, green heaviest) outshines the text.
bool shown_reversed(std::uint8_t attr) {
  // The weights add up to 15 for bright white. Attribute 0x70 gives 10 for its background against
  // 0 for its text, so it is reversed; 0x7F gives 10 against 15 and stays normal.
  const auto light = [](int c) { return (c & 1) + (c & 4 ? 3 : 0) + (c & 2 ? 6 : 0) + (c & 8 ? 5 : 0); };
  // The comparison is strict, so equal weights stay in normal video, as with green (6) on bright
  // blue (1 + 5 = 6).
  return light(attr >> 4) > light(attr & 0x0f);
}

// A terminal emulator that only ever hears the renderer.
class Display {
 public:
  // The size given here replaces the one in the abilities, so the renderer and the emulator agree
  // on how large the terminal is.
  explicit Display(TerminalAbilities abilities, int rows = kScreenRows, int cols = kScreenCols)
      : abilities_(std::move(abilities)), screen_(rows, cols) {
    abilities_.lines = rows;
    abilities_.columns = cols;
  }

  // Renders the step from the last shown frame to `next`, feeds it to the emulator and returns the
  // bytes so that a test can measure them. The first call must repaint in full, since the default
  // `shown_` says nothing about what the emulator displays. `shown_` may change only after
  // rendering, or the diff would compare the frame with itself.
  std::string show(const Frame& next) {
    std::string bytes = render(shown_, next, abilities_, first_ ? Repaint::kFull : Repaint::kDiff);
    screen_.feed(bytes);
    shown_ = next;
    first_ = false;
    return bytes;
  }

  // Every difference between the emulator's screen and `frame`, one per line.
  std::string differences(const Frame& frame) const {
    // An empty result means that the screen matches. Notes stop once the text has reached 2000
    // characters, so a wholly wrong screen still gives a readable failure.
    std::string out;
    const auto note = [&out](int r, int c, const std::string& what) {
      if (out.size() < 2000) out += "(" + std::to_string(r) + "," + std::to_string(c) + ") " + what + "\n";
    };
    for (int r = 0; r < screen_.rows(); ++r) {
      for (int c = 0; c < screen_.cols(); ++c) {
        const e2e::VtCell got = screen_.cell(r, c);
        if (r >= kScreenRows || c >= kScreenCols) {  // outside the program's screen: left blank
          if (got.character != U' ') note(r, c, "not blank outside the screen");
          continue;
        }
        const Cell& want = frame.at(r, c);
        if (got.character != cp437::to_unicode(want.ch)) note(r, c, "character of byte " + std::to_string(want.ch));
        // A blank shows no ink, so its foreground and boldness may differ from the frame without
        // anyone seeing it. The renderer is free to leave them alone there, but the background
        // must still match.
        const bool blank = cp437::to_unicode(want.ch) == U' ' || want.ch == 0xFF;
        if (abilities_.ansi_sgr) {
          // With 16 colours the intensity bits select colours 8 to 15: attribute 0x1F expects
          // foreground 15 on background 4. With fewer, the same attribute expects foreground 7 in
          // bold on background 4, and a bright background is expected as its plain colour.
          const bool sixteen = abilities_.colors >= 16;
          const int fg = ansi(want.attr & 7) + (sixteen && (want.attr & 8) ? 8 : 0);
          const int bg = ansi((want.attr >> 4) & 7) + (sixteen && (want.attr & 0x80) ? 8 : 0);
          if (!blank && got.fg != VtColour::indexed(fg)) note(r, c, "foreground " + got.fg.text());
          if (got.bg != VtColour::indexed(bg)) note(r, c, "background " + got.bg.text());
          if (!sixteen && !blank && got.bold != ((want.attr & 8) != 0)) note(r, c, "bold");
        } else {
          if (got.reverse != shown_reversed(want.attr)) note(r, c, "reverse video");
          if (!blank && got.bold != ((want.attr & 8) != 0)) note(r, c, "bold");
        }
      }
    }
    // The position of a hidden cursor is not compared, so the renderer may leave it wherever its
    // last write ended. A visible one is expected inside the screen: a frame column of 80 counts
    // as 79.
    if (frame.cursor_shape != kCursorNone) {
      const int row = std::clamp(frame.cursor_row, 0, kScreenRows - 1);
      const int col = std::clamp(frame.cursor_col, 0, kScreenCols - 1);
      if (screen_.cursor_row() != row || screen_.cursor_col() != col) note(row, col, "cursor elsewhere");
    }
    // A terminal without civis cannot hide its cursor.
    if (!abilities_.civis.empty() && screen_.cursor_visible() != (frame.cursor_shape != kCursorNone)) {
      note(0, 0, "cursor visibility");
    }
    return out;
  }

  const VtScreen& screen() const { return screen_; }
  TerminalAbilities& abilities() { return abilities_; }

 private:
  TerminalAbilities abilities_;
  VtScreen screen_;
  Frame shown_;
  bool first_ = true;
};

// Stores the bytes as code page 437 characters and cuts the text at the right edge instead of
// wrapping. The row and the starting column are not checked, so they must lie within the frame.
void write_text(Frame& f, int row, int col, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) < kScreenCols; ++i) {
    f.at(row, col + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
  }
}

// All four bounds are inclusive.
void fill(Frame& f, int top, int left, int bottom, int right, Cell cell) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) f.at(r, c) = cell;
}

// Account `n` of a list: number, description and type, each account unlike its neighbours.
std::string list_line(int n) {
  // Seven names against four types means that a name and type pair recurs only after 28 accounts,
  // while the number tells those apart too. Account 100 becomes 1014-0020, CLIENTES, Activo. `n`
  // must not be negative, as its remainders index both tables.
  static const char* const kNames[] = {
      "CAJA GENERAL",    "BANCOS NACIONALES",    "CLIENTES", "INVENTARIOS DE MERCANCIA", "PROVEEDORES",
      "IVA ACREDITABLE", "DOCUMENTOS POR COBRAR"};
  static const char* const kTypes[] = {"Activo", "Pasivo", "Capital", "Resultados"};
  char line[80];
  std::snprintf(line, sizeof line, "%04d-%04d-0000-0000 \xb3 %-30s \xb3 %-10s", n / 7 + 1000, n % 7 * 10, kNames[n % 7],
                kTypes[n % 4]);
  return line;
}

// A list screen like the browse: a frame, a heading, rows 7-23 of accounts (one of them
// highlighted), a status line.
Frame list_screen(int first, int highlighted_row = 12) {
  // The background goes in first and the texts over it, so the order of these calls matters. Row 7
  // shows account `first`, and a `highlighted_row` outside 7 to 23, such as -1, highlights none.
  Frame f;
  fill(f, 0, 0, 24, 79, {' ', 0x1F});
  write_text(f, 0, 0, "\xc9" + std::string(78, '\xcd') + "\xbb", 0x1F);
  write_text(f, 2, 4, "CAT\xb5LOGO DE CUENTAS", 0x1E);
  for (int r = 7; r <= 23; ++r) write_text(f, r, 2, list_line(first + r - 7), r == highlighted_row ? 0x70 : 0x1F);
  fill(f, 24, 0, 24, 79, {' ', 0x70});
  // Bytes 0x18, 0x19 and 0x11 are glyphs here, though a terminal would take them as control codes
  // if they were sent raw.
  write_text(f, 24, 1, "\x18\x19 Mover  \x11\xd9 Editar  Esc Salir", 0x70);
  f.cursor_shape = kCursorNone;
  return f;
}

// `name` labels failures, `term` selects the terminal description, and `adjust` takes abilities
// away from it to force the renderer onto its other ways of drawing.
struct TerminalKind {
  const char* name;
  const char* term;
  void (*adjust)(TerminalAbilities&);
};

const TerminalKind kKinds[] = {
    {"xterm-256color", "xterm-256color", [](TerminalAbilities&) {}},
    {"xterm with 8 colours", "xterm", [](TerminalAbilities&) {}},
    {"linux console", "linux", [](TerminalAbilities&) {}},
    {"screen", "screen-256color", [](TerminalAbilities&) {}},
    {"vt100 without colours", "vt100", [](TerminalAbilities&) {}},
    {"no scroll region", "xterm-256color", [](TerminalAbilities& a) { a.csr.clear(); }},
    {"no scrolling at all", "xterm-256color",
     [](TerminalAbilities& a) {
       // Deleting lines can also move rows, so clearing the scroll region alone would not rule
       // scrolling out.
       a.csr.clear();
       a.dl.clear();
     }},
    {"no erasing", "xterm-256color",
     [](TerminalAbilities& a) {
       // `bce` says that erased cells take the current background colour. Without it, erasing
       // cannot be relied on to draw coloured blanks.
       a.bce = false;
       a.ech.clear();
     }},
    {"only cursor addressing", "xterm-256color",
     [](TerminalAbilities& a) {
       // Without the column, relative and multi-line movements, the renderer has to get by with
       // the abilities that remain.
       a.hpa.clear();
       a.cuf.clear();
       a.indn.clear();
       a.rin.clear();
     }},
};

TerminalAbilities abilities_of(const TerminalKind& kind) {
  TerminalAbilities a = describe_terminal(kind.term).abilities;
  kind.adjust(a);
  return a;
}

// Random edits of every kind the screens make, with scrolls among them.
void random_edit(Frame& f, std::mt19937& rng) {
  // Both ends are inclusive. Every edit changes the frame left by the previous one, so odd states
  // pile up over a run.
  const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 6)) {
    case 0: {  // a box of one colour
      const int top = pick(0, 24), left = pick(0, 79);
      fill(f, top, left, pick(top, 24), pick(left, 79), {' ', static_cast<std::uint8_t>(pick(0, 255))});
      break;
    }
    case 1: {  // a text of any bytes
      const int row = pick(0, 24), col = pick(0, 79);
      std::string text;
      for (int i = pick(1, 30); i > 0; --i) text.push_back(static_cast<char>(pick(0, 255)));
      write_text(f, row, col, text, static_cast<std::uint8_t>(pick(0, 255)));
      break;
    }
    case 2:
    case 3: {  // rows scrolled within a region, one new row coming in
      // `top` is at most 20, so the region has at least three rows. A positive shift moves the
      // contents up: with rows 7 to 23 and shift 2, row 7 takes row 9, and rows 22 and 23 are
      // filled with '#'.
      const int top = pick(0, 20), bottom = pick(top + 2, 24), shift = pick(1, 3) * (pick(0, 1) ? 1 : -1);
      // The copy is needed because a downward move would otherwise read rows that this loop has
      // already overwritten.
      Frame before = f;
      for (int r = top; r <= bottom; ++r) {
        const int from = r + shift;
        for (int c = 0; c < kScreenCols; ++c) {
          f.at(r, c) = from >= top && from <= bottom ? before.at(from, c) : Cell{'#', 0x2E};
        }
      }
      break;
    }
    case 4:
      f.at(pick(0, 24), pick(0, 79)) = {static_cast<std::uint8_t>(pick(0, 255)),
                                        static_cast<std::uint8_t>(pick(0, 255))};
      break;
    case 5:
      f.cursor_row = pick(0, 24);
      // Column 80 is one past the last, where the cursor stands after a text that fills the row.
      f.cursor_col = pick(0, 80);
      f.cursor_shape = pick(0, 1);
      break;
    default:
      f.bells += static_cast<std::uint64_t>(pick(0, 2));
      break;
  }
}

TEST(Renderer, EmulatorShowsEveryFrameOnEveryKindOfTerminal) {
  for (const TerminalKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Display display(abilities_of(kind));
    // The generator is seeded anew for each kind, so they all go through the same edits and a
    // failure can be repeated.
    std::mt19937 rng(2024);
    Frame frame = list_screen(1);
    display.show(frame);
    ASSERT_EQ(display.differences(frame), "") << "first frame";
    for (int step = 0; step < 300; ++step) {
      random_edit(frame, rng);
      display.show(frame);
      // Stops at the first mismatch, since later frames are drawn as differences on top of the
      // same wrong screen.
      ASSERT_EQ(display.differences(frame), "") << "after edit " << step;
    }
  }
}

// The palette on a terminal without colours: each colour of the screens as normal or reverse
// video, bold or not, so that the browse's highlight stands apart from major accounts and
// subaccounts alike.
TEST(Renderer, WithoutColoursThePaletteKeepsTheHighlightApart) {
  struct Row {
    const char* colour;
    std::uint8_t attr;
    bool reverse;
    bool bold;
  };
  // These expectations are written out by hand. `differences` alone would compare the renderer
  // with `shown_reversed`, and a wrong weight shared by both would go unnoticed.
  const Row rows[] = {
      {"/W the highlight", 0x70, true, false},   {"W+/B a major account", 0x1F, false, true},
      {"W/B a subaccount", 0x17, false, false},  {"W+/R a warning box", 0x4F, false, true},
      {"W+/BG a dialog", 0x3F, false, true},     {"W+/W bright on white", 0x7F, false, true},
      {"B blue on black", 0x01, false, false},   {"W/N the plain screen", 0x07, false, false},
      {"N/BG black on cyan", 0x30, true, false},
  };
  for (const char* term : {"vt100", "xterm-mono"}) {
    SCOPED_TRACE(term);
    Display display(describe_terminal(term).abilities);
    // Makes sure that `differences` takes its reverse video branch.
    ASSERT_FALSE(display.abilities().ansi_sgr);
    Frame f;
    for (std::size_t i = 0; i < std::size(rows); ++i) write_text(f, static_cast<int>(i), 0, "Caja", rows[i].attr);
    display.show(f);
    EXPECT_EQ(display.differences(f), "");
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const e2e::VtCell cell = display.screen().cell(static_cast<int>(i), 0);
      EXPECT_EQ(cell.reverse, rows[i].reverse) << rows[i].colour;
      EXPECT_EQ(cell.bold, rows[i].bold) << rows[i].colour;
    }
  }
}

TEST(Renderer, DrawsAtTheTopLeftOfALargerTerminal) {
  Display display(describe_terminal("xterm-256color").abilities, 40, 132);
  std::mt19937 rng(7);
  Frame frame = list_screen(1);
  // The first pass shows the unedited list, and each later one shows the edit made at the end of
  // the pass before.
  for (int step = 0; step < 100; ++step) {
    display.show(frame);
    ASSERT_EQ(display.differences(frame), "") << "after edit " << step;
    random_edit(frame, rng);
  }
}

TEST(Renderer, WritesNothingWhenNothingChanged) {
  Display display(describe_terminal("xterm-256color").abilities);
  const Frame frame = list_screen(1);
  display.show(frame);
  EXPECT_EQ(display.show(frame), "");
}

TEST(Renderer, WritesOnlyTheChangedCell) {
  Display display(describe_terminal("xterm-256color").abilities);
  Frame frame = list_screen(1);
  display.show(frame);
  // Row 12 holds account 6, DOCUMENTOS POR COBRAR, whose name starts in column 24, so this
  // replaces an 'O' and the cell really changes.
  frame.at(12, 40).ch = '9';
  const std::string bytes = display.show(frame);
  EXPECT_EQ(display.differences(frame), "");
  // A cursor move, perhaps a colour, and the one character.
  EXPECT_LT(bytes.size(), 20u) << bytes;
  EXPECT_EQ(bytes.back(), '9');
}

TEST(Renderer, ScrollsMovedRowsWithTheScrollRegion) {
  const TerminalAbilities xterm = describe_terminal("xterm-256color").abilities;
  TerminalAbilities no_scrolling = xterm;
  no_scrolling.csr.clear();
  no_scrolling.dl.clear();
  for (const int shift : {1, -1, 5, -3}) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    Display display(xterm);
    Display plain(no_scrolling);
    // No row is highlighted, because a highlight that stays on its row would not move with the
    // accounts and would add bytes of its own.
    const Frame before = list_screen(100, -1);
    const Frame after = list_screen(100 + shift, -1);
    display.show(before);
    plain.show(before);
    const std::string scrolled = display.show(after);
    const std::string rewritten = plain.show(after);
    EXPECT_EQ(display.differences(after), "");
    EXPECT_EQ(plain.differences(after), "");
    EXPECT_NE(scrolled.find(expand(xterm.csr, 7, 23)), std::string::npos) << "no scroll region for rows 7-23";
    // What writing only the rows that come in costs, over cells that share nothing with them.
    const int count = std::abs(shift);
    // A positive shift brings new rows in at the bottom and a negative one at the top: shift 5
    // gives rows 19 to 23, shift -3 gives rows 7 to 9.
    const int first = shift > 0 ? 24 - count : 7;
    Frame unlike = before;
    // The filler differs from the list in both character and attribute, so no cell of the incoming
    // rows can be skipped as already right.
    fill(unlike, first, 0, first + count - 1, 79, {0xB0, 0x00});
    Frame incoming = unlike;
    std::copy(after.cells.begin() + first * kScreenCols, after.cells.begin() + (first + count) * kScreenCols,
              incoming.cells.begin() + first * kScreenCols);
    Display only_incoming(xterm);
    only_incoming.show(unlike);
    const std::size_t incoming_cost = only_incoming.show(incoming).size();
    EXPECT_LE(scrolled.size(), incoming_cost + 40) << "the scroll itself should cost a few dozen bytes";
    EXPECT_LT(scrolled.size(), rewritten.size());
  }
}

TEST(Renderer, ErasesBlankRunsInsteadOfWritingThem) {
  Display display(describe_terminal("xterm-256color").abilities);
  Frame frame = list_screen(1);
  display.show(frame);
  fill(frame, 10, 0, 10, 79, {' ', 0x40});
  // This run ends inside the account's type and leaves text on both sides, so erasing to the end
  // of the line would wipe out too much. Written as spaces, the two runs would take 136 bytes,
  // well over the limit below.
  fill(frame, 11, 5, 11, 60, {' ', 0x1F});
  const std::string bytes = display.show(frame);
  EXPECT_EQ(display.differences(frame), "");
  EXPECT_LT(bytes.size(), 60u) << bytes;
}

// The bell character is silent on this console: a frame's bells are counted, never rung.
TEST(Renderer, NeverRingsTheTerminalsBell) {
  Display display(describe_terminal("xterm-256color").abilities);
  // The terminal must have a bell string, or the silence checked below would prove nothing.
  ASSERT_FALSE(describe_terminal("xterm-256color").abilities.bel.empty());
  Frame frame = list_screen(1);
  display.show(frame);
  frame.bells += 3;
  const std::string bytes = display.show(frame);
  EXPECT_EQ(bytes.find('\a'), std::string::npos);
  EXPECT_EQ(display.screen().bells(), 0);
}

TEST(Renderer, ShowsTheCursorAsAnUnderlineAndHidesIt) {
  Display display(describe_terminal("xterm-256color").abilities);
  Frame frame = list_screen(1);
  frame.cursor_shape = kCursorNormal;
  frame.cursor_row = 5;
  frame.cursor_col = 80;  // just right of a text that ends in column 79
  display.show(frame);
  EXPECT_EQ(display.differences(frame), "");
  EXPECT_EQ(display.screen().cursor_shape(), 2) << "underline";
  frame.cursor_shape = kCursorNone;
  display.show(frame);
  EXPECT_FALSE(display.screen().cursor_visible());
  // Showing the cursor again must also place it, as its last position was column 79 of row 5.
  frame.cursor_shape = kCursorNormal;
  frame.cursor_row = 20;
  frame.cursor_col = 3;
  display.show(frame);
  EXPECT_EQ(display.differences(frame), "");
}

}  // namespace
}  // namespace catalogo
