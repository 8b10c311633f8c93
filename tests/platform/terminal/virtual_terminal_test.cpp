// The virtual terminal: the script played in order through the real decoder, waits that move
// virtual time (and a ManualClock) instead of sleeping, the end of a script reported instead
// of hanging, and the frames and bells it was shown.
#include "platform/terminal/virtual_terminal.h"

#include <gtest/gtest.h>

#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;

// Stops at the first empty poll, which is not always the end of the script: polling moves no time,
// so a key behind a pause stays unread. Callers that expect the whole script check script_done()
// as well.
std::vector<int> poll_all(VirtualTerminal& t) {
  std::vector<int> codes;
  while (auto code = t.poll_key()) codes.push_back(*code);
  return codes;
}

TEST(VirtualTerminal, PlaysKeysTypedTextAndRawBytesInOrder) {
  VirtualTerminal t;
  // Three ways in, one stream out. The text given to type() arrives as screen codes, so 0xA4 comes
  // back unchanged, while bytes() goes through the decoder: ESC [5;5~ becomes Ctrl-PgUp and the
  // two UTF-8 bytes of é become the single code 0x82.
  t.key(key::kDown).type("A\xa4").bytes("\x1b[5;5~\xc3\xa9").keys({key::kF10, key::kEsc});
  EXPECT_EQ(poll_all(t), (std::vector<int>{key::kDown, 'A', 0xA4, key::kCtrlPgUp, 0x82, key::kF10, key::kEsc}));
  EXPECT_TRUE(t.script_done());
}

TEST(VirtualTerminal, PollingNeverPassesTime) {
  VirtualTerminal t;
  t.pause(1s).key('x');
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.poll_key(), std::nullopt);
  EXPECT_EQ(t.elapsed(), 0ms);
  EXPECT_FALSE(t.wait_key(400ms));
  EXPECT_EQ(t.elapsed(), 400ms);
  // 400 ms of the 1 s pause are already spent, so this wait adds just the remaining 600 ms, even
  // though it was allowed to last for ever.
  EXPECT_TRUE(t.wait_key(Terminal::kForever));
  EXPECT_EQ(t.elapsed(), 1s) << "the key comes when its pause is over";
  EXPECT_EQ(t.poll_key(), 'x');
}

TEST(VirtualTerminal, WaitsMoveTheManualClock) {
  // Half a second before midnight on the last day of March. The first wait lasts 500 ms and rolls
  // both the day and the month over. The key is due at 700 ms, so the second wait ends after 200
  // ms of its 1000, which is the 200 read from the clock.
  ManualClock clock({{2024, 3, 31}, {23, 59, 59, 500}});
  VirtualTerminalOptions options;
  options.clock = &clock;
  VirtualTerminal t(options);
  t.pause(700ms).key(key::kEnter);
  EXPECT_FALSE(t.wait_key(until_next_second(clock.now())));
  EXPECT_EQ(clock.now().date, (Date{2024, 4, 1}));
  EXPECT_EQ(clock.now().time.millisecond, 0);
  EXPECT_TRUE(t.wait_key(1000ms));
  EXPECT_EQ(clock.now().time.millisecond, 200);
  EXPECT_EQ(t.poll_key(), key::kEnter);
}

TEST(VirtualTerminal, GivesALoneEscOnceTheEscTimeoutHasPassed) {
  VirtualTerminalOptions options;
  options.esc_timeout = 30ms;
  VirtualTerminal t(options);
  // The lone Esc is given at 0 + 30 ms. The second one starts at 100 ms and its last byte comes at
  // 110 ms, within the 30 ms timeout, so it decodes as Up. The pause counts from the previous
  // entry and not from the moment the Esc was given, or the total would be 140 ms.
  t.bytes("\x1b").pause(100ms).bytes("\x1b[").pause(10ms).bytes("A");
  EXPECT_EQ(t.poll_key(), std::nullopt) << "the Esc may start a sequence";
  EXPECT_TRUE(t.wait_key(Terminal::kForever));
  EXPECT_EQ(t.elapsed(), 30ms);
  EXPECT_EQ(t.poll_key(), key::kEsc);
  EXPECT_TRUE(t.wait_key(Terminal::kForever));
  EXPECT_EQ(t.poll_key(), key::kUp) << "the rest of the sequence came within the timeout";
  EXPECT_EQ(t.elapsed(), 110ms);
}

TEST(VirtualTerminal, ReportsAWaitThatCouldNeverEnd) {
  VirtualTerminal t;
  t.key('a');
  EXPECT_TRUE(t.wait_key(Terminal::kForever));
  EXPECT_EQ(t.poll_key(), 'a');
  // With the script played out no key can come, so an endless wait throws instead of blocking the
  // test run.
  EXPECT_THROW(t.wait_key(Terminal::kForever), ScriptExhausted);
}

TEST(VirtualTerminal, EndsALoopOfIdleWaitsAfterTheLimit) {
  VirtualTerminalOptions options;
  options.idle_wait_limit = 5;
  VirtualTerminal t(options);
  int ticks = 0;
  const auto clock_loop = [&] {
    for (;;) {
      // Five waits return false after a second each. The sixth throws before the counter and the
      // virtual time move on, which leaves 5 ticks and 5 s.
      if (t.wait_key(1s)) t.poll_key();
      ++ticks;
    }
  };
  EXPECT_THROW(clock_loop(), ScriptExhausted);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(t.elapsed(), 5s);
  t.key('q');  // a new entry starts the count again
  EXPECT_TRUE(t.wait_key(1s));
}

TEST(VirtualTerminal, KeepsTheFramePresentedAndCountsItsBells) {
  VirtualTerminal t;
  Frame f;
  f.at(3, 4) = {0xC9, 0x1F};
  f.at(3, 5) = {'A', 0x1F};
  f.cursor_row = 3;
  f.cursor_col = 6;
  f.cursor_shape = kCursorNone;
  f.bells = 2;
  t.present(f);
  // Frame::bells is a running total, not the bells of one frame: showing 2, then 5, then 5 again
  // leaves a count of 5, not 12.
  f.bells = 5;
  t.present(f);
  t.present(f);
  EXPECT_EQ(t.cell(3, 4), (Cell{0xC9, 0x1F}));
  // The literal is split because a hex escape takes as many hex digits as follow it, and the A
  // would be read as part of \xc9.
  EXPECT_EQ(t.text(3, 4, 2),
            "\xc9"
            "A");
  EXPECT_EQ(t.row_text(3).size(), 80u);
  EXPECT_EQ(t.cursor_row(), 3);
  EXPECT_EQ(t.cursor_col(), 6);
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_EQ(t.bells(), 5u);
  EXPECT_EQ(t.presents(), 3);
  // dump() gives UTF-8, so the code 0xC9 appears there as the corner character.
  EXPECT_NE(t.dump().find("╔A"), std::string::npos);
}

}  // namespace
}  // namespace catalogo
