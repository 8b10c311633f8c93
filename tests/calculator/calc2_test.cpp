// The tape calculator headless: its first drawing over a patterned screen, key sequences and
// the tape, display and indicator they leave, the 19-character entry and the key lost after
// it, the three positions, the picture kept between openings, A, and the screen, colour and
// cursor given back.
#include "calculator/calc2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/patterned_screen.h"
#include "platform/runtime/settings.h"
#include "platform/terminal/key_codes.h"
#include "screen/palette.h"
#include "support/catalogue_fixture.h"
#include "support/frame_text.h"

namespace catalogo {
namespace {

using testing::cells_text;
using testing::screen_text;
using testing::TestRuntime;
using testing_screen::fill_pattern;

std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The runtime with MAIN's palette and calculator state, over a patterned screen; the frames
// the terminal showed at each key taken are kept, so a test reads the calculator as it stood
// before that key.
struct Calc : ::testing::Test {
  Calc() {
    fill_palette(runtime.variables);
    create_calculator_state(runtime.variables);
    fill_pattern(runtime.console);
    runtime.hooked.on_key = [this](int) { seen.push_back(runtime.terminal.screen()); };
  }

  // Opens the calculator with the keys typed ahead, then Esc.
  std::optional<bool> run(std::string_view keys) {
    runtime.terminal.type(keys).key(key::kEsc);
    return CALC2(runtime.rt);
  }
  CalculatorState& state() { return runtime.variables.slot<CalculatorState>(kCalculatorState, runtime.rt.errors); }
  // The calculator as shown when the last key (Esc) was taken.
  const Frame& shown() const { return seen.back(); }

  // The tape lines shown at a position, oldest first, as "value mark"; rows above the
  // oldest must be blank inside the tape.
  std::vector<std::string> tape(const Frame& frame, int factor = 3) const {
    const ColumnSet c = columns_at(factor);
    std::vector<std::string> lines;
    for (int row = 1; row <= 12; ++row) {
      const std::string inside = cells_text(frame, row, c.COLC1 + 1, 27);
      if (trimmed(inside).empty()) {
        EXPECT_TRUE(lines.empty()) << "a blank row below tape lines, row " << row;
        continue;
      }
      lines.push_back(trimmed(cells_text(frame, row, c.COLC11 - 3, 24)) + " " + cells_text(frame, row, c.COLC6 + 1, 1));
    }
    return lines;
  }
  std::string display(const Frame& frame, int factor = 3) const {
    return cells_text(frame, 16, columns_at(factor).COLC11, 21);
  }
  char indicator(const Frame& frame, int factor = 3) const {
    return static_cast<char>(frame.at(21, columns_at(factor).COLC10).ch);
  }

  TestRuntime runtime;
  Variables::Activation main{runtime.variables, "MAIN"};
  std::vector<Frame> seen;
};

std::string frame_line(char left, char fill, char right) { return left + std::string(27, fill) + right; }

TEST_F(Calc, FirstOpeningDrawsTheCalculatorAtTheRightWithAnEmptyTape) {
  const Frame before = runtime.console.frame();
  EXPECT_EQ(run(""), true);
  const Frame& s = shown();
  EXPECT_EQ(cells_text(s, 0, 51, 29), frame_line('\xD6', '\xC4', '\xB7'));
  for (int row = 1; row <= 12; ++row) {
    EXPECT_EQ(cells_text(s, row, 51, 29), frame_line('\xBA', ' ', '\xBA')) << row;
    EXPECT_TRUE(testing::all_attr(s, row, 51, 29, 0x0F)) << row;
  }
  EXPECT_TRUE(testing::all_attr(s, 0, 51, 29, 0x0F));
  EXPECT_EQ(cells_text(s, 13, 51, 29), frame_line('\xCC', '\xCD', '\xB9'));
  EXPECT_EQ(cells_text(s, 14, 51, 29), frame_line('\xC7', '\xC4', '\xB6'));
  EXPECT_EQ(cells_text(s, 15, 51, 29), "\xBA  \xDA" + std::string(21, '\xC4') + "\xBF  \xBA");
  EXPECT_EQ(cells_text(s, 16, 51, 29), "\xBA  \xB3" + std::string(21, ' ') + "\xB3  \xBA");
  EXPECT_EQ(cells_text(s, 17, 51, 29), "\xBA  \xC0" + std::string(21, '\xC4') + "\xD9  \xBA");
  EXPECT_EQ(cells_text(s, 18, 51, 29), frame_line('\xC7', '\xC4', '\xB6'));
  EXPECT_EQ(cells_text(s, 19, 51, 29), "\xBA       N O R V A L D I     \xBA");
  EXPECT_EQ(cells_text(s, 20, 51, 29), "\xBA                 \xDA\xC4\xC4\xC4\xC4\xC4\xBF   \xBA");
  EXPECT_EQ(cells_text(s, 21, 51, 29), "\xBA                 \xB3     \xB3   \xBA");
  EXPECT_EQ(cells_text(s, 22, 51, 29), "\xBA                 \xC0\xC4\xC4\xC4\xC4\xC4\xD9   \xBA");
  EXPECT_EQ(cells_text(s, 23, 51, 29), frame_line('\xC8', '\xCD', '\xBC'));
  for (int row = 13; row <= 23; ++row) {
    EXPECT_TRUE(testing::all_attr(s, row, 51, 29, 0x3F)) << row;
  }
  // Nothing else is touched: column 50, column 0 and row 24 keep the screen found.
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      if (row == 24 || col < 51) {
        ASSERT_EQ(s.at(row, col), before.at(row, col)) << row << "," << col;
      }
    }
  }
  // Esc gives the screen back.
  EXPECT_EQ(screen_text(runtime.console.frame()), screen_text(before));
  EXPECT_EQ(runtime.console.frame().cells, before.cells);
}

TEST_F(Calc, EscGivesBackTheColourSettingAndTheCursorAndLeavesNoDecimalsShown) {
  runtime.console.SETCOLOR("GR+/B,N/W,W/N,R/N,B/W");
  const std::string colour = runtime.console.SETCOLOR();
  runtime.console.SETPOS(7, 33);
  EXPECT_EQ(run("12+"), true);
  EXPECT_EQ(runtime.console.SETCOLOR(), colour);
  EXPECT_EQ(runtime.console.ROW(), 7);
  EXPECT_EQ(runtime.console.COL(), 33);
  EXPECT_TRUE(runtime.settings.fixed);
  EXPECT_EQ(runtime.settings.decimals, 0);
  // The tape and display are bright white on black while open.
  EXPECT_EQ(shown().at(12, 60).attr, 0x0F);
  EXPECT_EQ(shown().at(16, 75).attr, 0x0F);
}

TEST_F(Calc, TheExampleShowsTheSumOnTheTapeAndRightAlignedOnTheDisplay) {
  run("5+3\r");
  EXPECT_EQ(cells_text(shown(), 10, 52, 26), std::string(18, ' ') + "5.0000 +");
  EXPECT_EQ(cells_text(shown(), 11, 52, 26), std::string(18, ' ') + "3.0000 =");
  EXPECT_EQ(cells_text(shown(), 12, 52, 26), std::string(18, ' ') + "8.0000 T");
  EXPECT_EQ(display(shown()), std::string(14, ' ') + "8.0000 ");
  EXPECT_EQ(state().U_OP, ' ');
  EXPECT_EQ(state().CALC1, BigDecimal(8));
  EXPECT_EQ(state().CALC2, "");
  EXPECT_EQ(state().S_COLC, 55);
}

struct KeysCase {
  const char* name;
  std::string keys;
  std::vector<std::string> tape;  // oldest first
  std::string display;            // trimmed
  char indicator;
};
void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class CalcKeys : public Calc, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(CalcKeys, LeaveTheTapeDisplayAndIndicator) {
  const KeysCase& c = GetParam();
  run(c.keys);
  EXPECT_EQ(tape(shown()), c.tape);
  EXPECT_EQ(trimmed(display(shown())), c.display);
  EXPECT_EQ(indicator(shown()), c.indicator);
}

std::string digits_from_1(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out.push_back(static_cast<char>('0' + i % 10));
  return out;
}

std::vector<std::string> counting_tape(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back(std::to_string(i) + ".0000 +");
  return lines;
}

std::string counting_keys(int to) {
  std::string keys;
  for (int i = 1; i <= to; ++i) keys += std::to_string(i) + "+";
  return keys;
}

// Every digit position and comma of the tape picture.
const std::string kAsterisks = std::string(19, '*') + ".****";

INSTANTIATE_TEST_SUITE_P(
    Sequences, CalcKeys,
    ::testing::Values(
        KeysCase{"Sum", "5+3\r", {"5.0000 +", "3.0000 =", "8.0000 T"}, "8.0000", ' '},
        KeysCase{"ZeroBecomesOneBeforeAProduct", "0*7\r", {"0.0000 *", "7.0000 =", "7.0000 T"}, "7.0000", ' '},
        KeysCase{"DivisionByZero", "9/0\r", {"9.0000 /", "0.0000 =", "9.0000 T"}, "Error: div. entre 0", ' '},
        // The error stays until the next digit blanks the display.
        KeysCase{"DivisionByZeroThenADigit", "9/0\r4", {"9.0000 /", "0.0000 =", "9.0000 T"}, "4", ' '},
        KeysCase{"ZeroBecomesOneBeforeADivision", "0/4\r", {"0.0000 /", "4.0000 =", "0.2500 T"}, "0.2500", ' '},
        KeysCase{"PendingOperatorChains",
                 "10-4*3/2+1\r",
                 {"10.0000 -", "4.0000 *", "3.0000 /", "2.0000 +", "1.0000 =", "10.0000 T"},
                 "10.0000",
                 ' '},
        KeysCase{"AfterATotalANewCalculation",
                 "5+3\r2*\r",
                 {"5.0000 +", "3.0000 =", "8.0000 T", "2.0000 *", "0.0000 =", "0.0000 T"},
                 "0.0000",
                 ' '},
        KeysCase{"AnOperatorShowsTheAccumulator", "5+3+", {"5.0000 +", "3.0000 +"}, "8.0000", ' '},
        KeysCase{"TwelveLinesFillTheTape", counting_keys(12), counting_tape(1, 12), "78.0000", ' '},
        KeysCase{"TheOldestLinesRollOff", counting_keys(15), counting_tape(4, 15), "120.0000", ' '},
        KeysCase{"ClearAll", "5+3C", {}, "", 'C'},
        KeysCase{
            "ClearAllForgetsAccumulatorAndOperator", "5+3C2+\r", {"2.0000 +", "0.0000 =", "2.0000 T"}, "2.0000", ' '},
        KeysCase{"ClearEntry", "5+3X", {"5.0000 +"}, "", 'X'},
        KeysCase{"ClearEntryKeepsTheCalculation", "5+3X4\r", {"5.0000 +", "4.0000 =", "9.0000 T"}, "9.0000", ' '},
        KeysCase{"LowerCaseLettersAreIgnored", "5cxta3+", {"53.0000 +"}, "53.0000", ' '},
        KeysCase{"PointIsTypedButLeavesTheIndicator", "5X.", {}, ".", 'X'}, KeysCase{"Backspace", "12\b", {}, "1", ' '},
        KeysCase{"BackspaceThenMore", "12\b3+", {"13.0000 +"}, "13.0000", ' '},
        KeysCase{"BackspaceOnNothing", "\b", {}, "", ' '},
        KeysCase{"SignShowsTheNegativeEntry", "12.5T", {}, "-12.5000", 'T'},
        KeysCase{"SignChangesTheEntry", "5T+", {"-5.0000 +"}, "-5.0000", 'T'},
        KeysCase{"SignTwiceChangesItBack", "5TT+", {"5.0000 +"}, "5.0000", 'T'},
        KeysCase{"SignBeforeTheDigits", "T5+", {"-5.0000 +"}, "-5.0000", ' '},
        KeysCase{"SignOnNothingShowsZero", "T", {}, "0.0000", 'T'},
        KeysCase{"SignOnAFractionShowsItsZero", ".5T", {}, "-0.5000", 'T'},
        KeysCase{"SignOnAWideEntryShowsItAll", "123456789012T", {}, "-123456789012.0000", 'T'},
        KeysCase{"SignOnAnEntryTooWideForTheDisplay", digits_from_1(19) + "T", {}, std::string(16, '*') + ".****", 'T'},
        KeysCase{"ExactSum",
                 "123456789012345.67+.01\r",
                 {"123,456,789,012,345.6700 +", "0.0100 =", "123,456,789,012,345.6800 T"},
                 "123456789012345.6800",
                 ' '},
        KeysCase{
            "QuotientsRoundOnlyWhenShown", "2/3*3\r", {"2.0000 /", "3.0000 *", "3.0000 =", "2.0000 T"}, "2.0000", ' '},
        // Exactly half-way between two shown values: away from zero, on the tape and the display.
        KeysCase{"HalfWayQuotientRoundsAwayFromZero", "1/32\r", {"1.0000 /", "32.0000 =", "0.0313 T"}, "0.0313", ' '},
        KeysCase{"HalfWayNegativeQuotientRoundsAwayFromZero",
                 "1T/32\r",
                 {"-1.0000 /", "32.0000 =", "-0.0313 T"},
                 "-0.0313",
                 ' '},
        KeysCase{"HalfWayEntryRoundsAwayFromZero", ".00005+\r", {"0.0001 +", "0.0000 =", "0.0001 T"}, "0.0001", ' '},
        KeysCase{"JustBelowHalfWayRoundsDown", ".031249+", {"0.0312 +"}, "0.0312", ' '},
        KeysCase{"OverflowShowsAsterisks",
                 "999999999999999+1\r",
                 {"999,999,999,999,999.0000 +", "1.0000 =", kAsterisks + " T"},
                 "***************.****",
                 ' '},
        // The 20th digit is shown and dropped in the next pass, which loses the "+" typed
        // ahead; Enter then takes the 19 digits, too wide for either picture.
        KeysCase{"TheTwentiethDigitAndTheKeyLostAfterIt",
                 digits_from_1(20) + "+\r",
                 {kAsterisks + " =", kAsterisks + " T"},
                 "***************.****",
                 ' '}),
    [](const ::testing::TestParamInfo<KeysCase>& param) { return std::string(param.param.name); });

TEST_F(Calc, BackspaceAfterTheSignKeyNeverWritesOverTheDisplayBox) {
  run("T\b\b5");
  EXPECT_EQ(shown().at(16, 54).ch, 0xB3);  // the box's left side
  EXPECT_EQ(trimmed(display(shown())), "5");
  EXPECT_EQ(state().CALC2, "5");
  EXPECT_EQ(state().S_COLC, 56);
}

TEST_F(Calc, TheSignKeysDisplayKeepsItsColumnsAndWidthAndStaysInsideTheBox) {
  run("12.5T");
  EXPECT_EQ(display(shown()), "-12.5000" + std::string(13, ' '));
  run("X" + digits_from_1(19) + "T");  // the entry is kept between openings: X clears it
  EXPECT_EQ(display(shown()), std::string(16, '*') + ".****");
  EXPECT_EQ(shown().at(16, 76).ch, 0xB3);  // the box's right side
}

TEST_F(Calc, TheEntryNeverHoldsMoreThanNineteenCharacters) {
  // Typed ahead: the key after the 20th digit is lost, the 20th stays on the display.
  run(digits_from_1(20) + "5");
  EXPECT_EQ(state().CALC2, digits_from_1(19));
  EXPECT_EQ(state().S_COLC, 55 + 19);
  EXPECT_EQ(trimmed(display(shown())), digits_from_1(20));
}

TEST_F(Calc, ADigitTypedAfterTheShorteningPassIsWrittenOverTheTwentieth) {
  runtime.terminal.type(digits_from_1(20)).pause(std::chrono::milliseconds(500)).type("5").key(key::kEsc);
  CALC2(runtime.rt);
  EXPECT_EQ(trimmed(display(shown())), digits_from_1(19) + "5");
  // The 5 made 20 characters again, dropped in the pass that took Esc.
  EXPECT_EQ(state().CALC2, digits_from_1(19));
}

TEST_F(Calc, CtrlMovesAreNeverLostInAShorteningPass) {
  runtime.terminal.type(digits_from_1(20)).key(key::kCtrlLeft).key(key::kEsc);
  CALC2(runtime.rt);
  EXPECT_EQ(state().FACTOR, 2);
  EXPECT_EQ(state().S_COLC, 30 + 19);
}

TEST(CalculatorColumns, EachPositionHasItsColumnSet) {
  EXPECT_EQ(columns_at(1), (ColumnSet{1, 29, 4, 26, 9, 19, 25, 22, 5}));
  EXPECT_EQ(columns_at(2), (ColumnSet{26, 54, 29, 51, 34, 44, 50, 47, 30}));
  EXPECT_EQ(columns_at(3), (ColumnSet{51, 79, 54, 76, 59, 69, 75, 72, 55}));
}

TEST_F(Calc, CtrlLeftThreeTimesVisitsTwoOneAndThreeRestoringTheScreenUnderIt) {
  const Frame under = runtime.console.frame();
  runtime.terminal.type("12+3").keys({key::kCtrlLeft, key::kCtrlLeft, key::kCtrlLeft, key::kEsc});
  CALC2(runtime.rt);
  // seen[n] is the screen when key n was taken: seen[4] after the first move, and so on.
  ASSERT_EQ(seen.size(), 8u);
  const Frame& at3 = seen[4];
  const int visits[] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    const Frame& s = seen[5 + i];
    const ColumnSet c = columns_at(visits[i]);
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) {
        const bool calculator = row <= 23 && col >= c.COLC1 && col <= c.COLC2;
        // The calculator moved whole; every other cell is the screen under it.
        const Cell expected = calculator ? at3.at(row, col - c.COLC1 + 51) : under.at(row, col);
        ASSERT_EQ(s.at(row, col), expected) << "position " << visits[i] << " at " << row << "," << col;
      }
    }
    EXPECT_EQ(tape(s, visits[i]), (std::vector<std::string>{"12.0000 +"}));
  }
  EXPECT_EQ(state().FACTOR, 3);
  EXPECT_EQ(runtime.console.frame().cells, under.cells);
}

TEST_F(Calc, TheEntryColumnKeepsItsDistanceWhenTheCalculatorGoesRound) {
  // From 3 round to 1: the next digit goes two columns after the display's start there.
  runtime.terminal.type("12").key(key::kCtrlRight).type("3").key(key::kEsc);
  CALC2(runtime.rt);
  EXPECT_EQ(state().FACTOR, 1);
  EXPECT_EQ(cells_text(shown(), 16, 5, 4), "123 ");
  EXPECT_EQ(state().S_COLC, 8);
  EXPECT_EQ(state().CALC2, "123");
}

TEST_F(Calc, ASecondOpeningShowsThePictureAndGoesOnWithTheCalculation) {
  runtime.terminal.type("5+").key(key::kCtrlLeft).key(key::kEsc);
  CALC2(runtime.rt);
  const Frame closed = shown();
  // Something else is drawn meanwhile.
  runtime.console.SCROLL();
  seen.clear();
  EXPECT_EQ(run("3\r"), true);
  // At its first key the second opening showed the picture of the first close, in place.
  const ColumnSet c = columns_at(2);
  for (int row = 0; row <= 23; ++row) {
    EXPECT_EQ(cells_text(seen.front(), row, c.COLC1, 29), cells_text(closed, row, c.COLC1, 29)) << row;
    EXPECT_EQ(cells_text(seen.front(), row, 0, c.COLC1), std::string(static_cast<std::size_t>(c.COLC1), ' '));
  }
  EXPECT_EQ(tape(shown(), 2), (std::vector<std::string>{"5.0000 +", "3.0000 =", "8.0000 T"}));
}

TEST_F(Calc, AWithoutAVariableClosesKeepingThePictureAndTheNextOpeningShowsIt) {
  const Frame under = runtime.console.frame();
  runtime.terminal.type("5+A");
  EXPECT_EQ(CALC2(runtime.rt), std::nullopt);
  const Frame closed = seen.back();
  EXPECT_EQ(runtime.console.frame().cells, under.cells);
  EXPECT_TRUE(state().PC1.has_value());
  EXPECT_EQ(runtime.settings.decimals, 0);

  seen.clear();
  EXPECT_EQ(run("3\r"), true);
  for (int row = 0; row <= 23; ++row) {
    EXPECT_EQ(cells_text(seen.front(), row, 51, 29), cells_text(closed, row, 51, 29)) << row;
  }
  EXPECT_EQ(tape(shown()), (std::vector<std::string>{"5.0000 +", "3.0000 =", "8.0000 T"}));
}

TEST_F(Calc, AAssignsTheAccumulatorToTheVariableNamed) {
  runtime.variables.create("TOTAL", std::string("nothing yet"));
  runtime.terminal.type("123456789012345.67+.01\rA");
  EXPECT_EQ(CALC2(runtime.rt, "total"), std::nullopt);
  const BigDecimal* total = runtime.variables.get<BigDecimal>("TOTAL");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->to_string(), "123456789012345.68");
}

TEST_F(Calc, AnIdleCalculatorSleepsInTheKeyboard) {
  runtime.terminal.type("5").pause(std::chrono::seconds(30)).type("+").key(key::kEsc);
  CALC2(runtime.rt);
  // A polling loop would have shown the screen thousands of times in 30 s.
  EXPECT_LE(runtime.terminal.presents(), 5);
  EXPECT_EQ(tape(shown()), (std::vector<std::string>{"5.0000 +"}));
}

TEST(CALC2, NeedsTheStateMainCreates) {
  TestRuntime runtime;
  Variables::Activation main{runtime.variables, "MAIN"};
  fill_palette(runtime.variables);
  EXPECT_THROW(CALC2(runtime.rt), RuntimeError);
}

}  // namespace
}  // namespace catalogo
