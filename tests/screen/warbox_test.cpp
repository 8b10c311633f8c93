// WARBOX: the box shown while the wait runs, F1 not closing it, the screen and colour setting
// put back exactly, the bell, the cursor where the wait left it and the closing key as LASTKEY.
#include "screen/warbox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/console/patterned_screen.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/virtual_terminal.h"

namespace catalogo {
namespace {

using testing_screen::fill_pattern;
using testing_screen::pattern_cell;

// Each cell starts from a known pattern, so a screen that was not put back exactly shows at the
// cell concerned. The keyboard is declared last because it is built from the terminal and the
// console.
class WarboxTest : public testing::Test {
 protected:
  WarboxTest() {
    fill_pattern(console);
    console.SETCOLOR("W+/B,N/W,B,R,GR/B");
    console.SETCURSOR(kCursorNormal);
  }
  // ASSERT_EQ needs a function returning void and leaves just this helper at the first wrong cell;
  // the calling test goes on with its remaining checks.
  void expect_pattern() const {
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) {
        ASSERT_EQ(console.frame().at(row, col), pattern_cell(row, col)) << row << "," << col;
      }
    }
  }

  VirtualTerminal terminal;
  Console console;
  Keyboard keyboard{terminal, console};
};

// The right edge follows from the text, which starts at column 11: its length, then a blank, then
// the frame. 30 characters give 11 + 30 + 1 = 42, and 42 characters give 54.
struct WarningCase {
  const char* name;
  std::string text;
  int right;  // the box's right edge
};
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class WarboxBoxes : public WarboxTest, public testing::WithParamInterface<WarningCase> {};

TEST_P(WarboxBoxes, ShowsTheBoxWhileWaitingThenPutsEverythingBack) {
  const WarningCase& c = GetParam();
  const std::string setting = console.SETCOLOR();
  // The closing key is scripted beforehand, because WARBOX waits for one before it returns.
  terminal.key(key::kEnter);
  WARBOX(console, keyboard, 11, 11, c.text, "W+/R");

  // What the terminal last showed is the screen during the wait.
  const Frame& shown = terminal.screen();
  EXPECT_EQ(shown.at(10, 9).ch, 0xC9);
  EXPECT_EQ(shown.at(12, c.right).ch, 0xBC);
  // The shadow covers the two columns after the right edge, so right + 2 is its last column and
  // right + 3 must still show the pattern.
  EXPECT_EQ(shown.at(12, c.right + 2).attr, 0x07) << "the shadow";
  EXPECT_EQ(terminal.text(11, 11, static_cast<int>(c.text.size())), c.text);
  EXPECT_EQ(shown.at(11, 11).attr, 0x4F);
  EXPECT_EQ(shown.at(11, c.right + 3), pattern_cell(11, c.right + 3));

  // This looks at the console's frame, which WARBOX has restored by now. The terminal still holds
  // the frame shown during the wait, so the two differ at this point and the checks must not be
  // swapped.
  expect_pattern();
  EXPECT_EQ(console.SETCOLOR(), setting);
  // The count covers the whole call: one warning rings once.
  EXPECT_EQ(console.frame().bells, 1u);
  EXPECT_EQ(console.SETCURSOR(), kCursorNormal);
}

INSTANTIATE_TEST_SUITE_P(Warnings, WarboxBoxes,
                         testing::Values(WarningCase{"Subaccounts", "Cuenta de Mayor con Subcuentas", 42},
                                         WarningCase{"Widest", "Cuenta con movimientos, no procede la baja", 54}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WarboxTest, HelpKeyLeavesTheBoxUpAndTheNextKeyClosesIt) {
  // F1 is taken without ending the wait, so a second key is needed. The text read from the
  // terminal after the call is the frame shown for that second wait.
  terminal.keys({key::kF1, key::kEsc});
  WARBOX(console, keyboard, 11, 11, "Sub-cuenta con Sub-Subcuentas", "W+/R");
  EXPECT_EQ(terminal.text(11, 11, 29), "Sub-cuenta con Sub-Subcuentas") << "shown again while waiting after F1";
  EXPECT_TRUE(terminal.script_done());
  EXPECT_EQ(keyboard.LASTKEY(), key::kEsc);
  expect_pattern();
}

// The wait puts the cursor at column 0 of its row. A printable key moves it on to column 1, while
// Esc and Enter leave it where it was.
struct ClosingKey {
  const char* name;
  int key;
  int cursor_col;  // where the wait leaves the cursor on the row under the text
};
void PrintTo(const ClosingKey& c, std::ostream* out) { *out << c.name; }

class WarboxClosingKeys : public WarboxTest, public testing::WithParamInterface<ClosingKey> {};

TEST_P(WarboxClosingKeys, LeavesTheKeyAsLastkeyAndTheCursorWhereTheWaitPutIt) {
  terminal.key(GetParam().key);
  WARBOX(console, keyboard, 11, 11, "Cuenta de Mayor con Subcuentas", "W+/R");
  EXPECT_EQ(keyboard.LASTKEY(), GetParam().key);
  // Row 12 is the row after the text and also the bottom edge of the box. Restoring the screen
  // does not bring the cursor back to where it was before the call.
  EXPECT_EQ(console.ROW(), 12);
  EXPECT_EQ(console.COL(), GetParam().cursor_col);
  // Cell 12,0, where the wait had its cursor, lies outside the box and its shadow, so the check
  // over the full screen also proves that this row was put back beyond the box.
  expect_pattern();
}

INSTANTIATE_TEST_SUITE_P(Keys, WarboxClosingKeys,
                         testing::Values(ClosingKey{"Esc", key::kEsc, 0}, ClosingKey{"Enter", key::kEnter, 0},
                                         ClosingKey{"Letter", 'x', 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace catalogo
