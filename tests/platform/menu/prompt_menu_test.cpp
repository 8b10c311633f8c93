// The prompt menu over the virtual terminal: the prompts drawn as they are defined, the
// start value clamped, every key's movement or choice, the colours left behind, the cursor
// hidden during the run and placed afterwards, LASTKEY and the answer variable.
#include "platform/menu/prompt_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/virtual_terminal.h"

namespace catalogo {
namespace {

// Runs a menu of three prompts against scripted keys and checks the answer it gives and the state
// it leaves. The fixture sets the colours and the cursor and defines the prompts; a test then
// scripts its keys and calls MENUTO, which reads them through the keyboard. Colours are read from
// the console's frame, while text and cursor visibility are read from the terminal, which has only
// what was last shown. One table covers the keys, and separate tests cover drawing, the cursor, a
// change of colours and a second run.
constexpr std::uint8_t kStandard = 0x4F;  // W+/R
// The background is in the high four bits and the foreground in the low four: B is 1, and GR is 6,
// raised by 8 to 0xE by the plus sign.
constexpr std::uint8_t kEnhanced = 0x1E;  // GR+/B

struct Placed {
  int row, column;
  const char* text;
};
// Two prompts begin with N, so a letter picks the first in order of definition.
const std::vector<Placed> kPrompts = {{18, 36, " S\xA1 "}, {18, 41, " No "}, {20, 10, "  nada"}};

class PromptMenuTest : public testing::Test {
 protected:
  // The colours must be set before the prompts are defined, because ATPROMPT draws at once in the
  // standard colour then in force.
  PromptMenuTest() {
    console.SETCOLOR("W+/R,GR+/B");
    console.SETCURSOR(kCursorNormal);
    for (const Placed& p : kPrompts) menu.ATPROMPT(p.row, p.column, p.text);
  }
  // Counts prompts from 0 and looks only at the first cell, which is a blank in all three prompts,
  // so the colour must cover the blanks too.
  std::uint8_t attr_of(int prompt) const {
    const Placed& p = kPrompts[static_cast<std::size_t>(prompt)];
    return console.frame().at(p.row, p.column).attr;
  }
  // Reads the terminal, so the console must have been shown first. One byte is one cell, which
  // makes the length of the text its width on the screen.
  std::string text_at(const Placed& p) const {
    return terminal.text(p.row, p.column, static_cast<int>(std::string(p.text).size()));
  }

  // Declared in the order they are needed: the keyboard takes the terminal and the console, and
  // the menu takes the console and the keyboard.
  VirtualTerminal terminal;
  Console console;
  Keyboard keyboard{terminal, console};
  PromptMenu menu{console, keyboard};
};

TEST_F(PromptMenuTest, DrawsEachPromptAtOnceInTheStandardColour) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(attr_of(i), kStandard) << i;
  keyboard.show();
  for (const Placed& p : kPrompts) EXPECT_EQ(text_at(p), p.text);
  EXPECT_EQ(console.ROW(), 20);
  // The last prompt starts at column 10 and is six characters wide: 10 + 6 = 16.
  EXPECT_EQ(console.COL(), 16) << "the cursor ends after the last prompt drawn";
}

// The lit prompt is kept apart from the result because they differ after Esc: the answer is 0
// while prompt 2 stays lit.
struct MenuCase {
  const char* name;
  std::optional<int> start;
  std::vector<int> keys;
  int result;
  int lit;  // the prompt (from 1) left in the enhanced colour
};
// GoogleTest finds this overload by the type of its argument and prints the case's name instead of
// its raw bytes.
void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

class PromptMenuKeys : public PromptMenuTest, public testing::WithParamInterface<MenuCase> {};

TEST_P(PromptMenuKeys, MovesAndChoosesAsTheKeysSay) {
  const MenuCase& c = GetParam();
  for (int code : c.keys) terminal.key(code);
  std::optional<int> answer = c.start;
  EXPECT_EQ(menu.MENUTO(answer), c.result);
  EXPECT_EQ(answer, c.result);
  // Holds for every row because the last key listed is the one that ends the menu.
  EXPECT_EQ(keyboard.LASTKEY(), c.keys.back());
  EXPECT_TRUE(terminal.script_done()) << "keys left over: the menu ended early";
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(attr_of(i - 1), i == c.lit ? kEnhanced : kStandard) << "prompt " << i;
}

using namespace key;
// The row's name becomes part of the test's name, so it must be unique and made of letters and
// digits. A letter is looked for from the first prompt, not from the highlight: 'N' typed on
// prompt 3 goes back to 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, PromptMenuKeys,
    testing::Values(
        MenuCase{"EnterOnTheFirst", std::nullopt, {kEnter}, 1, 1},
        MenuCase{"StartValueHighlightsFirst", 2, {kEnter}, 2, 2}, MenuCase{"StartValueClampedHigh", 9, {kEnter}, 3, 3},
        MenuCase{"StartValueClampedLow", -4, {kEnter}, 1, 1},
        MenuCase{"RightStopsOnTheLast", std::nullopt, {kRight, kRight, kRight, kEnter}, 3, 3},
        MenuCase{"DownIsNext", std::nullopt, {kDown, kEnter}, 2, 2},
        MenuCase{"LeftStopsOnTheFirst", std::nullopt, {kLeft, kEnter}, 1, 1},
        MenuCase{"UpIsPrevious", 3, {kUp, kEnter}, 2, 2}, MenuCase{"LeftIsPrevious", 3, {kLeft, kLeft, kEnter}, 1, 1},
        MenuCase{"EndThenHome", std::nullopt, {kEnd, kEnter}, 3, 3}, MenuCase{"HomeIsFirst", 3, {kHome, kEnter}, 1, 1},
        MenuCase{"PgUpChooses", 2, {kPgUp}, 2, 2}, MenuCase{"PgDnChooses", 3, {kPgDn}, 3, 3},
        MenuCase{"EscLeavesTheHighlightLit", std::nullopt, {kRight, kEsc}, 0, 2},
        MenuCase{"UpperLetterChoosesAtOnce", std::nullopt, {'S'}, 1, 1},
        MenuCase{"LowerLetterChoosesAtOnce", std::nullopt, {'s'}, 1, 1},
        MenuCase{"LetterTakesTheFirstInOrder", std::nullopt, {'n'}, 2, 2},
        MenuCase{"LetterAfterLeadingBlanks", 3, {'N'}, 2, 2},
        MenuCase{"UnmatchedLetterDoesNothing", std::nullopt, {'x', ' ', kEnter}, 1, 1},
        MenuCase{"HelpKeyGoesOn", std::nullopt, {kF1, kDown, kEnter}, 2, 2},
        MenuCase{"OtherKeysDoNothing", 2, {kTab, kF10, kDel, kBackspace, kEnter}, 2, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PromptMenuTest, HidesTheCursorWhileItRunsAndPlacesItAfterwards) {
  terminal.keys({kDown, kEnter});
  std::optional<int> answer;
  menu.MENUTO(answer);
  EXPECT_FALSE(terminal.cursor_visible()) << "the screen shown while waiting had the cursor hidden";
  // The setting is back in the console, but nothing has shown it since, so the terminal above
  // still has the cursor hidden.
  EXPECT_EQ(console.SETCURSOR(), kCursorNormal);
  EXPECT_EQ(console.ROW(), 23);
  EXPECT_EQ(console.COL(), 0);
}

TEST_F(PromptMenuTest, TheHighlightTakesTheEnhancedColourInForceAtTheRun) {
  // Changed after the prompts were drawn, so only those the run redraws take it: N/W gives 0x70
  // and R/G gives 0x24.
  console.SETCOLOR("N/W,R/G");
  terminal.keys({kDown, kEnter});
  std::optional<int> answer;
  menu.MENUTO(answer);
  EXPECT_EQ(attr_of(0), 0x70) << "the prompt left is redrawn in the standard colour in force";
  EXPECT_EQ(attr_of(1), 0x24);
  EXPECT_EQ(attr_of(2), kStandard) << "a prompt never highlighted keeps the colour it was drawn in";
}

TEST_F(PromptMenuTest, ARunConsumesItsPrompts) {
  terminal.key(kEnter);
  std::optional<int> answer;
  menu.MENUTO(answer);
  menu.ATPROMPT(5, 5, " Otra ");
  // End would reach a fourth prompt if the first three were still there; with a new set it stays
  // on 1.
  terminal.keys({kEnd, kEnter});
  answer.reset();
  EXPECT_EQ(menu.MENUTO(answer), 1) << "the next definition starts a new set of one prompt";
  EXPECT_EQ(console.frame().at(5, 5).attr, kEnhanced);
}

}  // namespace
}  // namespace catalogo
