// SBOX on a patterned screen: the cleared and framed box, the shadow strips that keep their
// characters in light grey on black, and every other cell untouched.
#include "screen/sbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/patterned_screen.h"

namespace catalogo {
namespace {

using testing_screen::fill_pattern;
using testing_screen::pattern_cell;

// All four edges are inclusive: they are the rows and columns on which the frame itself is drawn.
struct BoxCase {
  const char* name;
  int top, left, bottom, right;
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

// Each case goes over the whole screen, so a stray write anywhere fails the test and not just one
// near the box.
class SboxTest : public testing::TestWithParam<BoxCase> {};

constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr std::uint8_t kHorizontal = 0xCD, kVertical = 0xBA;

TEST_P(SboxTest, DrawsTheBoxAndItsShadowAndNothingElse) {
  const auto [name, top, left, bottom, right] = GetParam();
  Console console;
  fill_pattern(console);
  // A setting with all five entries is put in place first, so that any entry SBOX failed to
  // restore would show in the comparison at the end.
  console.SETCOLOR("W+/B,N/W,B,R,GR/B");
  const std::string setting = console.SETCOLOR();
  SBOX(console, top, left, bottom, right, "W+/R");
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      Cell expected = pattern_cell(row, col);
      const bool in_box = row >= top && row <= bottom && col >= left && col <= right;
      // The shadow is shifted one row down and two columns right. For the edit box, 13,23 to
      // 18,52, the right strip is rows 14 to 19 in columns 53 and 54, and the bottom strip is row
      // 19 in columns 25 to 54. They share the two cells at 19,53 and 19,54.
      const bool right_strip = row >= top + 1 && row <= bottom + 1 && col >= right + 1 && col <= right + 2;
      const bool bottom_strip = row == bottom + 1 && col >= left + 2 && col <= right + 2;
      if (in_box) {
        // The order of these tests matters, as later ones overwrite earlier ones. A corner is
        // first taken as horizontal, then as vertical, and only then gets its own character.
        std::uint8_t ch = ' ';
        if (row == top || row == bottom) {
          ch = kHorizontal;
        }
        if (col == left || col == right) {
          ch = kVertical;
        }
        if (row == top && col == left) {
          ch = kTopLeft;
        }
        if (row == top && col == right) {
          ch = kTopRight;
        }
        if (row == bottom && col == left) {
          ch = kBottomLeft;
        }
        if (row == bottom && col == right) {
          ch = kBottomRight;
        }
        expected = Cell{ch, 0x4F};
      } else if (right_strip || bottom_strip) {
        // Just the attribute changes; the character under the shadow stays that of the pattern.
        expected.attr = 0x07;
      }
      ASSERT_EQ(console.frame().at(row, col), expected) << name << " at " << row << "," << col;
    }
  }
  EXPECT_EQ(console.SETCOLOR(), setting);
  // The cursor ends on the top left corner of the box, whatever cell was drawn last.
  EXPECT_EQ(console.ROW(), top);
  EXPECT_EQ(console.COL(), left);
}

// The extremes are a box against the top left corner of the screen and one with its right edge at
// 77, whose shadow just fits in columns 78 and 79. The empty message is four columns wide: two
// sides and two blanks.
INSTANTIATE_TEST_SUITE_P(Sbox, SboxTest,
                         testing::Values(BoxCase{"edit", 13, 23, 18, 52}, BoxCase{"warning", 10, 9, 12, 42},
                                         BoxCase{"at_the_corner", 0, 0, 2, 3}, BoxCase{"widest_right", 20, 60, 23, 77},
                                         BoxCase{"empty_message", 9, 8, 11, 11}),
                         [](const testing::TestParamInfo<BoxCase>& p) { return std::string(p.param.name); });

// The same shadow as in the first case above, but with its cells written out by hand, so a mistake
// in the formulas of that test cannot hide one in the drawing.
TEST(Sbox, ShadowOfTheEditBoxCellByCell) {
  Console console;
  fill_pattern(console);
  SBOX(console, 13, 23, 18, 52, "W+/BG");
  struct Expect {
    int row, col;
    bool shaded;  // character kept, light grey on black; otherwise not changed at all
  };
  std::vector<Expect> cells;
  for (int row = 14; row <= 19; ++row) {
    cells.push_back({row, 53, true});
    cells.push_back({row, 54, true});
  }
  // Columns 53 and 54 of this row are already in the list from the loop above; checking them twice
  // changes nothing.
  for (int col = 25; col <= 54; ++col) {
    cells.push_back({19, col, true});
  }
  // The cells that border the shadow: left of the bottom strip, beside the top row where the right
  // strip has not begun, one column past it and one row below it.
  for (auto [row, col] : {std::pair{19, 23}, {19, 24}, {13, 53}, {13, 54}, {14, 55}, {20, 25}, {19, 55}}) {
    cells.push_back({row, col, false});
  }
  for (const Expect& e : cells) {
    const Cell original = pattern_cell(e.row, e.col);
    const Cell expected = e.shaded ? Cell{original.ch, 0x07} : original;
    EXPECT_EQ(console.frame().at(e.row, e.col), expected) << e.row << "," << e.col;
  }
}

// With the right edge at 78 the strip would cover columns 79 and 80, but 79 is the last on the
// screen, so the second column is dropped and must not wrap to the next row.
TEST(Sbox, AtColumn78TheRightStripIsOneColumn) {
  Console console;
  fill_pattern(console);
  SBOX(console, 2, 60, 5, 78, "W+/R");
  for (int row = 3; row <= 6; ++row) {
    EXPECT_EQ(console.frame().at(row, 79), (Cell{pattern_cell(row, 79).ch, 0x07})) << row;
    // Column 78 is the box's own edge in rows 3 to 5. Row 6 lies under the box, where the bottom
    // strip runs from column 62 to 79.
    EXPECT_EQ(console.frame().at(row, 78).attr, row == 6 ? 0x07 : 0x4F) << row;
  }
  EXPECT_EQ(console.frame().at(6, 61), pattern_cell(6, 61));
  EXPECT_EQ(console.frame().at(6, 62), (Cell{pattern_cell(6, 62).ch, 0x07}));
  EXPECT_EQ(console.frame().at(2, 79), pattern_cell(2, 79));
}

}  // namespace
}  // namespace catalogo
