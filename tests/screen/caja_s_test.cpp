// CAJA_S: the box sized to the text, the text on its one interior row with a blank column each
// side, the cursor after the text and the caller's colour setting kept.
#include "screen/caja_s.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/patterned_screen.h"

namespace catalogo {
namespace {

using testing_screen::fill_pattern;
using testing_screen::pattern_cell;
using testing_screen::row_text;

struct CajaCase {
  const char* name;
  int row, column;
  std::string text;
  int left, right;  // the box's edges
};
void PrintTo(const CajaCase& c, std::ostream* out) { *out << c.name; }

class CajaSTest : public testing::TestWithParam<CajaCase> {};

TEST_P(CajaSTest, FramesTheTextWithOneBlankEachSide) {
  const CajaCase& c = GetParam();
  Console console;
  fill_pattern(console);
  console.SETCOLOR("W+/B,N/W,B,R,GR/B");
  const std::string setting = console.SETCOLOR();
  CAJA_S(console, c.row, c.column, c.text, "W+/R");

  const Frame& frame = console.frame();
  EXPECT_EQ(frame.at(c.row - 1, c.left).ch, 0xC9);
  EXPECT_EQ(frame.at(c.row - 1, c.right).ch, 0xBB);
  EXPECT_EQ(frame.at(c.row + 1, c.left).ch, 0xC8);
  EXPECT_EQ(frame.at(c.row + 1, c.right).ch, 0xBC);
  EXPECT_EQ(frame.at(c.row, c.left).ch, 0xBA);
  EXPECT_EQ(frame.at(c.row, c.right).ch, 0xBA);
  EXPECT_EQ(frame.at(c.row, c.left + 1).ch, ' ');
  EXPECT_EQ(frame.at(c.row, c.right - 1).ch, ' ');
  EXPECT_EQ(row_text(console, c.row).substr(c.column, c.text.size()), c.text);
  for (int col = c.left; col <= c.right; ++col) {
    EXPECT_EQ(frame.at(c.row, col).attr, 0x4F) << "column " << col;
  }
  // The shadow reaches two columns past the right edge; the cell beyond it is untouched.
  EXPECT_EQ(frame.at(c.row + 2, c.right + 2).attr, 0x07);
  EXPECT_EQ(frame.at(c.row, c.right + 3), pattern_cell(c.row, c.right + 3));
  EXPECT_EQ(frame.at(c.row, c.left - 1), pattern_cell(c.row, c.left - 1));
  EXPECT_EQ(console.ROW(), c.row);
  EXPECT_EQ(console.COL(), c.column + static_cast<int>(c.text.size()));
  EXPECT_EQ(console.SETCOLOR(), setting);
}

INSTANTIATE_TEST_SUITE_P(Boxes, CajaSTest,
                         testing::Values(CajaCase{"NotFound", 10, 10, "No Existe Cuenta", 8, 27},
                                         CajaCase{"Warning", 11, 11, "Cuenta de Mayor con Subcuentas", 9, 42},
                                         CajaCase{"EmptyText", 10, 10, "", 8, 11}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace catalogo
