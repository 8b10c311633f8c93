// Del in the real program, on each store: the refusals, an account deleted after " Sí " and
// gone from the browse on the next movement with nothing shown twice, and an account whose
// lock another process holds (this test process) left alone with a message.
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
using testing::Store;
using testing::TempCatalogue;
using testing::TestRuntime;

// Segments not set here keep Account's defaults, which the browse shows as 0000.
Account major(const std::string& cuenta, const std::string& description) {
  Account a;
  a.cuenta = cuenta;
  a.descripcio = description;
  return a;
}

// One account for each outcome: 1100 has a subaccount and 1200 a balance, so both are refused;
// 1300 can be deleted, and 1400 follows it to take the highlight. They fill browse rows 7 to 11 in
// this order, and the tests count their Down keys by it.
std::vector<Account> chart() {
  Account chica = major("1100", "Caja chica");
  chica.subcuenta = "0001";
  Account bancos = major("1200", "Bancos");
  bancos.balances["CARENE"] = Decimal(150000, 2);
  return {major("1100", "Caja"), chica, bancos, major("1300", "Clientes"), major("1400", "Deudores")};
}

// The account numbers the browse rows show, top to bottom, blank rows left out.
std::vector<std::string> shown(const VtScreen& s) {
  std::vector<std::string> rows;
  for (int row = 7; row <= 23; ++row) {
    // Four segments of four digits and three dashes make 19 cells.
    const std::string number = s.text(row, 0, 19);
    if (number.substr(0, 4) != "    ") rows.push_back(number);
  }
  return rows;
}

class Deletion : public testing::OnEachStore {
 protected:
  void SetUp() override {
    OnEachStore::SetUp();
    // A skip in the base SetUp returns from that function only; without this check the program
    // would still be started.
    if (IsSkipped()) return;
    catalogue = std::make_unique<TempCatalogue>(chart(), GetParam());
    program = start(folder.path(), {"--database", catalogue->settings().database});
    ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write(" ");
    ASSERT_TRUE(program->wait_for_text(7, "1100-0000-0000-0000")) << program->screen().dump();
  }
  void down(int times) {
    // The keys are sent without waiting for the screen; the caller's next wait is what shows they
    // have been handled.
    for (int i = 0; i < times; ++i) program->press_key(VTERM_KEY_DOWN);
  }
  void del() { program->press_key(VTERM_KEY_DEL); }
  // Call it with no message or question open, so that Esc reaches the browse and ends the program.
  void leave() {
    program->write("\x1b");
    const auto status = program->wait_exit();
    ASSERT_TRUE(status) << program->screen().dump();
    EXPECT_EQ(*status, ExitStatus::exit_code(0));
  }

  // Members are destroyed in reverse order, so the program goes before the catalogue and the
  // folder it runs in.
  Folder folder;
  std::unique_ptr<TempCatalogue> catalogue;
  std::unique_ptr<PtyProgram> program;
};

TEST_P(Deletion, RefusesThenDeletesAndTheAccountLeavesTheBrowse) {
  del();
  ASSERT_TRUE(program->wait_for_text(11, "Cuenta de Mayor con Subcuentas")) << program->screen().dump();
  program->write("\r");
  // Wait for the message to go before sending more keys, or they could reach the message instead
  // of the browse.
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(11, 11, 6) != "Cuenta"; }));

  // From 1100 on row 7 to 1200 on row 9.
  down(2);
  del();
  ASSERT_TRUE(program->wait_for_text(11, "Cuenta con movimientos, no procede la baja")) << program->screen().dump();
  program->write("\r");

  down(1);
  del();
  ASSERT_TRUE(program->wait_for_text(16, "Cuenta :Clientes")) << program->screen().dump();
  EXPECT_EQ(program->screen().text(18, 12, 33), "¿ Desea darla de Baja ?  Sí   No ");
  program->write("s");
  ASSERT_TRUE(program->wait_for_text(5, "< Borrada >")) << program->screen().dump();
  EXPECT_EQ(program->screen().text(10, 0, 19), "1300-0000-0000-0000") << "current until the browse moves";

  down(1);
  // The leading blank makes this as wide as "< Borrada >", 11 cells, so no trace of the longer
  // text may remain.
  ASSERT_TRUE(program->wait_for_text(5, " < Activa >"));
  // With 1300 gone, 1400 moves up from row 11 to row 10, so the highlight stays on the same row.
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return lit_row(s) == 10; })) << program->screen().dump();
  const std::vector<std::string> after_down{"1100-0000-0000-0000", "1100-0001-0000-0000", "1200-0000-0000-0000",
                                            "1400-0000-0000-0000"};
  EXPECT_EQ(shown(program->screen()), after_down);

  program->press_key(VTERM_KEY_UP);
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return lit_row(s) == 9; })) << program->screen().dump();
  EXPECT_EQ(shown(program->screen()), after_down) << "no account twice";
  leave();
}

TEST_P(Deletion, AnAccountLockedByAnotherProcessIsLeftAlone) {
  // This runtime lives in the test process, so its lock is foreign to the program. It must stay in
  // scope while theirs is used.
  TestRuntime other;
  WorkArea& theirs = other.open(*catalogue);
  ASSERT_TRUE(theirs.DBSEEK("1300000000000000", false));
  ASSERT_TRUE(theirs.RLOCK());

  // Row 7 plus three is row 10, the locked 1300.
  down(3);
  del();
  ASSERT_TRUE(program->wait_for_text(16, "Cuenta :Clientes")) << program->screen().dump();
  program->write("S");
  ASSERT_TRUE(program->wait_for_text(11, "Cuenta en uso por otro usuario")) << program->screen().dump();
  program->write("\r");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(11, 11, 6) != "Cuenta"; }));
  EXPECT_EQ(program->screen().text(5, 63, 11), " < Activa >");
  // Released only after the refusal has been seen; earlier, the deletion could have gone through.
  theirs.DBUNLOCK();
  ASSERT_TRUE(theirs.DBSEEK("1300000000000000", false)) << "still not marked";
  leave();
}

INSTANTIATE_TEST_SUITE_P(Stores, Deletion, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::e2e
