// DIA_LINE: the question and its two prompts laid out on one line, " Sí " highlighted first,
// and what each key answers, with LASTKEY telling Esc from " No ".
#include "screen/dia_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/virtual_terminal.h"
#include "support/frame_text.h"

namespace catalogo {
namespace {

// 23 characters long, so from column 12 it ends at column 34. The positions checked in the layout
// test depend on that length.
constexpr const char* kQuestion = "\xA8 Desea darla de Baja ?";

// The keyboard holds on to the terminal and the console, so it has to be declared after them. The
// colour setting gives the question 0x4F and the highlighted prompt 0x70.
class DiaLineTest : public ::testing::Test {
 protected:
  DiaLineTest() { console.SETCOLOR("W+/R,/W"); }
  VirtualTerminal terminal;
  Console console;
  Keyboard keyboard{terminal, console};
};

TEST_F(DiaLineTest, WritesTheQuestionThenBothPromptsWithSiHighlighted) {
  // The answer is scripted before the call because DIA_LINE does not return until it has read one.
  terminal.key(key::kEsc);
  DIA_LINE(console, keyboard, 18, 12, kQuestion);
  const Frame& shown = terminal.screen();  // as it stood during the wait
  // Question in 12 to 34, a blank, " Sí " in 36 to 39, a blank, " No " in 41 to 44: 23 + 10 = 33
  // cells.
  EXPECT_EQ(testing::cells_text(shown, 18, 12, 33), std::string(kQuestion) + "  S\xA1   No ");
  EXPECT_EQ(shown.at(18, 11).ch, ' ');
  EXPECT_TRUE(testing::all_attr(shown, 18, 12, 23, 0x4F));
  EXPECT_TRUE(testing::all_attr(shown, 18, 36, 4, 0x70)) << "\" S\xA1 \" highlighted";
  EXPECT_TRUE(testing::all_attr(shown, 18, 41, 4, 0x4F));
}

// The keys are played in order and the last one is the key that closes the question.
struct Answer {
  const char* name;
  std::vector<int> keys;
  bool yes;
};
void PrintTo(const Answer& c, std::ostream* out) { *out << c.name; }

// WithParamInterface is added to the existing fixture because TestWithParam would bring in a
// second testing::Test base.
class DiaLineAnswers : public DiaLineTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(DiaLineAnswers, AnswersAsTheKeysSay) {
  const Answer& c = GetParam();
  for (int code : c.keys) terminal.key(code);
  EXPECT_EQ(DIA_LINE(console, keyboard, 18, 12, kQuestion), c.yes);
  // Esc and " No " both return false, so a caller can tell them apart by LASTKEY alone. The script
  // must also be used up, which shows that no key before the last one closed the question.
  EXPECT_EQ(keyboard.LASTKEY(), c.keys.back());
  EXPECT_TRUE(terminal.script_done());
}

using namespace key;
// The letters answer at once, while Enter and PgDn take the highlighted prompt. The highlight does
// not wrap: a second Right stays on " No " and Left stays on " Sí ". Esc answers false even with "
// Sí " highlighted.
INSTANTIATE_TEST_SUITE_P(Keys, DiaLineAnswers,
                         ::testing::Values(Answer{"UpperS", {'S'}, true}, Answer{"LowerS", {'s'}, true},
                                           Answer{"UpperN", {'N'}, false}, Answer{"LowerN", {'n'}, false},
                                           Answer{"Enter", {kEnter}, true}, Answer{"PgDn", {kPgDn}, true},
                                           Answer{"RightEnter", {kRight, kEnter}, false},
                                           Answer{"RightStaysOnNo", {kRight, kRight, kEnter}, false},
                                           Answer{"LeftStaysOnSi", {kLeft, kEnter}, true},
                                           Answer{"RightPgDn", {kRight, kPgDn}, false}, Answer{"Esc", {kEsc}, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace catalogo
