// The console's positioned output, clearing and scrolling, frames, images, cursor shape and
// stream output, checked cell by cell on the frame.
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/console/patterned_screen.h"
#include "platform/console/picture.h"

namespace catalogo {
namespace {

using testing_screen::fill_pattern;
using testing_screen::pattern_cell;
using testing_screen::row_text;

// A new console has to match in every part, since later tests rely on blank cells of 0x07 without
// setting them up. The colour text spells out the start attributes 0x07, 0x70, 0x00, 0x00 and
// 0x70, one entry for each position.
TEST(Console, StartsClearedInWhiteOnBlack) {
  Console console;
  for (const Cell& cell : console.frame().cells) {
    EXPECT_EQ(cell, (Cell{' ', 0x07}));
  }
  EXPECT_EQ(console.ROW(), 0);
  EXPECT_EQ(console.COL(), 0);
  EXPECT_EQ(console.SETCURSOR(), kCursorNormal);
  EXPECT_EQ(console.SETCOLOR(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(console.MAXROW(), 24);
  EXPECT_EQ(console.MAXCOL(), 79);
}

TEST(Console, DevoutWritesEveryByteAsAGlyph) {
  Console console;
  console.SETCOLOR("W+/B");
  // Controls included: none of them moves the cursor, rings or scrolls.
  const std::string text = {'\x00', '\x07', '\x08', '\x0A', '\x0D', '\x11',
                            '\xD9', '\x1A', '\x1B', ' ',    '\xA2', '\xFF'};
  console.DEVPOS(3, 5);
  // The text is built from a list of characters, not a literal, so its leading zero byte counts
  // and size() is 12. A literal passed as a C string would end at that byte.
  console.DEVOUT(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast goes through std::uint8_t because char may be signed, and bytes such as 0xD9 would
    // then be negative.
    EXPECT_EQ(console.frame().at(3, 5 + static_cast<int>(i)), (Cell{static_cast<std::uint8_t>(text[i]), 0x1F}))
        << "byte " << i;
  }
  EXPECT_EQ(console.ROW(), 3);
  EXPECT_EQ(console.COL(), 5 + static_cast<int>(text.size()));
  EXPECT_EQ(console.frame().bells, 0u);
  // The cells just before and just below the start keep their first state, so the line feed in the
  // text did not write on the next row.
  EXPECT_EQ(console.frame().at(3, 4), (Cell{' ', 0x07}));
  EXPECT_EQ(console.frame().at(4, 5), (Cell{' ', 0x07}));
}

TEST(Console, DevoutDropsCellsPastTheLastColumn) {
  Console console;
  fill_pattern(console);
  console.DEVPOS(10, 76);
  // Six characters from column 76 leave room for four: "abcd" lands in 76 to 79 and "ef" is
  // dropped. The column still advances by the full length, 76 + 6 = 82, and so ends off the
  // screen.
  console.DEVOUT("abcdef");
  EXPECT_EQ(row_text(console, 10).substr(76), "abcd");
  EXPECT_EQ(console.COL(), 82);
  // Row 11 must keep its pattern, which shows that the dropped characters do not wrap as they do
  // in QQOUT.
  for (int col = 0; col < kScreenCols; ++col) {
    EXPECT_EQ(console.frame().at(11, col), pattern_cell(11, col));
  }
}

TEST(Console, SayIsDevposThenDevout) {
  Console said;
  Console spelled;
  // Both consoles get the same pattern, colour and cursor, so a difference afterwards can only
  // come from the calls compared. The cursor starts away from row 10 to show that say moves it.
  for (Console* console : {&said, &spelled}) {
    fill_pattern(*console);
    console->SETCOLOR("GR+/R");
    console->SETPOS(20, 1);
  }
  said.say(10, 76, "abcdef");
  spelled.DEVPOS(10, 76);
  spelled.DEVOUT("abcdef");
  // These fixed values are needed besides the comparison of the two frames, which would also pass
  // if both ways of writing went wrong alike.
  EXPECT_EQ(row_text(said, 10).substr(76), "abcd");
  EXPECT_EQ(said.frame().at(10, 76), (Cell{'a', 0x4E}));
  EXPECT_EQ(said.frame().cells, spelled.frame().cells);
  EXPECT_EQ(said.ROW(), 10);
  EXPECT_EQ(said.COL(), 82);
}

TEST(Console, WriteAtUsesItsOwnAttributeAndLeavesCursorAndSetting) {
  Console console;
  fill_pattern(console);
  console.SETCOLOR("W+/B");
  console.SETPOS(20, 1);
  // The text covers columns 77 to 80, so "z" falls off the edge and must not appear at row 5,
  // column 0. The attribute 0x4E differs from the current 0x1F, which shows which of the two was
  // used.
  console.write_at(4, 77, "\x01xyz", 0x4E);
  EXPECT_EQ(console.frame().at(4, 77), (Cell{0x01, 0x4E}));
  EXPECT_EQ(console.frame().at(4, 78), (Cell{'x', 0x4E}));
  EXPECT_EQ(console.frame().at(4, 79), (Cell{'y', 0x4E}));
  EXPECT_EQ(console.frame().at(5, 0), pattern_cell(5, 0));
  EXPECT_EQ(console.frame().at(4, 76), pattern_cell(4, 76));
  EXPECT_EQ(console.ROW(), 20);
  EXPECT_EQ(console.COL(), 1);
  EXPECT_EQ(console.SETCOLOR(), "W+/B,N/W,N/N,N/N,N/W");
}

TEST(Console, DevoutpictWritesTheTransformedNumberAtTheCursor) {
  Console console;
  console.SETCOLOR("W+/R");
  console.SETPOS(7, 2);
  console.DEVOUTPICT(Decimal(-123456, 2), "999,999,999,999.99");
  // The expected text comes from TRANSFORM itself, so this part checks where the number lands, its
  // colour and the cursor, and leaves the formatting to the picture tests.
  const std::string expected = TRANSFORM(Decimal(-123456, 2), "999,999,999,999.99");
  EXPECT_EQ(row_text(console, 7).substr(2, expected.size()), expected);
  EXPECT_EQ(console.frame().at(7, 2).attr, 0x4F);
  EXPECT_EQ(console.COL(), 2 + static_cast<int>(expected.size()));
  console.SETPOS(8, 0);
  // A double goes through the same call. The binary value of 2.675 lies just below it, yet the
  // result rounds up, because the shortest decimal is what gets rounded.
  console.DEVOUTPICT(2.675, "9.99");
  EXPECT_EQ(row_text(console, 8).substr(0, 4), "2.68");
}

TEST(Console, ScrollWithoutArgumentsClearsTheWholeScreen) {
  Console console;
  fill_pattern(console);
  console.SETPOS(5, 6);
  console.SETCOLOR("W+/B");
  // The blanks take the current standard colour, 0x1F, and not the start colour. The cursor stays
  // at 5,6, so clearing does not send it home.
  console.SCROLL();
  for (const Cell& cell : console.frame().cells) {
    EXPECT_EQ(cell, (Cell{' ', 0x1F}));
  }
  EXPECT_EQ(console.ROW(), 5);
  EXPECT_EQ(console.COL(), 6);
}

// Which cells a rectangle call covers, given as it is passed and as it is cut to the screen.
struct RectCase {
  const char* name;
  int top, left, bottom, right;
  int cut_top, cut_left, cut_bottom, cut_right;
};
void PrintTo(const RectCase& c, std::ostream* out) { *out << c.name; }

// In "reversed_and_cut" the rows 30 and -1 become -1 to 30 and are cut to 0 to 24, and the columns
// 5 and -9 become -9 to 5 and are cut to 0 to 5. Swapping has to be part of the result, or the
// rectangle would be empty.
const std::vector<RectCase> kRects = {
    {"inside", 3, 10, 6, 20, 3, 10, 6, 20},       {"single_cell", 4, 4, 4, 4, 4, 4, 4, 4},
    {"below_zero", -3, -2, 1, 1, 0, 0, 1, 1},     {"beyond_the_edges", 23, 78, 30, 90, 23, 78, 24, 79},
    {"reversed", 6, 20, 3, 10, 3, 10, 6, 20},     {"reversed_and_cut", 30, 5, -1, -9, 0, 0, 24, 5},
    {"whole_screen", 0, 0, 24, 79, 0, 0, 24, 79},
};

// Both ends belong to the rectangle, so "single_cell", with equal corners, still covers one cell.
// The cut bounds must be in order here, as this test does no swapping.
bool inside(const RectCase& r, int row, int col) {
  return row >= r.cut_top && row <= r.cut_bottom && col >= r.cut_left && col <= r.cut_right;
}

class RectTest : public testing::TestWithParam<RectCase> {};

TEST_P(RectTest, ScrollClearsOnlyTheRectangle) {
  const RectCase& r = GetParam();
  Console console;
  fill_pattern(console);
  console.SETCOLOR("N/GR");
  console.SCROLL(r.top, r.left, r.bottom, r.right);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      // The loops visit the whole screen, so a cell changed outside the rectangle fails as surely
      // as one missed inside. "N/GR" is 0x60: foreground 0 on background 6.
      const Cell expected = inside(r, row, col) ? Cell{' ', 0x60} : pattern_cell(row, col);
      // ASSERT stops at the first wrong cell; EXPECT could report up to 2000 of them for one
      // mistake.
      ASSERT_EQ(console.frame().at(row, col), expected) << row << "," << col;
    }
  }
}

TEST_P(RectTest, SavescreenTakesTheCutRectangleTwoBytesACell) {
  const RectCase& r = GetParam();
  Console console;
  fill_pattern(console);
  std::string expected;
  // The image runs row by row, with the character byte before the attribute byte. The "inside"
  // case has 4 rows of 11 cells, so its image is 88 bytes long.
  for (int row = r.cut_top; row <= r.cut_bottom; ++row) {
    for (int col = r.cut_left; col <= r.cut_right; ++col) {
      expected.push_back(static_cast<char>(pattern_cell(row, col).ch));
      expected.push_back(static_cast<char>(pattern_cell(row, col).attr));
    }
  }
  EXPECT_EQ(console.SAVESCREEN(r.top, r.left, r.bottom, r.right), expected);
}

TEST_P(RectTest, RestscreenPutsTheImageBackWhereItWasTaken) {
  const RectCase& r = GetParam();
  Console console;
  fill_pattern(console);
  const std::string image = console.SAVESCREEN(r.top, r.left, r.bottom, r.right);
  console.SETCOLOR("W+/R");
  // Blank the whole screen between saving and restoring, so that pattern cells seen afterwards can
  // only have come from the image.
  console.SCROLL();
  // The same uncut corners go to both calls. They must be swapped and cut alike, or the cells
  // would return to the wrong places.
  console.RESTSCREEN(r.top, r.left, r.bottom, r.right, image);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell expected = inside(r, row, col) ? pattern_cell(row, col) : Cell{' ', 0x4F};
      ASSERT_EQ(console.frame().at(row, col), expected) << row << "," << col;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Console, RectTest, testing::ValuesIn(kRects),
                         [](const testing::TestParamInfo<RectCase>& p) { return std::string(p.param.name); });

TEST(Console, RestscreenWithNoImageChangesNothing) {
  Console console;
  fill_pattern(console);
  // This is a copy of the frame, not a reference, so it keeps the old cells for the comparison
  // after the call.
  const Frame before = console.frame();
  console.RESTSCREEN(0, 0, 24, 79, std::nullopt);
  EXPECT_EQ(console.frame().cells, before.cells);
}

TEST(Console, RestscreenWritesCellsWhileTheImageLasts) {
  Console console;
  // Three whole cells and the character byte of a fourth: the fourth cell stays as it was.
  const std::string image = {'x', '\x1F', 'y', '\x2E', 'z', '\x4F', 'w'};
  // The rectangle is two cells wide, so the third cell of the image moves on to row 3, column 78.
  console.RESTSCREEN(2, 78, 3, 79, image);
  EXPECT_EQ(console.frame().at(2, 78), (Cell{'x', 0x1F}));
  EXPECT_EQ(console.frame().at(2, 79), (Cell{'y', 0x2E}));
  EXPECT_EQ(console.frame().at(3, 78), (Cell{'z', 0x4F}));
  EXPECT_EQ(console.frame().at(3, 79), (Cell{' ', 0x07}));
  // A longer image fills the rectangle and the rest is not written anywhere.
  Console other;
  // One cell takes the first two bytes only: 'a' as the character and 'b', 0x62, as the attribute.
  // The other two bytes must not reach the cell to the right or the one below.
  other.RESTSCREEN(0, 0, 0, 0, std::string("ab\x1F\x2E", 4));
  EXPECT_EQ(other.frame().at(0, 0), (Cell{'a', 'b'}));
  EXPECT_EQ(other.frame().at(0, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(other.frame().at(1, 0), (Cell{' ', 0x07}));
}

struct ScrollCase {
  const char* name;
  int rows;
  // For each row of the rectangle 2..6, the pattern row it then shows, or -1 for blank.
  std::vector<int> shows;
};
void PrintTo(const ScrollCase& c, std::ostream* out) { *out << c.name; }

class ScrollRowsTest : public testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollRowsTest, MovesTheRectangleAndBlanksWhatComesIn) {
  Console console;
  fill_pattern(console);
  console.SETCOLOR("W+/B");
  console.SCROLL(2, 10, 6, 19, GetParam().rows);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      Cell expected = pattern_cell(row, col);
      if (row >= 2 && row <= 6 && col >= 10 && col <= 19) {
        // The list starts at the top row of the rectangle, row 2, so it needs one element for each
        // of the five rows.
        const int source = GetParam().shows[row - 2];
        expected = source < 0 ? Cell{' ', 0x1F} : pattern_cell(source, col);
      }
      ASSERT_EQ(console.frame().at(row, col), expected) << row << "," << col;
    }
  }
}

// Positive counts move the contents up and negative ones down: with 3, row 2 shows old row 5, row
// 3 shows old row 6, and rows 4 to 6 are blank. A count of 0 clears the rectangle instead of
// leaving it, as does one that reaches its height of five.
INSTANTIATE_TEST_SUITE_P(Console, ScrollRowsTest,
                         testing::Values(ScrollCase{"up_one", 1, {3, 4, 5, 6, -1}},
                                         ScrollCase{"up_three", 3, {5, 6, -1, -1, -1}},
                                         ScrollCase{"down_one", -1, {-1, 2, 3, 4, 5}},
                                         ScrollCase{"down_two", -2, {-1, -1, 2, 3, 4}},
                                         ScrollCase{"up_past_the_height", 5, {-1, -1, -1, -1, -1}},
                                         ScrollCase{"down_past_the_height", -9, {-1, -1, -1, -1, -1}},
                                         ScrollCase{"no_rows_clears", 0, {-1, -1, -1, -1, -1}}),
                         [](const testing::TestParamInfo<ScrollCase>& p) { return std::string(p.param.name); });

struct BoxCase {
  int style;
  std::string chars;  // top-left, top, top-right, right, bottom-right, bottom, bottom-left, left
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << "style " << c.style; }

class DispboxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(DispboxTest, DrawsTheEdgeAndLeavesTheInside) {
  const std::string& f = GetParam().chars;
  Console console;
  fill_pattern(console);
  console.SETCOLOR("W+/BG");
  console.SETPOS(0, 0);
  console.DISPBOX(4, 10, 8, 30, GetParam().style);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      // Zero marks a cell that is not on the edge, which must then still show the pattern. It can
      // serve as the marker because no frame character is zero.
      char ch = 0;
      if (row == 4) {
        ch = col == 10 ? f[0] : col == 30 ? f[2] : (col > 10 && col < 30) ? f[1] : 0;
      }
      if (row == 8) {
        // The characters run clockwise from the top left, so the bottom row reads them backwards:
        // its left corner is f[6] and its right corner f[4].
        ch = col == 10 ? f[6] : col == 30 ? f[4] : (col > 10 && col < 30) ? f[5] : 0;
      }
      if (row > 4 && row < 8) {
        ch = col == 10 ? f[7] : col == 30 ? f[3] : 0;
      }
      const Cell expected = ch ? Cell{static_cast<std::uint8_t>(ch), 0x3F} : pattern_cell(row, col);
      ASSERT_EQ(console.frame().at(row, col), expected) << row << "," << col;
    }
  }
  EXPECT_EQ(console.ROW(), 0);
  EXPECT_EQ(console.COL(), 0);
}

// "┌─┐│┘─└│" and "╔═╗║╝═╚║" in code page 437.
INSTANTIATE_TEST_SUITE_P(Console, DispboxTest,
                         testing::Values(BoxCase{1, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"},
                                         BoxCase{2, "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA"}));

// Reversed pairs are swapped and the box stays where it was; a box past the edges keeps the
// cells on the screen.
TEST(Console, DispboxSwapsAReversedPairAndDropsWhatIsOffTheScreen) {
  // This box with its corners in order is the reference. The three calls below swap both pairs,
  // then only the rows, then only the columns, and each must give the same frame.
  Console ordered;
  ordered.DISPBOX(4, 10, 8, 30, 2);
  for (const auto& [top, left, bottom, right] : {std::array{8, 30, 4, 10}, {8, 10, 4, 30}, {4, 30, 8, 10}}) {
    Console reversed;
    reversed.DISPBOX(top, left, bottom, right, 2);
    EXPECT_EQ(reversed.frame().cells, ordered.frame().cells) << top << "," << left << "," << bottom << "," << right;
  }

  Console past;
  // The top edge at row -1 and the right edge at column 84 are off the screen, so they are left
  // out and not moved to the border. Rows 0 and 1 show just the left side at column 75, and row 2
  // shows the corner and the bottom line up to column 79.
  past.DISPBOX(-1, 75, 2, 84, 1);
  EXPECT_EQ(row_text(past, 0).substr(74), " \xB3    ");
  EXPECT_EQ(row_text(past, 1).substr(74), " \xB3    ");
  EXPECT_EQ(row_text(past, 2).substr(74), " \xC0\xC4\xC4\xC4\xC4");
  EXPECT_EQ(row_text(past, 3), std::string(80, ' '));
}

TEST(Console, SetcursorReturnsThePreviousShape) {
  Console console;
  // With an argument the call sets the shape and returns the one before it; without one it only
  // reads. The second read would differ if reading changed the shape.
  EXPECT_EQ(console.SETCURSOR(kCursorNone), kCursorNormal);
  EXPECT_EQ(console.SETCURSOR(), kCursorNone);
  EXPECT_EQ(console.frame().cursor_shape, kCursorNone);
  EXPECT_EQ(console.SETCURSOR(kCursorNormal), kCursorNone);
  EXPECT_EQ(console.SETCURSOR(), kCursorNormal);
}

TEST(ConsoleStream, BellDrawsNothingAndKeepsTheCursor) {
  Console console;
  fill_pattern(console);
  console.SETPOS(11, 40);
  const Frame before = console.frame();
  console.QQOUT("\x07");
  console.QQOUT("\x07\x07");
  // The count grows by one for each bell byte, not for each call: one from the first text and two
  // from the second.
  EXPECT_EQ(console.frame().bells, before.bells + 3);
  EXPECT_EQ(console.frame().cells, before.cells);
  EXPECT_EQ(console.ROW(), 11);
  EXPECT_EQ(console.COL(), 40);
}

struct StreamCase {
  const char* name;
  int row, col;  // cursor before
  // The row list holds only the start of each row, as long as its text, so cells to the right of
  // that are not compared.
  std::string text;
  int end_row, end_col;
  std::vector<std::pair<int, std::string>> rows;  // (row, text from column 0) written
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class StreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamTest, MovesTheCursorAndWritesTheRest) {
  const StreamCase& c = GetParam();
  Console console;
  // No bell byte occurs in these texts, so the bell count must stay at zero whatever else moves
  // the cursor.
  console.SETCOLOR("W+/R");
  console.SETPOS(c.row, c.col);
  console.QQOUT(c.text);
  EXPECT_EQ(console.ROW(), c.end_row);
  EXPECT_EQ(console.COL(), c.end_col);
  for (const auto& [row, text] : c.rows) {
    EXPECT_EQ(row_text(console, row).substr(0, text.size()), text) << "row " << row;
  }
  EXPECT_EQ(console.frame().bells, 0u);
}

// Controls move the cursor without erasing. In "backspace_steps_back", "abc" fills columns 3 to 5,
// two backspaces go from 6 to 4, and "X" replaces "b" and leaves the column at 5. Printing past
// column 79 goes on at column 0 of the next row, also when the cursor already starts at column 80.
INSTANTIATE_TEST_SUITE_P(
    ConsoleStream, StreamTest,
    testing::Values(StreamCase{"plain", 2, 3, "abc", 2, 6, {{2, "   abc"}}},
                    StreamCase{"carriage_return", 2, 3, "abc\rX", 2, 1, {{2, "X  abc"}}},
                    StreamCase{"line_feed_keeps_the_column", 2, 3, "ab\ncd", 3, 7, {{2, "   ab"}, {3, "     cd"}}},
                    StreamCase{"backspace_steps_back", 2, 3, "abc\b\bX", 2, 5, {{2, "   aXc"}}},
                    StreamCase{"backspace_stops_at_column_0", 4, 1, "\b\b\bZ", 4, 1, {{4, "Z"}}},
                    StreamCase{
                        "wraps_after_column_79", 5, 78, "abcd", 6, 2, {{5, std::string(78, ' ') + "ab"}, {6, "cd"}}},
                    StreamCase{"from_past_the_edge", 5, 80, "q", 6, 1, {{6, "q"}}}),
    [](const testing::TestParamInfo<StreamCase>& p) { return std::string(p.param.name); });

TEST(ConsoleStream, LineFeedOnTheLastRowScrollsTheWholeScreen) {
  Console console;
  fill_pattern(console);
  console.SETCOLOR("W+/B");
  console.SETPOS(24, 3);
  // From the last row the line feed cannot go down, so the contents move up instead and the cursor
  // stays at 24,3, its column kept as on other rows.
  console.QQOUT("\n");
  EXPECT_EQ(console.ROW(), 24);
  EXPECT_EQ(console.COL(), 3);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      // Each row now shows the one below it, and the row that comes in is blank in the current
      // colour, 0x1F.
      const Cell expected = row < 24 ? pattern_cell(row + 1, col) : Cell{' ', 0x1F};
      ASSERT_EQ(console.frame().at(row, col), expected) << row << "," << col;
    }
  }
}

TEST(ConsoleStream, QoutStartsANewLine) {
  Console console;
  console.SETPOS(7, 30);
  // The new line comes before the text and also returns to column 0, unlike a bare line feed in
  // QQOUT. From 7,30 the text therefore starts at 8,0 and the cursor ends at column 4.
  console.QOUT("hola");
  EXPECT_EQ(console.ROW(), 8);
  EXPECT_EQ(console.COL(), 4);
  EXPECT_EQ(row_text(console, 8).substr(0, 4), "hola");
  // On the last row the screen moves up and the text goes on the last row.
  console.SETPOS(24, 10);
  console.DEVOUT("fin");
  // An empty text still starts the new line, so "fin" moves from row 24 to row 23 and the cursor
  // goes to column 0.
  console.QOUT("");
  EXPECT_EQ(console.ROW(), 24);
  EXPECT_EQ(console.COL(), 0);
  EXPECT_EQ(row_text(console, 23).substr(10, 3), "fin");
  // "hola" has moved from row 8 to row 7, which shows that the scroll took in the rows far above
  // and moved them by exactly one.
  EXPECT_EQ(row_text(console, 7).substr(0, 4), "hola");
}

}  // namespace
}  // namespace catalogo
