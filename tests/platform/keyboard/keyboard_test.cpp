// The keyboard over the virtual terminal: INKEY never waits and rests after a hundred empty
// polls, LASTKEY follows every taken key, the waits take no key or block for one, and the
// console is shown before any key is looked for.
#include "platform/keyboard/keyboard.h"

#include <gtest/gtest.h>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/virtual_terminal.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;

// Each test scripts keys and pauses on the virtual terminal, calls the keyboard, and compares the
// key returned, LASTKEY and the time elapsed on the terminal. Times are compared exactly, which
// works because they come from the terminal's own count and not from the machine's clock. The
// keyboard is built from the terminal and the console, so it has to be declared after both.
class KeyboardTest : public testing::Test {
 protected:
  VirtualTerminal terminal;
  Console console;
  Keyboard keyboard{terminal, console};
};

TEST_F(KeyboardTest, InkeyGivesWaitingKeysThenZeroAndLastkeyFollows) {
  terminal.keys({key::kDown, key::kF10});
  EXPECT_EQ(keyboard.LASTKEY(), 0);
  EXPECT_EQ(keyboard.INKEY(), key::kDown);
  EXPECT_EQ(keyboard.LASTKEY(), key::kDown);
  EXPECT_EQ(keyboard.INKEY(), key::kF10);
  EXPECT_EQ(keyboard.INKEY(), 0);
  EXPECT_EQ(keyboard.LASTKEY(), key::kF10) << "an empty poll leaves the last key";
}

TEST_F(KeyboardTest, InkeyRestsTenMillisecondsAfterEveryHundredEmptyPolls) {
  terminal.pause(1h);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(keyboard.INKEY(), 0);
  EXPECT_EQ(terminal.elapsed(), 0ms) << "the first hundred polls do not wait";
  EXPECT_EQ(keyboard.INKEY(), 0);
  EXPECT_EQ(terminal.elapsed(), 10ms);
  // These are polls 102 to 200, which add no time; poll 201 below brings the second rest.
  for (int i = 0; i < 99; ++i) keyboard.INKEY();
  EXPECT_EQ(terminal.elapsed(), 10ms);
  keyboard.INKEY();
  EXPECT_EQ(terminal.elapsed(), 20ms);
}

TEST_F(KeyboardTest, AKeyStartsTheCountOfEmptyPollsAgain) {
  // One short of a hundred: if 'a' did not restart the count, the second empty poll after it would
  // be number 101 and would rest.
  for (int i = 0; i < 99; ++i) ASSERT_EQ(keyboard.INKEY(), 0);
  terminal.key('a');
  EXPECT_EQ(keyboard.INKEY(), 'a');
  for (int i = 0; i < 100; ++i) ASSERT_EQ(keyboard.INKEY(), 0);
  EXPECT_EQ(terminal.elapsed(), 0ms);
  keyboard.INKEY();
  EXPECT_EQ(terminal.elapsed(), 10ms);
}

TEST_F(KeyboardTest, WaitSleepsUntilAKeyOrTheTimeoutAndTakesNoKey) {
  terminal.pause(250ms).key(key::kEsc);
  EXPECT_FALSE(keyboard.wait(100ms));
  EXPECT_EQ(terminal.elapsed(), 100ms);
  // The key comes at 250 ms and 100 ms are already spent, so this wait ends after 150 ms of its
  // second.
  EXPECT_TRUE(keyboard.wait(1s));
  EXPECT_EQ(terminal.elapsed(), 250ms);
  EXPECT_TRUE(keyboard.wait(1s)) << "the key is still waiting";
  EXPECT_EQ(keyboard.LASTKEY(), 0);
  EXPECT_EQ(keyboard.INKEY(), key::kEsc);
}

TEST_F(KeyboardTest, WaitKeyBlocksUntilAKeyComes) {
  // The whole escape sequence has to come back as one key code, not as Esc followed by loose
  // characters.
  terminal.pause(5s).bytes("\x1b[1;5D");
  EXPECT_EQ(keyboard.wait_key(), key::kCtrlLeft);
  EXPECT_EQ(keyboard.LASTKEY(), key::kCtrlLeft);
  EXPECT_EQ(terminal.elapsed(), 5s);
  EXPECT_THROW(keyboard.wait_key(), ScriptExhausted);
}

TEST_F(KeyboardTest, ShowsTheConsoleBeforeLookingForAKey) {
  struct Step {
    const char* name;
    void (*look)(Keyboard&);
  };
  const Step steps[] = {
      {"INKEY", [](Keyboard& k) { k.INKEY(); }},
      {"wait", [](Keyboard& k) { k.wait(0ms); }},
      {"wait_key", [](Keyboard& k) { k.wait_key(); }},
      {"show", [](Keyboard& k) { k.show(); }},
  };
  // Two keys serve all four steps: INKEY takes x, wait sees y but leaves it, wait_key takes y, and
  // show needs none.
  terminal.keys({'x', 'y'});
  int row = 0;
  for (const Step& step : steps) {
    console.DEVPOS(row, 0);
    console.DEVOUT(step.name);
    console.QQOUT("\x07");
    step.look(keyboard);
    EXPECT_EQ(terminal.text(row, 0, static_cast<int>(std::string_view(step.name).size())), step.name);
    EXPECT_EQ(terminal.bells(), static_cast<std::uint64_t>(row + 1)) << step.name;
    ++row;
  }
}

}  // namespace
}  // namespace catalogo
