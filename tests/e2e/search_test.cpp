// The searches in the real catalogo binary, read through libvterm, on
// each store (the PostgreSQL one when make test has started a server): F2 finding a
// subaccount with its tone, F2 missing with "No Existe Cuenta", F3 in lower case finding an
// upper-case description and the browse moving in description order; on the Linux console
// the tones' pitch and length escapes.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/browse_screen.h"
#include "e2e/program_fixture.h"
#include "support/catalogue_fixture.h"
#include "support/on_each_store.h"

namespace catalogo::e2e {
namespace {

using testing::Account;
using testing::TempCatalogue;

Account account(const std::string& number, const std::string& description) {
  Account a;
  a.cuenta = number.substr(0, 4);
  a.subcuenta = number.substr(4, 4);
  a.descripcio = description;
  return a;
}

// Number order as listed; description order: BANCOS, BANCOS NACIONALES, CAJA, CAJA CHICA,
// CAJA GENERAL, CLIENTES, DEUDORES.
std::vector<Account> chart() {
  return {account("11000000", "Caja"),    account("11000001", "Caja chica"),        account("11000002", "CAJA GENERAL"),
          account("12000000", "Bancos"),  account("12000001", "Bancos nacionales"), account("13000000", "Clientes"),
          account("14000000", "Deudores")};
}

// The catalogue on the store, and the program on it, past the connection message.
class SearchOnStore : public testing::OnEachStore {
 protected:
  void SetUp() override {
    OnEachStore::SetUp();
    if (IsSkipped()) return;
    catalogue_ = std::make_unique<TempCatalogue>(chart(), GetParam());
  }

  std::unique_ptr<PtyProgram> browse(const PtyOptions& options = {}) {
    auto program = start(folder_.path(), {"--database", catalogue_->settings().database}, options);
    EXPECT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write(" ");
    EXPECT_TRUE(program->wait_for_text(7, "1100-0000-0000-0000")) << program->screen().dump();
    return program;
  }

  Folder folder_;
  std::unique_ptr<TempCatalogue> catalogue_;
};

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
  program->write("1200000100000000");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(9, 0, 19) == "1200-0001-0000-0000"; }))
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
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(10, 0, 19) == "1300-0000-0000-0000"; }))
      << program->screen().dump();
  EXPECT_EQ(program->screen().text(9, 0, 19), "1200-0001-0000-0000");

  // F3 in lower case: the upper-case description, then Down in description order.
  program->press_key(VTERM_KEY_FUNCTION(3));
  ASSERT_TRUE(program->wait_for_text(10, "Buscar Cuenta :")) << program->screen().dump();
  program->write("caja g\r");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) {
    return s.text(9, 0, 32) == "1100-0002-0000-0000│CAJA GENERAL";
  })) << program->screen().dump();
  program->press_key(VTERM_KEY_DOWN);
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return lit_row(s) == 10; }));
  EXPECT_EQ(program->screen().text(10, 20, 8), "Clientes");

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
  program->write("1100000000000000");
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

INSTANTIATE_TEST_SUITE_P(Stores, SearchOnStore, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::e2e
