// CENTRA: where a text starts between two columns, and that nothing else is written.
#include "screen/centra.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/patterned_screen.h"

namespace catalogo {
namespace {

using testing_screen::fill_pattern;
using testing_screen::pattern_cell;

struct Case {
  int length, left, right;
  int start;
};

TEST(Centra, StartsWhereTheTruncatedMiddleSays) {
  const Case cases[] = {
      {15, 24, 51, 30}, {16, 24, 51, 29}, {8, 58, 78, 64}, {9, 58, 78, 64}, {5, 58, 78, 66},
      {53, 1, 56, 2},   {0, 10, 20, 15},  {1, 10, 11, 10}, {30, 10, 20, 0},  // wider than the span: starts left of left
  };
  for (const Case& c : cases) {
    Console console;
    fill_pattern(console);
    console.SETCOLOR("W+/B");
    std::string text;
    for (int i = 0; i < c.length; ++i) {
      text.push_back(static_cast<char>('a' + i % 26));
    }
    CENTRA(console, text, 7, c.left, c.right);
    for (int col = 0; col < kScreenCols; ++col) {
      const bool written = col >= c.start && col < c.start + c.length;
      const Cell expected = written ? Cell{static_cast<std::uint8_t>(text[col - c.start]), 0x1F} : pattern_cell(7, col);
      ASSERT_EQ(console.frame().at(7, col), expected)
          << c.length << " in " << c.left << "-" << c.right << " col " << col;
    }
    EXPECT_EQ(console.ROW(), 7);
    EXPECT_EQ(console.COL(), c.start + c.length);
    for (int col = 0; col < kScreenCols; ++col) {
      EXPECT_EQ(console.frame().at(6, col), pattern_cell(6, col));
    }
  }
}

TEST(Centra, ATextWiderThanTheScreenEdgeIsCut) {
  Console console;
  // 40 characters between 0 and 10 start at column -15: the 15 "a" fall off the screen.
  CENTRA(console, std::string(15, 'a') + std::string(25, 'b'), 3, 0, 10);
  EXPECT_EQ(console.frame().at(3, 0).ch, 'b');
  EXPECT_EQ(console.frame().at(3, 24).ch, 'b');
  EXPECT_EQ(console.frame().at(3, 25).ch, ' ');
  EXPECT_EQ(console.COL(), 25);
}

}  // namespace
}  // namespace catalogo
