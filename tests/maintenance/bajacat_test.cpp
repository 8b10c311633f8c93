// BAJACAT over a real catalogue: the refusals and the keys that dismiss them, the keys at the
// question, what is marked and what is put back, the order it found, and other users: a lock
// held elsewhere, a subaccount or a movement arriving between the question and " Sí ".
#include "maintenance/bajacat.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "catalog/catcue.h"
#include "platform/terminal/key_codes.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Account;
using testing::cells_text;
using testing::MainVariables;
using testing::Store;
using testing::TempCatalogue;
using testing::TestRuntime;

// Eleven characters, the width estado() reads back: " < Activa >" and "< Borrada >" are eleven
// too, so whichever text is there compares whole.
constexpr const char* kMarker = "<<marker>>>";  // where ESTADO writes; it stays when ESTADO is not called
constexpr std::uint8_t kColor7 = 0x4F;

// An account from "1100-0001-0000-0000", described as given.
Account account(const std::string& number, const std::string& description = "Cuenta", bool deleted = false) {
  // The offsets step over the dashes: "1100-0001-0000-0000" gives "1100", "0001", "0000" and
  // "0000". A number shorter than 15 characters makes the last substr throw std::out_of_range.
  Account a;
  a.cuenta = number.substr(0, 4);
  a.subcuenta = number.substr(5, 4);
  a.ssubcuenta = number.substr(10, 4);
  a.auxiliar = number.substr(15, 4);
  a.descripcio = description;
  a.deleted = deleted;
  return a;
}

// The 16-digit key for a seek in account number order: "1100-0001-0000-0000" becomes
// "1100000100000000".
std::string digits(const std::string& number) {
  return number.substr(0, 4) + number.substr(5, 4) + number.substr(10, 4) + number.substr(15, 4);
}

// A catalogue, the user who deletes and another user of the same catalogue.
class Deletion {
 public:
  // The default store is the embedded one, so only tests that pass a store run on the server as
  // well.
  explicit Deletion(const std::vector<Account>& accounts, Store store = Store::Embedded)
      : catalogue(accounts, store), area(runtime.open(catalogue)), other_area(other.open(catalogue)) {
    // A known state for expect_restored() to compare against. The second pair, "/W", is the
    // enhanced colour that the question test later finds as 0x70 on the selected answer.
    runtime.console.SETCOLOR("W+/B,/W");
    runtime.console.SETCURSOR(kCursorNormal);
    runtime.console.DEVPOS(5, 63);
    runtime.console.DEVOUT(kMarker);
  }

  // Puts the user on the account and runs BAJACAT as the browse does after taking Del.
  void run(const std::string& number, const std::vector<int>& keys) {
    // The seek needs number order, but BAJACAT must start in the order the test chose, so that
    // order is kept here and set again before the call. An ASSERT that fails in here leaves run()
    // only; the calling test goes on.
    const int browse_order = area.INDEXORD();
    area.ORDSETFOCUS(kOrderNumcuenta);
    ASSERT_TRUE(area.DBSEEK(digits(number), false)) << number;
    area.ORDSETFOCUS(browse_order);
    recno = area.RECNO();
    // Del is queued and taken before the dialog's keys are queued, so the first of those keys goes
    // to the first wait inside BAJACAT.
    runtime.terminal.key(key::kDel);
    ASSERT_EQ(runtime.keyboard.INKEY(), key::kDel);
    for (int code : keys) runtime.terminal.key(code);
    // The snapshots are taken after the seek and after Del, just before the call. Taken earlier
    // they would miss the move to the account; taken later they would include the dialog's own
    // drawing.
    before = runtime.console.frame();
    colour = runtime.console.SETCOLOR();
    order = area.INDEXORD();
    BAJACAT(runtime.rt);
    EXPECT_TRUE(runtime.terminal.script_done()) << "the dialog ended before its keys were used";
  }

  // Whether the other user still finds the account among the records not marked.
  bool visible(const std::string& number) { return other_area.DBSEEK(digits(number), false); }
  // What the terminal showed during the dialog's last wait.
  std::string shown(int row, int col, int length) const {
    // Read from the terminal and not from the console's frame: once BAJACAT returns, the frame has
    // the old screen back, and the box or warning is left only in what the terminal last showed.
    return cells_text(runtime.terminal.screen(), row, col, length);
  }
  // Read from the console's frame, which holds what stands after BAJACAT has returned, in columns
  // 63 to 73 of row 5.
  std::string estado() const { return cells_text(runtime.console.frame(), 5, 63, 11); }

  // The screen, colour, cursor, order and record found at entry, ESTADO's cells aside.
  void expect_restored() const {
    const Frame& now = runtime.console.frame();
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) {
        // These are the eleven cells of the marker, which a run that calls ESTADO rewrites. Each
        // test checks them through estado().
        if (row == 5 && col >= 63 && col <= 73) continue;
        // An ASSERT, so the first cell that differs ends the comparison instead of reporting a
        // failure for every cell of a box left on the screen.
        ASSERT_EQ(now.at(row, col), before.at(row, col)) << row << "," << col;
      }
    }
    EXPECT_EQ(runtime.console.SETCOLOR(), colour);
    EXPECT_EQ(runtime.console.SETCURSOR(), kCursorNormal);
    EXPECT_EQ(area.INDEXORD(), order);
    EXPECT_EQ(area.RECNO(), recno) << "the account is current again";
  }

  // Members are built in the order declared here, whatever the constructor's list says: catalogue
  // and runtime must come before area, which is opened from both, and other before other_area.
  // Destruction runs backwards, so the catalogue goes last, after both sessions that have it open.
  TempCatalogue catalogue;
  TestRuntime runtime;
  MainVariables shared{runtime};
  WorkArea& area;
  // A second session with its own order, record and locks. Its seeks stay in number order whatever
  // order area is in, and what it finds shows what has reached the store.
  TestRuntime other;
  WorkArea& other_area;
  Frame before;
  std::string colour;
  int order = 0;
  std::int64_t recno = 0;
};

// Several tests read these texts back with a fixed length: 30 for this one and kInUse, 42 for
// kMovements. A change of wording must change those lengths too.
constexpr const char* kMayor = "Cuenta de Mayor con Subcuentas";
constexpr const char* kSub = "Sub-cuenta con Sub-Subcuentas";
constexpr const char* kSubSub = "Sub-subcuenta con auxiliares";
constexpr const char* kMovements = "Cuenta con movimientos, no procede la baja";
constexpr const char* kInUse = "Cuenta en uso por otro usuario";

struct RefusalCase {
  const char* name;
  std::vector<Account> accounts;
  std::string target;
  std::string message;  // "" when the question is asked
};
// gtest finds this by argument lookup and prints the case's name in a failure; without it the
// struct would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, RefuseOrAskAsTheAccountStands) {
  const RefusalCase& c = GetParam();
  Deletion d(c.accounts);
  // A warning is closed with Enter; the question is left with Esc.
  d.run(c.target, {c.message.empty() ? key::kEsc : key::kEnter});
  // The two outcomes also leave by different ways: Esc at the question returns without calling
  // ESTADO, so the marker stays, while Enter on a warning goes through the end that writes the
  // account's state.
  if (c.message.empty()) {
    EXPECT_EQ(d.shown(16, 12, 8), "Cuenta :");
    EXPECT_EQ(d.estado(), kMarker);
  } else {
    EXPECT_EQ(d.shown(11, 11, static_cast<int>(c.message.size())), c.message);
    EXPECT_EQ(d.runtime.terminal.screen().at(11, 11).attr, kColor7);
    EXPECT_NE(d.shown(16, 12, 8), "Cuenta :") << "no question after a refusal";
    EXPECT_EQ(d.estado(), " < Activa >") << "the common end";
  }
  EXPECT_TRUE(d.visible(c.target)) << "nothing is marked";
  d.expect_restored();
}

// The amount is in hundredths: 1 is 0.01 and -250 is -2.50. The account is taken by value, so the
// caller's own is not changed.
Account with_balance(Account a, const char* field, std::int64_t cents) {
  a.balances[field] = Decimal(cents, 2);
  return a;
}

// The cases turn on the next unmarked account in number order. 1100-0001 after 1100-0000 is a
// subordinate; 1100-0002 after 1100-0001 is a sibling. With both subaccounts marked, the check
// must pass over the two of them to reach 1200. The last account has nothing after it. A balance
// of 0.01 or -2.50 refuses, so the test is for not zero, not for positive. Where both reasons
// hold, the subordinates' message is the one shown.
INSTANTIATE_TEST_SUITE_P(
    Accounts, Refusals,
    ::testing::Values(
        RefusalCase{"MajorWithSubaccount",
                    {account("1100-0000-0000-0000"), account("1100-0001-0000-0000"), account("1200-0000-0000-0000")},
                    "1100-0000-0000-0000",
                    kMayor},
        RefusalCase{"SubaccountWithChildren",
                    {account("1100-0000-0000-0000"), account("1100-0001-0000-0000"), account("1100-0001-0001-0000")},
                    "1100-0001-0000-0000",
                    kSub},
        RefusalCase{"SubSubaccountWithAuxiliaries",
                    {account("1100-0001-0001-0000"), account("1100-0001-0001-0001")},
                    "1100-0001-0001-0000",
                    kSubSub},
        RefusalCase{"AuxiliaryNeverForSubordinates",
                    {account("1100-0001-0001-0001"), account("1100-0001-0001-0002")},
                    "1100-0001-0001-0001",
                    ""},
        RefusalCase{"SubaccountFollowedByASibling",
                    {account("1100-0001-0000-0000"), account("1100-0002-0000-0000")},
                    "1100-0001-0000-0000",
                    ""},
        RefusalCase{"MajorWhoseOnlySubaccountsAreMarked",
                    {account("1100-0000-0000-0000"), account("1100-0001-0000-0000", "Borrada", true),
                     account("1100-0002-0000-0000", "Borrada", true), account("1200-0000-0000-0000")},
                    "1100-0000-0000-0000",
                    ""},
        RefusalCase{"TheLastAccount",
                    {account("1100-0000-0000-0000"), account("1200-0000-0000-0000")},
                    "1200-0000-0000-0000",
                    ""},
        RefusalCase{"OnlyFinajuNotZero",
                    {account("1100-0000-0000-0000"), with_balance(account("1200-0000-0000-0000"), "FINAJU", 1)},
                    "1200-0000-0000-0000",
                    kMovements},
        RefusalCase{"ANegativeMovement",
                    {with_balance(account("1100-0000-0000-0000"), "CARJUL", -250), account("1200-0000-0000-0000")},
                    "1100-0000-0000-0000",
                    kMovements},
        RefusalCase{"SubordinatesBeforeMovements",
                    {with_balance(account("1100-0000-0000-0000"), "INIENE", 100), account("1100-0001-0000-0000")},
                    "1100-0000-0000-0000",
                    kMayor}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each account has a part: 1100 is refused for its subaccount, 1200 for a balance of 0.05, and
// 1300, last in number order with no balance, can be deleted. So can 1100-0001, since 1200 follows
// it.
std::vector<Account> two_majors_and_a_sub() {
  return {account("1100-0000-0000-0000", "Caja"), account("1100-0001-0000-0000", "Caja chica"),
          with_balance(account("1200-0000-0000-0000", "Bancos"), "ABODIC", 5), account("1300-0000-0000-0000")};
}

struct WarningKey {
  const char* name;
  std::string target;
  int key;
  bool estado;  // the common end was taken
};
void PrintTo(const WarningKey& c, std::ostream* out) { *out << c.name; }

class WarningKeys : public ::testing::TestWithParam<WarningKey> {};

TEST_P(WarningKeys, EscOnASubordinateWarningLeavesAtOnce) {
  Deletion d(two_majors_and_a_sub());
  d.run(GetParam().target, {GetParam().key});
  EXPECT_EQ(d.estado(), GetParam().estado ? " < Activa >" : kMarker);
  EXPECT_TRUE(d.visible(GetParam().target));
  d.expect_restored();
}

// The same Esc has two results: on the subordinates' warning it skips ESTADO, on the movements'
// warning it does not. Handling Esc alike for both would fail one of these cases.
INSTANTIATE_TEST_SUITE_P(Keys, WarningKeys,
                         ::testing::Values(WarningKey{"SubordinatesEsc", "1100-0000-0000-0000", key::kEsc, false},
                                           WarningKey{"SubordinatesLetter", "1100-0000-0000-0000", 'x', true},
                                           WarningKey{"SubordinatesEnter", "1100-0000-0000-0000", key::kEnter, true},
                                           WarningKey{"MovementsEsc", "1200-0000-0000-0000", key::kEsc, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct QuestionKeys {
  const char* name;
  std::vector<int> keys;
  bool deleted;
  const char* estado;
};
void PrintTo(const QuestionKeys& c, std::ostream* out) { *out << c.name; }

class AtTheQuestion : public ::testing::TestWithParam<QuestionKeys> {};

TEST_P(AtTheQuestion, MarksOnlyOnSi) {
  const QuestionKeys& c = GetParam();
  Deletion d(two_majors_and_a_sub());
  d.run("1300-0000-0000-0000", c.keys);
  // The mark is checked from both sides: the other session no longer finds the account, and the
  // deleting session, still standing on it, sees it as deleted.
  EXPECT_EQ(d.visible("1300-0000-0000-0000"), !c.deleted);
  EXPECT_EQ(d.area.DELETED(), c.deleted) << "the account is current, marked or not";
  EXPECT_EQ(d.estado(), c.estado);
  d.expect_restored();
  EXPECT_TRUE(d.visible("1200-0000-0000-0000")) << "no other record changes";
}

// A letter answers at once, without Enter. Enter takes the highlighted answer, which is " Sí " at
// first, so Right must come before it to answer " No ".
INSTANTIATE_TEST_SUITE_P(Keys, AtTheQuestion,
                         ::testing::Values(QuestionKeys{"UpperS", {'S'}, true, "< Borrada >"},
                                           QuestionKeys{"LowerS", {'s'}, true, "< Borrada >"},
                                           QuestionKeys{"Enter", {key::kEnter}, true, "< Borrada >"},
                                           QuestionKeys{"PgDn", {key::kPgDn}, true, "< Borrada >"},
                                           QuestionKeys{"UpperN", {'N'}, false, " < Activa >"},
                                           QuestionKeys{"LowerN", {'n'}, false, " < Activa >"},
                                           QuestionKeys{"RightEnter", {key::kRight, key::kEnter}, false, " < Activa >"},
                                           QuestionKeys{"Esc", {key::kEsc}, false, kMarker}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BAJACAT, OnACatalogueOpenedReadOnlySaysSoAndMarksNothing) {
  Deletion d(two_majors_and_a_sub());
  // The catalogue opened again, read-only, in its area (Deletion's own handle on it goes).
  d.runtime.rt.tables.DBUSEAREA(false, "", "CATCUE", "CATCUE", true, /*read_only=*/true);
  // BAJACAT is called directly because run() and expect_restored() use area, which refers to the
  // handle just closed. visible() still works, as it goes through the other session.
  d.runtime.terminal.key(key::kEnter);
  BAJACAT(d.runtime.rt);
  EXPECT_TRUE(d.runtime.terminal.script_done());
  // Each screen cell holds one byte of the DOS code page, so á is \xA0 and ó is \xA2, and 25
  // counts cells. A hex escape takes in any hex digits after it, so a letter from a to f there
  // would need the literal split.
  EXPECT_EQ(d.shown(11, 11, 25), "Cat\xA0logo s\xA2lo de consulta");
  EXPECT_TRUE(d.visible("1300-0000-0000-0000"));
}

TEST(BAJACAT, AsksWithTheAccountsWholeDescriptionInABox) {
  Deletion d(two_majors_and_a_sub());
  d.run("1300-0000-0000-0000", {key::kEsc});
  const Frame& shown = d.runtime.terminal.screen();
  EXPECT_EQ(shown.at(15, 10).ch, 0xC9);
  EXPECT_EQ(shown.at(19, 51).ch, 0xBC);
  EXPECT_TRUE(testing::all_attr(shown, 17, 10, 42, kColor7));
  // The label fills columns 12 to 19 and the 30-character description columns 20 to 49. One blank
  // follows at 50 and the border stands at 51: 8 + 6 + 25 + 1 = 40 cells.
  EXPECT_EQ(d.shown(16, 12, 40), "Cuenta :Cuenta" + std::string(25, ' ') + "\xBA")
      << "the description at its full 30 characters, right against the colon";
  // The text starts at column 12, which puts " S\xA1 " in columns 36 to 39 and " No " in 41 to 44,
  // the two ranges whose colours are checked next.
  EXPECT_EQ(d.shown(18, 12, 33), "\xA8 Desea darla de Baja ?  S\xA1   No ");
  EXPECT_TRUE(testing::all_attr(shown, 18, 36, 4, 0x70)) << "\" S\xA1 \" in the enhanced colour in force";
  EXPECT_TRUE(testing::all_attr(shown, 18, 41, 4, kColor7));
  EXPECT_FALSE(d.runtime.terminal.cursor_visible());
}

// After a search by description the browse stands in NOMCTA order: the checks still go by
// account number, and the description order is back afterwards.
TEST(BAJACAT, ChecksInNumberOrderAndPutsTheOrderBack) {
  // In description order "Aaa" (1100) is followed by "Bbb" (1300), not by its subaccount.
  Deletion d({account("1100-0000-0000-0000", "Aaa"), account("1100-0001-0000-0000", "Zzz"),
              account("1300-0000-0000-0000", "Bbb")});
  d.area.ORDSETFOCUS(kOrderNomcta);
  d.run("1100-0000-0000-0000", {key::kEnter});
  EXPECT_EQ(d.shown(11, 11, 30), kMayor);
  EXPECT_EQ(d.area.INDEXORD(), kOrderNomcta);

  // The first run covers the way out by a refusal; this one covers the deletion, where the order
  // must come back after the record has been marked.
  d.run("1300-0000-0000-0000", {'S'});
  EXPECT_FALSE(d.visible("1300-0000-0000-0000"));
  EXPECT_EQ(d.area.INDEXORD(), kOrderNomcta);
  d.expect_restored();
}

// Other users, on each store.
class OtherUsers : public testing::OnEachStore {
 protected:
  void SetUp() override {
    OnEachStore::SetUp();
    // A skip inside the base SetUp returns from that function only. Without this check the fixture
    // would go on to open a catalogue on a store that is not there.
    if (IsSkipped()) return;
    d = std::make_unique<Deletion>(two_majors_and_a_sub(), GetParam());
  }
  // As " Sí " is typed, the other user changes account 1300 under its lock.
  void before_si(const std::function<void(WorkArea&)>& change) {
    // The hook runs as the key is taken: after the question has read the account and before
    // BAJACAT acts on the answer. change is captured by copy because the hook outlives this call.
    // The lock is released before the hook returns, so BAJACAT meets changed data and not a locked
    // account.
    d->runtime.hooked.on_key = [this, change](int key) {
      if (key != 'S') return;
      WorkArea& other = d->other_area;
      ASSERT_TRUE(other.DBSEEK(digits("1300-0000-0000-0000"), false));
      ASSERT_TRUE(other.RLOCK());
      change(other);
      other.DBUNLOCK();
    };
  }
  std::unique_ptr<Deletion> d;
};

TEST_P(OtherUsers, AnAccountLockedElsewhereIsNotMarkedAndTheSessionGoesOn) {
  ASSERT_TRUE(d->other_area.DBSEEK(digits("1300-0000-0000-0000"), false));
  ASSERT_TRUE(d->other_area.RLOCK());
  // The Enter closes the warning that follows 'S'. If the account were marked without a warning,
  // it would be left over and run() would fail on script_done().
  d->run("1300-0000-0000-0000", {'S', key::kEnter});
  EXPECT_EQ(d->shown(11, 11, 30), kInUse);
  EXPECT_EQ(d->runtime.terminal.screen().at(11, 11).attr, kColor7);
  EXPECT_EQ(d->estado(), " < Activa >");
  d->expect_restored();
  EXPECT_TRUE(d->visible("1300-0000-0000-0000"));

  // " No " takes no lock: with the other user still holding it nothing is said.
  d->run("1300-0000-0000-0000", {'N'});
  EXPECT_EQ(d->shown(18, 12, 1), "\xA8") << "the last wait was the question's, not a warning's";

  // The same session tries again once the lock is free, which shows that the failed attempt left
  // nothing behind that blocks a later deletion.
  d->other_area.DBUNLOCK();
  d->run("1300-0000-0000-0000", {'S'});
  EXPECT_EQ(d->estado(), "< Borrada >");
  EXPECT_FALSE(d->visible("1300-0000-0000-0000"));
}

TEST_P(OtherUsers, ASubaccountAddedBeforeSiStopsTheDeletion) {
  // 1300 was the last account, so the question found nothing after it. The new 1300-0001 now
  // follows it in number order, and only a check repeated after the answer can see it.
  d->runtime.hooked.on_key = [this](int key) {
    if (key == 'S') d->catalogue.add({account("1300-0001-0000-0000", "Nueva")});
  };
  d->run("1300-0000-0000-0000", {'S', key::kEnter});
  EXPECT_EQ(d->shown(11, 11, 30), kMayor);
  EXPECT_TRUE(d->visible("1300-0000-0000-0000"));
  EXPECT_EQ(d->estado(), " < Activa >");
  d->expect_restored();
}

TEST_P(OtherUsers, AMovementWrittenBeforeSiStopsTheDeletion) {
  // 12.50 on an account whose balances were zero when the question was asked.
  before_si([](WorkArea& other) { other.FIELDPUT("CARMAR", Decimal(1250, 2)); });
  d->run("1300-0000-0000-0000", {'S', key::kEnter});
  EXPECT_EQ(d->shown(11, 11, 42), kMovements);
  EXPECT_TRUE(d->visible("1300-0000-0000-0000"));
}

TEST_P(OtherUsers, AnAccountMarkedElsewhereMeanwhileStaysMarkedAndCurrent) {
  before_si([](WorkArea& other) { other.DBDELETE(); });
  d->run("1300-0000-0000-0000", {'S', key::kEnter});
  EXPECT_EQ(d->shown(11, 11, 31), "Cuenta borrada por otro usuario");
  // ESTADO shows how the account stands, not what this session did: it is marked, though by the
  // other user.
  EXPECT_EQ(d->estado(), "< Borrada >");
  EXPECT_FALSE(d->visible("1300-0000-0000-0000"));
  d->expect_restored();
}

// The lock taken for " Sí " is given up on every way out of it: the other user can lock the
// account after the deletion, and after a refusal made under the lock.
TEST_P(OtherUsers, TheLockIsGivenUpAfterTheDeletionAndAfterARefusalUnderIt) {
  d->run("1300-0000-0000-0000", {'S'});
  ASSERT_FALSE(d->visible("1300-0000-0000-0000")) << "not deleted";
  // By record number, because a seek no longer finds a marked account.
  d->other_area.DBGOTO(d->recno);
  EXPECT_TRUE(d->other_area.RLOCK()) << "the deleting session still holds the deleted account";
  d->other_area.DBUNLOCK();

  // A movement posted on "Caja chica" as " Sí " is typed: refused under the lock.
  d->runtime.hooked.on_key = [this](int key) {
    if (key != 'S') return;
    ASSERT_TRUE(d->other_area.DBSEEK(digits("1100-0001-0000-0000"), false));
    ASSERT_TRUE(d->other_area.RLOCK());
    d->other_area.FIELDPUT("CARMAR", Decimal(1250, 2));
    d->other_area.DBUNLOCK();
  };
  // 1300 is already deleted, so the second half needs another account that gets as far as the
  // question.
  d->run("1100-0001-0000-0000", {'S', key::kEnter});
  // An ASSERT, because the lock check below means something only if the refusal really was made
  // after " Sí ".
  ASSERT_EQ(d->shown(11, 11, 42), kMovements);
  ASSERT_TRUE(d->other_area.DBSEEK(digits("1100-0001-0000-0000"), false));
  EXPECT_TRUE(d->other_area.RLOCK()) << "the session still holds the account it refused to delete";
  d->other_area.DBUNLOCK();
}

INSTANTIATE_TEST_SUITE_P(Stores, OtherUsers, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
