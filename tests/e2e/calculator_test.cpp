// The tape calculator in the real binary on the demo catalogue: F10 over the browse, a column
// of figures with its exact total, Ctrl+Left moving it, Esc giving the browse back, the next
// F10 showing the tape as it was, and A closing it so that F10 brings it back again.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <string>

#include "e2e/program_fixture.h"
#include "e2e/pty_harness.h"

namespace catalogo::e2e {
namespace {

const std::string kTapeHead = "\u2553" + [] {
  std::string rule;
  for (int i = 0; i < 27; ++i) rule += "\u2500";
  return rule;
}() + "\u2556";  // ╓───…╖

struct Calculator : ::testing::Test {
  void SetUp() override {
    make_demo(folder.path() / "demo.db");
    program = start(folder.path(), {"--database", "demo.db"});
    ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto")) << program->screen().dump();
    program->write("\r");
    ASSERT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << program->screen().dump();
  }
  void TearDown() override {
    if (!program) return;
    program->write("\x1b");
    const auto status = program->wait_exit();
    ASSERT_TRUE(status) << program->screen().dump();
    EXPECT_EQ(*status, ExitStatus::exit_code(0));
  }
  // Opens the calculator and waits until its head is drawn at `col`.
  void open_at(int col) {
    program->press_key(VTERM_KEY_FUNCTION(10));
    ASSERT_TRUE(wait_row(0, col, kTapeHead)) << program->screen().dump();
  }
  // Waits until the cells from (row, col) read `text` (UTF-8, one character a cell).
  bool wait_row(int row, int col, const std::string& text) {
    const auto cells =
        static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    return program->wait_for([&](const VtScreen& s) { return s.text(row, col, cells) == text; });
  }

  Folder folder;
  std::unique_ptr<PtyProgram> program;
};

TEST_F(Calculator, AddsExactlyMovesAndKeepsItsTapeBetweenOpenings) {
  const std::string browse_row = program->screen().row_text(10);
  const std::string browse_right = program->screen().text(10, 55, 25);
  open_at(51);
  program->write("123456789012345.67+.01\r");
  ASSERT_TRUE(wait_row(16, 55, "123456789012345.6800")) << program->screen().dump();
  EXPECT_EQ(program->screen().text(10, 52, 26), "123,456,789,012,345.6700 +");
  EXPECT_EQ(program->screen().text(11, 52, 26), "                  0.0100 =");
  EXPECT_EQ(program->screen().text(12, 52, 26), "123,456,789,012,345.6800 T");

  program->press_key(VTERM_KEY_LEFT, VTERM_MOD_CTRL);
  ASSERT_TRUE(wait_row(0, 26, kTapeHead)) << program->screen().dump();
  EXPECT_EQ(program->screen().text(12, 27, 26), "123,456,789,012,345.6800 T");
  // The browse shows again where the calculator stood.
  EXPECT_EQ(program->screen().text(10, 55, 25), browse_right);

  program->write("\x1b");
  ASSERT_TRUE(program->wait_for([&](const VtScreen& s) { return s.row_text(10) == browse_row; }))
      << program->screen().dump();

  open_at(26);
  EXPECT_EQ(program->screen().text(12, 27, 26), "123,456,789,012,345.6800 T");
  program->write("5+A");
  ASSERT_TRUE(program->wait_for([&](const VtScreen& s) { return s.row_text(10) == browse_row; }))
      << program->screen().dump();
  open_at(26);
  EXPECT_EQ(program->screen().text(12, 27, 26), "                  5.0000 +");
  program->write("\x1b");
  ASSERT_TRUE(program->wait_for([&](const VtScreen& s) { return s.row_text(10) == browse_row; }));
}

}  // namespace
}  // namespace catalogo::e2e
