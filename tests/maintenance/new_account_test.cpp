// The new account's rules on each store: every refusal with its message and nothing stored,
// the area left where it was; the grouping code taken from the nearest upper account that has
// one; a major account with its classification; a number only a deleted account holds; and
// the undelete, with and without a visible account of that number, and with the lock held by
// another user.
#include "catalog/new_account.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/catalogue_fixture.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Account;
using testing::OnEachStore;
using testing::TempCatalogue;
using testing::TestRuntime;

// Cuts a number written as 1101-0001-0000-0000 at the fixed offsets 0, 5, 10 and 15, stepping over
// the hyphens, so that example gives "1101", "0001", "0000" and "0000". A number without its
// hyphens would be cut wrongly, and one shorter than 15 characters makes substr throw.
Account account(const std::string& number, const std::string& description, bool deleted = false) {
  Account a;
  a.cuenta = number.substr(0, 4);
  a.subcuenta = number.substr(5, 4);
  a.ssubcuenta = number.substr(10, 4);
  a.auxiliar = number.substr(15, 4);
  a.descripcio = description;
  a.deleted = deleted;
  // A subaccount segment of 0000 marks a major account, and in the fixture just these rows carry a
  // classification; subaccounts keep theirs empty.
  if (a.subcuenta == "0000") {
    a.tipo = "Activo";
    a.subtipo = "Circulante";
    a.naturaleza = "Deudora";
  }
  return a;
}

// Uses the same offsets as account(), so one literal can both build a row and name the account to
// add or undelete.
std::array<std::string, 4> segments(const std::string& number) {
  return {number.substr(0, 4), number.substr(5, 4), number.substr(10, 4), number.substr(15, 4)};
}

// For a text of blanks find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is
// the empty string.
std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// 1101 Caja (code 101), 1101-0001 Caja general (101.01), 1102 Bancos (no code), 1103 deleted.
class NewAccountTest : public OnEachStore {
 protected:
  void SetUp() override {
    OnEachStore::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so without this check the
    // rest would still run for a skipped store.
    if (IsSkipped()) return;
    catalogue_ = std::make_unique<TempCatalogue>(
        std::vector<Account>{account("1101-0000-0000-0000", "Caja"), account("1101-0001-0000-0000", "Caja general"),
                             account("1102-0000-0000-0000", "Bancos"),
                             account("1103-0000-0000-0000", "Borrada", /*deleted=*/true)},
        GetParam());
    area_ = &runtime_.open(*catalogue_);
    // Record numbers follow the order of the vector above: 1 is Caja and 2 is Caja general. Their
    // codes are written here through the area, because account() fills in none.
    for (auto [recno, code] : {std::pair{1, "101"}, std::pair{2, "101.01"}}) {
      area_->DBGOTO(recno);
      // The record is locked around the write and released before the next DBGOTO, so no lock is
      // left over for the tests.
      ASSERT_TRUE(area_->RLOCK());
      area_->FIELDPUT("CODAGRUP", std::string(code));
      area_->DBUNLOCK();
    }
    // Bancos is the starting record, and the refusal test expects to find the area still here.
    area_->DBGOTO(3);
  }

  // Leaves the classification and the grouping code unset. Given a number ending in
  // 0000-0000-0000, it therefore serves as the major account that lacks its classification.
  NewAccount subaccount(const std::string& number, const std::string& description = "Nueva") {
    NewAccount a;
    a.segments = segments(number);
    a.description = description;
    return a;
  }

  NewAccount major(const std::string& number) {
    NewAccount a = subaccount(number);
    a.tipo = "Pasivo";
    a.subtipo = "Circulante";
    a.naturaleza = "Acreedora";
    return a;
  }

  // Reads the record the area stands on. Called straight after an add, it also shows that the area
  // was left on the new account.
  std::string field(const std::string& name) const { return trimmed(area_->field_text(name)); }

  TestRuntime runtime_;
  std::unique_ptr<TempCatalogue> catalogue_;
  // Set in SetUp from the reference runtime_ returns; the fixture does not own it.
  WorkArea* area_ = nullptr;
};

TEST_P(NewAccountTest, EachRefusalHasItsMessageAndStoresNothing) {
  struct Case {
    const char* name;
    NewAccount account;
    std::string_view message;
  };
  // 1101-0002 is free and its major account exists, so the classification is the one thing left to
  // refuse. Setting tipo alone is enough.
  NewAccount classified_subaccount = subaccount("1101-0002-0000-0000");
  classified_subaccount.tipo = "Activo";
  // The same free number again, this time with nothing wrong but the code.
  NewAccount unknown_code = subaccount("1101-0002-0000-0000");
  unknown_code.codagrup = "999.99";
  NewAccount unclassified_major = subaccount("1104-0000-0000-0000");
  const std::vector<Case> cases = {
      {"held by a visible account", subaccount("1101-0001-0000-0000"), kAccountExists},
      {"no major account", subaccount("9999-0001-0000-0000"), kNoMajorAccount},
      {"major account deleted", subaccount("1103-0001-0000-0000"), kNoMajorAccount},
      {"no subaccount", subaccount("1101-0002-0001-0000"), kNoSubaccount},
      {"no sub-subaccount", subaccount("1101-0001-0001-0001"), kNoSubSubaccount},
      {"segment after 0000", subaccount("1101-0000-0001-0000"), kLevelAfterUnused},
      {"blank description", subaccount("1101-0002-0000-0000", "   "), kBlankDescription},
      {"major account 0000", subaccount("0000-0001-0000-0000"), kBadNumber},
      {"not digits", subaccount("11a1-0001-0000-0000"), kBadNumber},
      {"major account unclassified", unclassified_major, kBadClassification},
      {"subaccount classified", classified_subaccount, kBadClassification},
      {"not a grouping code", unknown_code, kBadGroupingCode},
  };
  // The cases share one area and none may store anything, so a record added by mistake would also
  // upset the counts of the cases after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AddOutcome outcome = add_account(*area_, c.account);
    EXPECT_FALSE(outcome.added);
    EXPECT_EQ(outcome.refusal, c.message);
    // The count includes the deleted 1103, so the four records are those written by SetUp.
    EXPECT_EQ(area_->RECCOUNT(), 4);
    EXPECT_EQ(area_->RECNO(), 3);
    EXPECT_EQ(area_->INDEXORD(), kOrderNumcuenta);
  }
}

TEST_P(NewAccountTest, ANewAccountTakesTheNearestUpperGroupingCode) {
  struct Case {
    const char* number;
    const char* code;
  };
  // The order matters: the second case stores 1101-0001-0001-0000, which the third needs as its
  // sub-subaccount. The first inherits 101 from 1101, the second the nearer 101.01 from 1101-0001,
  // and the last gets nothing because 1102 has no code.
  for (const auto& c : std::vector<Case>{{"1101-0002-0000-0000", "101"},
                                         {"1101-0001-0001-0000", "101.01"},
                                         {"1101-0001-0001-0001", "101.01"},
                                         {"1102-0001-0000-0000", ""}}) {
    SCOPED_TRACE(c.number);
    ASSERT_TRUE(add_account(*area_, subaccount(c.number)).added);
    EXPECT_EQ(field("CUENTA") + "-" + field("SUBCUENTA") + "-" + field("SSUBCUENTA") + "-" + field("AUXILIAR"),
              c.number);
    EXPECT_EQ(field("CODAGRUP"), c.code);
  }
  // 1102 has no code to hand down, so the 102.01 read back can have come from the request alone.
  NewAccount given = subaccount("1102-0002-0000-0000");
  given.codagrup = "102.01";
  ASSERT_TRUE(add_account(*area_, given).added);
  EXPECT_EQ(field("CODAGRUP"), "102.01");
}

TEST_P(NewAccountTest, AMajorAccountKeepsItsClassificationAndADeletedNumberIsFree) {
  NewAccount proveedores = major("2101-0000-0000-0000");
  proveedores.infla = "S";
  proveedores.calcul = kCalculDaily;
  ASSERT_TRUE(add_account(*area_, proveedores).added);
  EXPECT_EQ(field("TIPO") + "/" + field("SUBTIPO") + "/" + field("NATURALEZA"), "Pasivo/Circulante/Acreedora");
  EXPECT_EQ(field("INFLA"), "S");
  EXPECT_EQ(area_->field_number("CALCUL"), Decimal(kCalculDaily, 0));
  // The new account follows the four records of the fixture.
  EXPECT_EQ(area_->RECNO(), 5);
  ASSERT_TRUE(add_account(*area_, major("1103-0000-0000-0000")).added);
  // Reusing the number of deleted record 4 appends a sixth record; the old one is neither
  // overwritten nor brought back.
  EXPECT_EQ(area_->RECCOUNT(), 6);
}

TEST_P(NewAccountTest, UndeleteTakesTheMarkOffUnlessTheNumberIsHeldOrLocked) {
  // Deleted records are shown from here on, so the test can stand on record 4 and look at its
  // mark.
  runtime_.tables.settings().hide_deleted = false;
  EXPECT_EQ(undelete_account(*area_, segments("1102-0000-0000-0000")).refusal, kNotDeleted);
  EXPECT_EQ(undelete_account(*area_, segments("1105-0000-0000-0000")).refusal, kNoDeletedAccount);
  {
    // A second runtime on the same catalogue plays the other user. Its lock on record 4 must end
    // with this block, since the undelete after it has to succeed.
    TestRuntime other;
    WorkArea& holder = other.open(*catalogue_);
    holder.DBGOTO(4);
    ASSERT_TRUE(holder.RLOCK());
    EXPECT_EQ(undelete_account(*area_, segments("1103-0000-0000-0000")).refusal, kAccountLocked);
  }
  ASSERT_TRUE(undelete_account(*area_, segments("1103-0000-0000-0000")).added);
  area_->DBGOTO(4);
  EXPECT_FALSE(area_->DELETED());
  // Deleted again and its number given to a new account: the old one stays deleted.
  ASSERT_TRUE(area_->RLOCK());
  area_->DBDELETE();
  area_->DBUNLOCK();
  // Hidden for the add, so that 1103 is free, then shown again for the undelete. By then two
  // records bear the number, deleted record 4 and the new record 5, and the visible one decides
  // the refusal.
  runtime_.tables.settings().hide_deleted = true;
  ASSERT_TRUE(add_account(*area_, major("1103-0000-0000-0000")).added);
  runtime_.tables.settings().hide_deleted = false;
  EXPECT_EQ(undelete_account(*area_, segments("1103-0000-0000-0000")).refusal, kNotDeleted);
}

// Runs every test above once for each store; GetParam() in SetUp hands the store to the catalogue.
INSTANTIATE_TEST_SUITE_P(Stores, NewAccountTest, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
