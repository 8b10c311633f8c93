// The searches in the real catalogo binary on the demo catalogue, read through libvterm, on
// each store (the PostgreSQL one when make test has started a server): F2 finding a
// subaccount with its tone, F2 missing with "No Existe Cuenta", F3 in lower case finding an
// upper-case description and the browse moving in description order; on the Linux console
// the tones' pitch and length escapes.
#include <gtest/gtest.h>
#include <vterm.h>

#include "e2e/pty_harness.h"
#include "platform/store/contract_fixture.h"
#include "support/temp_folder.h"

namespace catalogo::e2e {
namespace {

const std::string kProgram = CATALOGO_BINARY;

// The demo catalogue in a database of the test's own on the backend, and the program on it.
class SearchOnStore : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    backend_ = contract::make_backend(GetParam());
    if (!backend_) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    database_ = backend_->settings().database;
    const PipeRun init = run_without_terminal({kProgram, "--database", database_, "init", "--demo"}, {}, 60s);
    ASSERT_EQ(init.status, ExitStatus::exit_code(0)) << init.err;
  }

  // The program on the browse, past the connection message.
  std::unique_ptr<PtyProgram> browse(PtyOptions options = {}) {
    std::vector<std::string> argv{"/bin/sh",    "-c",     "cd \"$0\" && exec \"$@\"", folder_.path().string(), kProgram,
                                  "--database", database_};
    auto program = std::make_unique<PtyProgram>(argv, std::move(options));
    EXPECT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write(" ");
    EXPECT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << program->screen().dump();
    return program;
  }

  std::unique_ptr<contract::BackendUnderTest> backend_;
  std::string database_;
  testing::TempFolder folder_{"catalogo-e2e-search"};
};

// The screen row whose account segment is in the highlight's black on white.
int lit_row(const VtScreen& s) {
  for (int row = 7; row <= 23; ++row) {
    if (s.cell(row, 0).bg == VtColour::indexed(7) && s.cell(row, 0).fg == VtColour::indexed(0)) return row;
  }
  return 0;
}

TEST_P(SearchOnStore, FindsByNumberAndByDescriptionWithTheTones) {
  auto program = browse();
  // Down twice: the highlight on the third row.
  program->press_key(VTERM_KEY_DOWN);
  program->press_key(VTERM_KEY_DOWN);
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return lit_row(s) == 9; }));

  // F2 and sixteen digits: the subaccount on the row the highlight stood on, one bell.
  int bells = program->screen().bells();
  program->press_key(VTERM_KEY_FUNCTION(2));
  ASSERT_TRUE(program->wait_for_text(10, "Buscar Cuenta : 0000-0000-0000-0000")) << program->screen().dump();
  program->write("1102000100020000");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(9, 0, 19) == "1102-0001-0002-0000"; }))
      << program->screen().dump();
  EXPECT_EQ(lit_row(program->screen()), 9);
  EXPECT_TRUE(program->wait_for([&](const VtScreen& s) { return s.bells() == bells + 1; }));

  // F2 and four Enters: no such account, the message until a key, the browse where it was.
  bells = program->screen().bells();
  program->press_key(VTERM_KEY_FUNCTION(2));
  ASSERT_TRUE(program->wait_for_text(10, "Buscar Cuenta"));
  program->write("\r\r\r\r");
  ASSERT_TRUE(program->wait_for_text(10, "No Existe Cuenta")) << program->screen().dump();
  EXPECT_TRUE(program->wait_for([&](const VtScreen& s) { return s.bells() == bells + 1; }));
  program->write("x");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(10, 0, 19) == "1102-0001-0002-0001"; }))
      << program->screen().dump();
  EXPECT_EQ(program->screen().text(9, 0, 19), "1102-0001-0002-0000");

  // F3 in lower case: the upper-case description, then Down in description order.
  program->press_key(VTERM_KEY_FUNCTION(3));
  ASSERT_TRUE(program->wait_for_text(10, "Buscar Cuenta :")) << program->screen().dump();
  program->write("caja\r");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(9, 0, 24) == "1101-0000-0000-0000│Caja"; }))
      << program->screen().dump();
  program->press_key(VTERM_KEY_DOWN);
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return lit_row(s) == 10; }));
  EXPECT_EQ(program->screen().text(10, 20, 18), "Caja chica almacén");

  program->write("\x1b");
  const auto status = program->wait_exit();
  ASSERT_TRUE(status) << program->screen().dump();
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
}

// The Linux console gets each tone's pitch and length before its bell, and its own bell
// settings back after it.
TEST_P(SearchOnStore, OnTheLinuxConsoleTheTonesHaveTheirPitchAndLength) {
  PtyOptions options;
  options.term = "linux";
  auto program = browse(options);
  program->write("\x1b[[B");  // F2 on the Linux console
  ASSERT_TRUE(program->wait_for_text(10, "Buscar Cuenta")) << program->screen().dump();
  program->write("1101000000000000");
  ASSERT_TRUE(
      program->wait_for([](const VtScreen& s) { return s.text(10, 0, 80).find("Buscar") == std::string::npos; }));
  program->write("\x1b[[B\r\r\r\r");
  ASSERT_TRUE(program->wait_for_text(10, "No Existe Cuenta")) << program->screen().dump();
  const std::string& out = program->output();
  const std::size_t hit = out.find("\x1b[10;600]\x1b[11;55]\a\x1b[10]\x1b[11]");
  const std::size_t miss = out.find("\x1b[10;130]\x1b[11;55]\a\x1b[10]\x1b[11]");
  EXPECT_NE(hit, std::string::npos);
  EXPECT_NE(miss, std::string::npos);
  EXPECT_LT(hit, miss);
  program->write("x\x1b");
  EXPECT_TRUE(program->wait_exit());
}

INSTANTIATE_TEST_SUITE_P(Stores, SearchOnStore, ::testing::Values("sqlite", "postgres"),
                         [](const auto& row) { return std::string(row.param); });

}  // namespace
}  // namespace catalogo::e2e
