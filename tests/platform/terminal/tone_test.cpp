// Tones: their length in ticks, the bytes each kind of terminal gets, the Linux console told
// apart by its type, and the virtual terminal's record of what was played.
#include "platform/terminal/tone.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/terminfo.h"
#include "platform/terminal/virtual_terminal.h"

namespace catalogo {
namespace {

using std::chrono::milliseconds;

// A tick lasts 1000 / 18.2 = 54.9 ms and the result is rounded to whole milliseconds, so 1 tick
// gives 55, 2 ticks give 109.9, taken as 110, and 18.2 ticks give exactly 1000. Lengths under one
// tick, zero included, are raised to one tick before the conversion.
TEST(ToneLength, TicksOfOneEighteenPointTwoOfASecondAtLeastOne) {
  EXPECT_EQ(tone_length(1), milliseconds(55));
  EXPECT_EQ(tone_length(0.5), milliseconds(55)) << "below one tick sounds as one tick";
  EXPECT_EQ(tone_length(0), milliseconds(55));
  EXPECT_EQ(tone_length(2), milliseconds(110));
  EXPECT_EQ(tone_length(18.2), milliseconds(1000));
}

// One terminal and pitch with the exact bytes expected. An empty bell stands for a terminal that
// has none.
struct BytesCase {
  const char* name;
  std::string bell;
  bool linux_console;
  int frequency;
  std::string bytes;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing row is reported by its
// name and not as a dump of the struct.
void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }

class ToneBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ToneBytes, PerKindOfTerminal) {
  const BytesCase& c = GetParam();
  EXPECT_EQ(tone_bytes(c.bell, c.linux_console, c.frequency, milliseconds(55)), c.bytes);
}

// On the Linux console the pitch and the length are set first, then the bell rings, then both are
// put back to their defaults, so later bells sound as usual. The 55 in the bytes is the length
// passed by the test body. Without a bell string nothing is sent, not even the pitch, and -5 is
// sent as 0.
INSTANTIATE_TEST_SUITE_P(Terminals, ToneBytes,
                         ::testing::Values(BytesCase{"LinuxConsoleSetsPitchAndLengthThenRingsAndResets", "\a", true,
                                                     130, "\x1b[10;130]\x1b[11;55]\a\x1b[10]\x1b[11]"},
                                           BytesCase{"OtherTerminalsRingOnce", "\a", false, 600, "\a"},
                                           BytesCase{"NoBellNoSound", "", false, 600, ""},
                                           BytesCase{"NoBellOnTheConsoleEither", "", true, 600, ""},
                                           BytesCase{"ANegativePitchIsNone", "\a", true, -5,
                                                     "\x1b[10;0]\x1b[11;55]\a\x1b[10]\x1b[11]"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The three types must be in the terminfo database of the machine that runs the test, since
// describe_terminal throws UnknownTerminal for a type it does not find.
TEST(ToneTerminalType, TheLinuxConsoleIsKnownByItsType) {
  EXPECT_TRUE(describe_terminal("linux").linux_console);
  EXPECT_FALSE(describe_terminal("xterm-256color").linux_console);
  EXPECT_FALSE(describe_terminal("screen").linux_console);
  EXPECT_EQ(describe_terminal("linux").abilities.bel, "\a");
}

TEST(ToneRoutine, PlaysOnTheTerminalWithoutWaiting) {
  VirtualTerminal terminal;
  TONE(terminal, 130, 1);
  TONE(terminal, 600, 0.5);
  // Both arguments are rounded: 440.6 is recorded as 441, and 3 ticks are 164.8 ms, recorded as
  // 165.
  TONE(terminal, 440.6, 3);
  const std::vector<ToneHeard> expected = {
      {130, milliseconds(55), 0}, {600, milliseconds(55), 0}, {441, milliseconds(165), 0}};
  EXPECT_EQ(terminal.tones(), expected);
  EXPECT_EQ(terminal.elapsed(), milliseconds(0)) << "no time passes waiting for the tone";
  EXPECT_EQ(terminal.bells(), 0u) << "a tone is not a console bell";
}

}  // namespace
}  // namespace catalogo
