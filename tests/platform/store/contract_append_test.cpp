// Adding a record, on every backend: the new record current and found in both orders, seen
// by another user; a number a visible record holds refused (a deleted one does not count),
// by the store and, against other programs, by the unique index; a table that already breaks
// the rule opened and kept as it is; and eight processes adding one number at once, of
// which exactly one gets it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"

namespace catalogo::contract {
namespace {

class Append : public StoreContract {
 protected:
  std::vector<Account> accounts() const override {
    return {{"1000000000000000", "Activo"}, {"1100000000000000", "Caja", true}, {"2000000000000000", "Pasivo"}};
  }

  std::vector<std::string> visible(const std::string& number) {
    return backend_->sql("SELECT recno FROM catcue WHERE deleted = (1 = 0) AND cuenta = $1", {number});
  }
};

TEST_P(Append, TheNewRecordIsCurrentInItsOrderAndSeenByAnotherUser) {
  WorkArea& ana = open_user();
  ana.ORDSETFOCUS("NOMCTA");
  ASSERT_EQ(ana.append(account_values("1500000000000000", "Bancos")), WorkArea::Appended::Added);
  EXPECT_EQ(number(ana), "1500000000000000");
  EXPECT_EQ(ana.RECNO(), 4);
  EXPECT_EQ(ana.RECCOUNT(), 4);
  // Its key in the description order is there: the next record is the one after "Bancos".
  ana.DBSKIP(1);
  EXPECT_EQ(number(ana), "2000000000000000");
  WorkArea& beto = open_user();
  beto.ORDSETFOCUS("NUMCUENTA");
  EXPECT_TRUE(beto.DBSEEK("1500000000000000", false));
  EXPECT_EQ(beto.field_text("DESCRIPCIO").substr(0, 6), "Bancos");
}

TEST_P(Append, ANumberAVisibleRecordHoldsIsRefusedAndADeletedOneDoesNotCount) {
  WorkArea& ana = open_user();
  ana.DBGOTO(3);
  EXPECT_EQ(ana.append(account_values("1000000000000000", "Otra")), WorkArea::Appended::KeyHeld);
  EXPECT_EQ(ana.RECNO(), 3);  // left where it was
  EXPECT_EQ(ana.RECCOUNT(), 3);
  EXPECT_EQ(ana.append(account_values("1100000000000000", "Caja nueva")), WorkArea::Appended::Added);
  EXPECT_EQ(ana.RECNO(), 4);
}

TEST_P(Append, AnotherProgramCannotMakeAVisibleNumberTwice) {
  const std::string insert =
      "INSERT INTO catcue (cuenta, subcuenta, ssubcuenta, auxiliar, descripcio) VALUES ($1, '0000', '0000', '0000', "
      "'Otra')";
  EXPECT_THROW(backend_->sql(insert, {"1000"}), std::exception);
  // The deleted 1100 may get a visible twin, but not be undeleted beside it.
  backend_->sql(insert, {"1100"});
  EXPECT_THROW(backend_->sql("UPDATE catcue SET deleted = (1 = 0) WHERE recno = 2"), std::exception);
  EXPECT_EQ(visible("1100").size(), 1U);
}

TEST_P(Append, ATableThatBreaksTheRuleOpensAndKeepsRefusingTheNumber) {
  backend_->sql("DROP INDEX catcue_unique_numcuenta");
  backend_->sql("UPDATE catcue SET deleted = (1 = 0) WHERE recno = 2");
  backend_->sql(
      "INSERT INTO catcue (cuenta, subcuenta, ssubcuenta, auxiliar, descripcio) VALUES ('1100', '0000', '0000', "
      "'0000', 'Caja otra vez')");
  // init over it: made again as far as it goes, the unique index left out.
  open_connection(settings_, false)->create_table(catcue_table());
  EXPECT_TRUE(backend_->sql("SELECT 1 FROM catcue WHERE recno = 4").size() == 1);
  WorkArea& ana = open_user();
  EXPECT_EQ(ana.append(account_values("1100000000000000", "Tercera")), WorkArea::Appended::KeyHeld);
  EXPECT_EQ(visible("1100").size(), 2U);
}

TEST_P(Append, OfEightProcessesAddingOneNumberAtOnceExactlyOneGetsIt) {
  constexpr int kProcesses = 8;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(gate[1]);
      int code = 3;
      try {
        RethrowErrorHandler errors;
        Workspace workspace(errors, open_connection);
        workspace.register_table(catcue_table());
        workspace.settings().hide_deleted = true;
        if (workspace.connect(settings_)) {
          workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
          char go = 0;
          // Every process waits at the gate, connected, until the test opens it for all.
          if (::read(gate[0], &go, 1) == 0) {
            code = workspace.area("CATCUE").append(
                       account_values("3000000000000000", "Capital " + std::to_string(i))) == WorkArea::Appended::Added
                       ? 0
                       : 1;
          }
        }
      } catch (...) {
        code = 4;
      }
      ::_exit(code);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  int added = 0;
  int refused = 0;
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    added += WEXITSTATUS(status) == 0;
    refused += WEXITSTATUS(status) == 1;
  }
  EXPECT_EQ(added, 1);
  EXPECT_EQ(refused, kProcesses - 1);
  EXPECT_EQ(visible("3000").size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Stores, Append, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
