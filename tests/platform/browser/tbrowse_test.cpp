// The table browser over a real catalogue: layout, colours, held rows and every movement's
// placement rule at the edges (on the embedded store); on each store, what every key reads:
// another user's change shown by the key that reads its row and by no earlier one, and at
// most a statement or two per key, reading the window its movement asks for.
#include "platform/browser/tbrowse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/store/connect/open_connection.h"
#include "platform/store/store_wrappers.h"
#include "support/catalogue_fixture.h"
#include "support/frame_text.h"
#include "support/latency_proxy.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Account;
using testing::numbered_majors;
using testing::TempCatalogue;
using testing::TestRuntime;

constexpr int kTop = 7;
constexpr int kBottom = 23;
constexpr int kRows = kBottom - kTop + 1;
constexpr const char* kColors = "W+/B,/W,B,W+/R,W/B";  // entries 1 0x1F, 2 0x70, 5 0x17

// A browser like the catalogue's: the account number and the description, the major
// accounts in entries 1/2, the others in 5/2.
struct BrowserFixture {
  explicit BrowserFixture(const std::vector<Account>& accounts, testing::Store store = testing::Store::Embedded,
                          Connector connector = open_connection)
      : catalogue(accounts, store), runtime(false, std::move(connector)), area(runtime.open(catalogue)) {
    area.DBGOTOP();
    browser = std::make_unique<TBrowse>(runtime.console, area, kTop, 0, kBottom, 79);
    browser->COLORSPEC = kColors;
    TBColumn number("", [this] { return area.field_text("CUENTA"); });
    number.COLORBLOCK = [this] { return area.field_text("SUBCUENTA") == "0000" ? ColorPair{1, 2} : ColorPair{5, 2}; };
    browser->ADDCOLUMN(number);
    TBColumn name("", [this] { return area.field_text("DESCRIPCIO"); });
    name.COLSEP = "\xB3";
    name.COLORBLOCK = number.COLORBLOCK;
    browser->ADDCOLUMN(name);
    browser->FORCESTABLE();
  }

  const Frame& screen() const { return runtime.console.frame(); }
  std::string text(int row, int col, int length) const { return testing::cells_text(screen(), row, col, length); }
  // The account number shown on each browse row ("" for a blank row).
  std::vector<std::string> shown() const {
    std::vector<std::string> rows;
    for (int row = kTop; row <= kBottom; ++row) {
      const std::string number = text(row, kNumberX, 4);
      rows.push_back(number == "    " ? "" : number);
    }
    return rows;
  }
  // Screen rows whose account number is in the highlighted colour.
  std::vector<int> lit_rows() const {
    std::vector<int> rows;
    for (int row = kTop; row <= kBottom; ++row) {
      if (screen().at(row, kNumberX).attr == 0x70) rows.push_back(row);
    }
    return rows;
  }
  // One key of the browse loop: the row left read again, the movement, the next pass.
  void press(const std::function<void(TBrowse&)>& move) {
    browser->REFRESHCURRENT();
    move(*browser);
    browser->FORCESTABLE();
  }

  // 4 + 1 + 30 columns: 45 free, 22 before the first column and 23 after the last.
  static constexpr int kNumberX = 22;

  TempCatalogue catalogue;
  TestRuntime runtime;
  WorkArea& area;
  std::unique_ptr<TBrowse> browser;
};

TEST(TBrowseLayout, CentresNarrowColumnsAndColoursEachPart) {
  std::vector<Account> accounts = numbered_majors(2);
  Account sub;
  sub.cuenta = "1002";
  sub.subcuenta = "0001";
  sub.descripcio = "Subcuenta";
  accounts.push_back(sub);
  BrowserFixture f(accounts);

  EXPECT_EQ(f.text(kTop, 0, 22), std::string(22, ' '));
  EXPECT_EQ(f.text(kTop, 22, 35),
            "1001\xB3"
            "Cuenta 1" +
                std::string(22, ' '));
  EXPECT_EQ(f.text(kTop, 57, 23), std::string(23, ' '));
  // Margins and separators in entry 1 on every row, blank rows included.
  for (int row : {kTop, kTop + 2, kTop + 5, kBottom}) {
    EXPECT_EQ(f.screen().at(row, 0).attr, 0x1F) << row;
    EXPECT_EQ(f.screen().at(row, 26).attr, 0x1F) << row;
    EXPECT_EQ(f.screen().at(row, 26).ch, 0xB3) << row;
    EXPECT_EQ(f.screen().at(row, 79).attr, 0x1F) << row;
  }
  // Highlight only on the current cell; a subaccount in entry 5.
  EXPECT_EQ(f.screen().at(kTop, 22).attr, 0x70);
  EXPECT_EQ(f.screen().at(kTop, 27).attr, 0x1F);
  EXPECT_EQ(f.screen().at(kTop + 2, 22).attr, 0x17);
  EXPECT_EQ(f.screen().at(kTop + 2, 27).attr, 0x17);
  EXPECT_EQ(f.text(kTop + 5, 22, 35), "    \xB3" + std::string(30, ' '));
}

TEST(TBrowseLayout, AColourPairNamingNoEntryFallsBackToOneAndTwo) {
  BrowserFixture f(numbered_majors(3));
  TBColumn column = f.browser->GETCOLUMN(2);
  column.COLORBLOCK = [] { return ColorPair{6, 9}; };
  f.browser->SETCOLUMN(2, column);
  f.browser->FORCESTABLE();
  EXPECT_EQ(f.screen().at(kTop + 1, 27).attr, 0x1F);
}

TEST(TBrowseLayout, AColumnThatNoLongerFitsIsNotShownNorThoseAfterIt) {
  BrowserFixture f(numbered_majors(1));
  TBColumn wide("", [] { return std::string(50, 'x'); });
  wide.COLSEP = "|";
  f.browser->ADDCOLUMN(wide);  // 35 + 51 > 80
  TBColumn small("", [] { return std::string("ok"); });
  f.browser->ADDCOLUMN(small);
  f.browser->FORCESTABLE();
  EXPECT_EQ(f.text(kTop, 22, 35),
            "1001\xB3"
            "Cuenta 1" +
                std::string(22, ' '));
  EXPECT_EQ(f.text(kTop, 57, 23), std::string(23, ' '));
}

TEST(TBrowseLayout, FirstDisplayShowsTheFirstAccountsFromTheTopRow) {
  BrowserFixture f(numbered_majors(20));
  std::vector<std::string> expected;
  for (int i = 1; i <= kRows; ++i) expected.push_back(std::to_string(1000 + i));
  EXPECT_EQ(f.shown(), expected);
  EXPECT_EQ(f.lit_rows(), std::vector<int>{kTop});
  EXPECT_EQ(f.area.field_text("CUENTA"), "1001");
}

// The movement a letter of a key sequence stands for: u d U (PgUp) D (PgDn) t (Ctrl+PgUp)
// b (Ctrl+PgDn).
std::function<void(TBrowse&)> move_of(char key) {
  static const std::map<char, std::function<void(TBrowse&)>> moves{
      {'u', [](TBrowse& b) { b.UP(); }},     {'d', [](TBrowse& b) { b.DOWN(); }},
      {'U', [](TBrowse& b) { b.PAGEUP(); }}, {'D', [](TBrowse& b) { b.PAGEDOWN(); }},
      {'t', [](TBrowse& b) { b.GOTOP(); }},  {'b', [](TBrowse& b) { b.GOBOTTOM(); }},
  };
  return moves.at(key);
}

// A sequence of keys from the first page, and where it leaves the browse.
struct MoveCase {
  const char* name;
  int accounts;
  std::string keys;  // letters of move_of
  std::string top;   // account on the top row
  int row;           // the highlight's browse row, 1 …
  bool hit_top = false;
  bool hit_bottom = false;
};
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class TBrowseMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TBrowseMoves, PlaceTheHighlightByTheirRules) {
  const MoveCase& c = GetParam();
  BrowserFixture f(numbered_majors(c.accounts));
  for (char key : c.keys) f.press(move_of(key));

  const auto shown = f.shown();
  EXPECT_EQ(shown.front(), c.top);
  EXPECT_EQ(f.browser->ROWPOS(), c.row);
  EXPECT_EQ(f.lit_rows(), std::vector<int>{kTop + c.row - 1});
  // The rows run on from the top one, and the table stands on the highlighted record.
  const int first = std::stoi(c.top);
  for (int i = 0; i < kRows; ++i) {
    const int number = first + i;
    EXPECT_EQ(shown[i], number <= 1000 + c.accounts ? std::to_string(number) : "") << "row " << i + 1;
  }
  EXPECT_EQ(f.area.field_text("CUENTA"), shown[c.row - 1]);
  EXPECT_EQ(f.browser->HITTOP, c.hit_top);
  EXPECT_EQ(f.browser->HITBOTTOM, c.hit_bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Placement, TBrowseMoves,
    ::testing::Values(MoveCase{"DownMovesTheHighlight", 40, "ddd", "1001", 4},
                      MoveCase{"DownOnTheBottomRowScrolls", 40, std::string(17, 'd'), "1002", 17},
                      MoveCase{"UpOnTheTopRowScrollsBack", 40, std::string(17, 'd') + std::string(17, 'u'), "1001", 1},
                      MoveCase{"UpOnTheFirstHitsTop", 40, "u", "1001", 1, true, false},
                      MoveCase{"DownOnTheLastHitsBottom", 5, "ddddd", "1001", 5, false, true},
                      MoveCase{"PgUpOnTheFirstPageGoesToTheFirst", 40, std::string(11, 'd') + "U", "1001", 1},
                      MoveCase{"PgUpOnTheFirstHitsTop", 40, "U", "1001", 1, true, false},
                      MoveCase{"PgDnKeepsTheRowSeventeenLater", 40, "D", "1018", 1},
                      MoveCase{"PgDnWithLessThanAPageLeft", 40, "DddddD", "1024", 5},
                      MoveCase{"PgDnWithTheLastOnScreenGoesToTheLast", 40, "DddddDD", "1024", 17},
                      MoveCase{"PgDnOnTheLastHitsBottom", 40, "bD", "1024", 17, false, true},
                      MoveCase{"PgDnWithFewerThanAPage", 5, "dD", "1001", 5},
                      MoveCase{"PgUpKeepsTheRowSeventeenEarlier", 40, "DddddDU", "1007", 5},
                      MoveCase{"CtrlPgDnShowsTheLastOnTheBottomRow", 40, "b", "1024", 17},
                      MoveCase{"CtrlPgDnWithFewAccounts", 5, "b", "1001", 5},
                      MoveCase{"CtrlPgUpFromAnywhere", 40, "DDddt", "1001", 1},
                      MoveCase{"CtrlPgUpOnTheFirstDoesNotHit", 40, "t", "1001", 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TBrowseMoves, PgUpWithTheFirstRecordAboveTheScreenShowsTheFirstPage) {
  BrowserFixture f(numbered_majors(40));
  // Scroll so that 1005 heads the page, highlight on row 3 (1007).
  for (int i = 0; i < 20; ++i) f.press([](TBrowse& b) { b.DOWN(); });
  for (int i = 0; i < 14; ++i) f.press([](TBrowse& b) { b.UP(); });
  ASSERT_EQ(f.shown().front(), "1005");
  ASSERT_EQ(f.browser->ROWPOS(), 3);
  f.press([](TBrowse& b) { b.PAGEUP(); });
  EXPECT_EQ(f.shown().front(), "1001");
  EXPECT_EQ(f.browser->ROWPOS(), 3);
  EXPECT_EQ(f.area.field_text("CUENTA"), "1003");
  EXPECT_FALSE(f.browser->HITTOP);
}

TEST(TBrowseHeldRows, MarkedRecordsArePassedOver) {
  std::vector<Account> accounts = numbered_majors(6);
  accounts[1].deleted = true;
  accounts[4].deleted = true;
  BrowserFixture f(accounts);
  const auto shown = f.shown();
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 5),
            (std::vector<std::string>{"1001", "1003", "1004", "1006", ""}));
  f.press([](TBrowse& b) { b.GOBOTTOM(); });
  EXPECT_EQ(f.browser->ROWPOS(), 4);
  EXPECT_EQ(f.area.field_text("CUENTA"), "1006");
}

// Another user's change shows only once its row is read again.
TEST(TBrowseHeldRows, RowsShowWhatWasReadUntilReadAgain) {
  BrowserFixture f(numbered_majors(30));
  TestRuntime other;
  WorkArea& theirs = other.open(f.catalogue);
  auto rename = [&](const char* number, const char* name) {
    ASSERT_TRUE(theirs.DBSEEK(number, false));
    ASSERT_TRUE(theirs.RLOCK());
    theirs.FIELDPUT("DESCRIPCIO", std::string(name));
    theirs.DBUNLOCK();
  };
  rename("1001", "Nueva 1");
  rename("1002", "Nueva 2");

  f.browser->FORCESTABLE();  // nothing pending: nothing read
  EXPECT_EQ(f.text(kTop, 27, 8), "Cuenta 1");
  f.press([](TBrowse& b) { b.DOWN(); });  // the row left is read again, the row reached too
  EXPECT_EQ(f.text(kTop, 27, 7), "Nueva 1");
  EXPECT_EQ(f.text(kTop + 1, 27, 7), "Nueva 2");

  for (int i = 0; i < 15; ++i) f.press([](TBrowse& b) { b.DOWN(); });
  rename("1005", "Nueva 5");
  f.press([](TBrowse& b) { b.DOWN(); });  // a scroll reads only the row that comes into view
  EXPECT_EQ(f.shown().front(), "1002");
  EXPECT_EQ(f.text(kTop + 3, 27, 8), "Cuenta 5");
  f.browser->REFRESHALL();
  f.browser->FORCESTABLE();
  EXPECT_EQ(f.text(kTop + 3, 27, 7), "Nueva 5");
}

// After the program moves the table, REFRESHALL keeps the highlight's row when enough
// records precede the new current one, and moves it up otherwise. A soft seek past every key
// leaves the table at end of file: the last page then shows, the last record current.
TEST(TBrowseHeldRows, RefreshAllPlacesTheRecordTheTableStandsOn) {
  struct Case {
    int accounts;
    const char* seek;
    std::string top;
    int row;
    std::string current;
  };
  for (const Case& c :
       {Case{40, "1030", "1021", 10, "1030"}, Case{40, "1003", "1001", 3, "1003"}, Case{40, "1001", "1001", 1, "1001"},
        Case{40, "9", "1024", 17, "1040"}, Case{5, "9", "1001", 5, "1005"}}) {
    BrowserFixture f(numbered_majors(c.accounts));
    for (int i = 0; i < 9; ++i) f.press([](TBrowse& b) { b.DOWN(); });
    f.area.DBSEEK(c.seek, true);
    f.browser->REFRESHALL();
    f.browser->FORCESTABLE();
    EXPECT_EQ(f.shown().front(), c.top) << c.seek;
    EXPECT_EQ(f.browser->ROWPOS(), c.row) << c.seek;
    EXPECT_EQ(f.area.field_text("CUENTA"), c.current) << c.seek;
    EXPECT_EQ(f.lit_rows(), std::vector<int>{kTop + c.row - 1}) << c.seek;
  }
}

// A record marked as deleted, here or by another user, leaves the screen at the first
// movement that finds it out: no row shows it and none shows an account twice.
struct DropCase {
  const char* name;
  int accounts;
  std::string keys;     // to the starting place, as in MoveCase
  int marked;           // the account marked: 1000 + n
  bool by_other;        // marked by another user (else by this one, on the current record)
  char key;             // the movement then made
  std::string current;  // where the highlight ends
  int row;
  bool hit_top = false;
};
void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class TBrowseMarked : public ::testing::TestWithParam<DropCase> {};

TEST_P(TBrowseMarked, LeaveTheScreenAtTheNextMovement) {
  const DropCase& c = GetParam();
  BrowserFixture f(numbered_majors(c.accounts));
  for (char key : c.keys) f.press(move_of(key));
  const std::string marked = std::to_string(1000 + c.marked);
  TestRuntime other;
  WorkArea& theirs = other.open(f.catalogue);
  WorkArea& who = c.by_other ? theirs : f.area;
  if (c.by_other) {
    ASSERT_TRUE(theirs.DBSEEK(marked, false));
  }
  ASSERT_EQ(who.field_text("CUENTA"), marked);
  ASSERT_TRUE(who.RLOCK());
  who.DBDELETE();
  who.DBUNLOCK();

  f.press(move_of(c.key));
  const auto shown = f.shown();
  // The rows run through the accounts still shown, in order, without a gap or a repeat,
  // blank only after the last account.
  int expected = std::stoi(shown.front());
  bool blank = false;
  for (int i = 0; i < kRows; ++i) {
    if (expected == 1000 + c.marked) ++expected;
    if (shown[i].empty()) {
      blank = true;
      continue;
    }
    EXPECT_FALSE(blank) << "an account below a blank row, row " << i + 1;
    EXPECT_EQ(shown[i], std::to_string(expected)) << "row " << i + 1;
    ++expected;
  }
  if (blank) {
    EXPECT_GT(expected, 1000 + c.accounts) << "blank rows before the last account";
  }
  EXPECT_EQ(f.browser->ROWPOS(), c.row);
  EXPECT_EQ(f.lit_rows(), std::vector<int>{kTop + c.row - 1});
  EXPECT_EQ(shown[c.row - 1], c.current);
  EXPECT_EQ(f.area.field_text("CUENTA"), c.current);
  EXPECT_EQ(f.browser->HITTOP, c.hit_top);
  EXPECT_FALSE(f.browser->HITBOTTOM);
}

INSTANTIATE_TEST_SUITE_P(
    Movements, TBrowseMarked,
    ::testing::Values(DropCase{"CurrentThenDown", 40, "ddd", 4, false, 'd', "1005", 4},
                      DropCase{"CurrentThenUp", 40, "ddd", 4, false, 'u', "1003", 3},
                      DropCase{"CurrentByAnotherUserThenDown", 40, "ddd", 4, true, 'd', "1005", 4},
                      DropCase{"CurrentByAnotherUserThenUp", 40, "ddd", 4, true, 'u', "1003", 3},
                      DropCase{"CurrentOnTheBottomRowThenDown", 40, std::string(16, 'd'), 17, false, 'd', "1018", 17},
                      DropCase{"CurrentOnTheTopRowThenUp", 40, std::string(17, 'd') + std::string(16, 'u'), 2, false,
                               'u', "1001", 1},
                      DropCase{"TheFirstThenUp", 40, "", 1, false, 'u', "1002", 1, true},
                      DropCase{"TheLastThenDown", 5, "dddd", 5, false, 'd', "1004", 4},
                      DropCase{"TheLastThenUp", 5, "dddd", 5, false, 'u', "1004", 4},
                      DropCase{"TheRowBelowByAnotherUserThenDown", 40, "ddd", 5, true, 'd', "1006", 5},
                      DropCase{"TheRowAboveByAnotherUserThenUp", 40, "ddd", 3, true, 'u', "1002", 2},
                      DropCase{"CurrentThenPgUp", 40, "ddd", 4, false, 'U', "1001", 1},
                      DropCase{"CurrentThenPgDn", 40, "ddd", 4, false, 'D', "1022", 4}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TBrowseMarked, OnlyTheRowsComingInAreRead) {
  BrowserFixture f(numbered_majors(40));
  for (int i = 0; i < 3; ++i) f.press([](TBrowse& b) { b.DOWN(); });
  TestRuntime other;
  WorkArea& theirs = other.open(f.catalogue);
  for (const char* number : {"1002", "1010"}) {
    ASSERT_TRUE(theirs.DBSEEK(number, false));
    ASSERT_TRUE(theirs.RLOCK());
    theirs.FIELDPUT("DESCRIPCIO", std::string("Renombrada"));
    theirs.DBUNLOCK();
  }
  ASSERT_TRUE(f.area.RLOCK());
  f.area.DBDELETE();
  f.area.DBUNLOCK();
  f.press([](TBrowse& b) { b.DOWN(); });
  EXPECT_EQ(f.text(kTop + 1, 27, 8), "Cuenta 2") << "a row above keeps what it held";
  EXPECT_EQ(f.text(kTop + 8, 27, 9), "Cuenta 10") << "a row that moved up keeps what it held";
  EXPECT_EQ(f.text(kBottom, 22, 4), "1018") << "the row that came in was read";
}

TEST(TBrowseMarked, TheOnlyAccountMarkedLeavesABlankBrowse) {
  BrowserFixture f(numbered_majors(1));
  ASSERT_TRUE(f.area.RLOCK());
  f.area.DBDELETE();
  f.area.DBUNLOCK();
  f.press([](TBrowse& b) { b.DOWN(); });
  EXPECT_EQ(f.shown(), std::vector<std::string>(kRows, ""));
}

TEST(TBrowseDrawing, TheCursorIsHiddenOnlyWhileDrawing) {
  BrowserFixture f(numbered_majors(3));
  EXPECT_EQ(f.runtime.console.SETCURSOR(), kCursorNormal);
  f.runtime.console.SETCURSOR(kCursorNone);
  f.press([](TBrowse& b) { b.DOWN(); });
  EXPECT_EQ(f.runtime.console.SETCURSOR(), kCursorNone);
}

namespace reads {

using testing::Store;

// What another user sees of the browse: a second runtime on the same catalogue.
struct OtherUser {
  explicit OtherUser(const TempCatalogue& catalogue) : area(runtime.open(catalogue)) {}
  void rename(int account, const std::string& name) {
    ASSERT_TRUE(area.DBSEEK(std::to_string(1000 + account), false));
    ASSERT_TRUE(area.RLOCK());
    area.FIELDPUT("DESCRIPCIO", name);
    area.DBUNLOCK();
  }
  TestRuntime runtime;
  WorkArea& area;
};

// A key after some others, the accounts another user renames just before it, and those of
// them the key reads: their rows show the new name after it, every other row what it held.
struct FreshCase {
  const char* name;
  std::string before;  // keys to the starting place, as in MoveCase
  char key;
  std::vector<int> renamed;  // accounts 1000 + n
  std::vector<int> read;
};
void PrintTo(const FreshCase& c, std::ostream* out) { *out << c.name; }

class TBrowseFreshness : public ::testing::TestWithParam<std::tuple<Store, FreshCase>> {};

TEST_P(TBrowseFreshness, ARowShowsAnotherUsersChangeFromTheKeyThatReadsIt) {
  const auto& [store, c] = GetParam();
  if (store == Store::Server && !testing::server_available()) GTEST_SKIP() << "no test server";
  BrowserFixture f(numbered_majors(60), store);
  for (char key : c.before) f.press(move_of(key));
  OtherUser other(f.catalogue);
  for (int account : c.renamed) other.rename(account, "Nueva " + std::to_string(account));

  auto check = [&](const std::vector<int>& fresh, const char* when) {
    for (int row = kTop; row <= kBottom; ++row) {
      const std::string number = f.text(row, BrowserFixture::kNumberX, 4);
      const int account = std::stoi(number) - 1000;
      const bool renamed = std::find(fresh.begin(), fresh.end(), account) != fresh.end();
      const std::string expected = (renamed ? "Nueva " : "Cuenta ") + std::to_string(account);
      EXPECT_EQ(f.text(row, BrowserFixture::kNumberX + 5, static_cast<int>(expected.size())), expected)
          << when << ", row " << row;
    }
  };
  f.browser->FORCESTABLE();  // a pass without a key reads nothing
  check({}, "before the key");
  f.press(move_of(c.key));
  check(c.read, "after the key");
}

// Each movement kind, where the rows it reads were read before, by the key before it, as
// part of what that key read ahead: the key reads them again.
INSTANTIATE_TEST_SUITE_P(
    Movements, TBrowseFreshness,
    ::testing::Combine(testing::each_store(),
                       ::testing::Values(FreshCase{"Down", "ddd", 'd', {4, 5, 6}, {4, 5}},
                                         FreshCase{
                                             "DownOnTheBottomRow", std::string(16, 'd'), 'd', {16, 17, 18}, {17, 18}},
                                         FreshCase{"Up", "dddd", 'u', {3, 4, 5}, {4, 5}},
                                         FreshCase{"UpOnTheTopRowAfterPgDn", "D", 'u', {17, 18, 19}, {17, 18}},
                                         FreshCase{"PgDnAfterPgDn", "D", 'D', {18, 35, 40, 51}, {35, 40, 51}},
                                         FreshCase{"PgUpAfterPgDn", "DD", 'U', {18, 20, 34, 35}, {18, 20, 34}},
                                         FreshCase{"CtrlPgDnAfterPgDn", "D", 'b', {30, 35, 44, 60}, {44, 60}},
                                         FreshCase{"CtrlPgUpAfterDown", "d", 't', {1, 2, 3, 17}, {1, 2, 3, 17}})),
    [](const auto& p) { return testing::store_text(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name; });

// Writes down each statement a store is asked for, every call that reaches the database:
// "next N" / "previous N" (a run of N from a record on), "head N" / "tail N" (from the first
// or last record), "fetch", "count"; every other one by its name.
class RecordingStore final : public TableStoreWrapper {
 public:
  RecordingStore(std::unique_ptr<TableStore> target, std::vector<std::string>& log)
      : TableStoreWrapper(std::move(target)), log_(log) {}
  std::int64_t record_count() override { return note("count"), TableStoreWrapper::record_count(); }
  std::optional<StoredRecord> first(int order, Visibility v) override {
    return note("first"), TableStoreWrapper::first(order, v);
  }
  std::optional<StoredRecord> last(int order, Visibility v) override {
    return note("last"), TableStoreWrapper::last(order, v);
  }
  std::optional<StoredRecord> next(int order, const Position& from, Visibility v) override {
    return note("next"), TableStoreWrapper::next(order, from, v);
  }
  std::optional<StoredRecord> previous(int order, const Position& from, Visibility v) override {
    return note("previous"), TableStoreWrapper::previous(order, from, v);
  }
  std::vector<StoredRecord> next_n(int order, const std::optional<Position>& from, Visibility v, int n) override {
    return note((from ? "next " : "head ") + std::to_string(n)), TableStoreWrapper::next_n(order, from, v, n);
  }
  std::vector<StoredRecord> previous_n(int order, const std::optional<Position>& from, Visibility v, int n) override {
    return note((from ? "previous " : "tail ") + std::to_string(n)), TableStoreWrapper::previous_n(order, from, v, n);
  }
  SeekResult seek(int order, std::string_view value, Visibility v) override {
    return note("seek"), TableStoreWrapper::seek(order, value, v);
  }
  std::optional<StoredRecord> fetch(std::int64_t recno, int order) override {
    return note("fetch"), TableStoreWrapper::fetch(recno, order);
  }
  bool try_lock(std::int64_t recno) override { return note("try_lock"), TableStoreWrapper::try_lock(recno); }
  void unlock_all() override {
    note("unlock_all");
    TableStoreWrapper::unlock_all();
  }
  LockedRead relock(std::int64_t recno, int order) override {
    return note("relock"), TableStoreWrapper::relock(recno, order);
  }

 private:
  int note(std::string read) {
    log_.push_back(std::move(read));
    return 0;
  }
  std::vector<std::string>& log_;
};

using RecordingConnection = WrappingConnection<RecordingStore, std::vector<std::string>>;

// A key after some others, and the most statements it may cost.
struct CostCase {
  const char* name;
  int accounts;
  std::string before;
  char key;
  int statements;
};
void PrintTo(const CostCase& c, std::ostream* out) { *out << c.name; }

class TBrowseCost : public ::testing::TestWithParam<std::tuple<Store, CostCase>> {};

// On the server the statements are counted at the store's interface and, as round trips on
// the network, by a latency proxy (without delay) between the program and the server.
TEST_P(TBrowseCost, AKeyCostsAtMostItsStatements) {
  const auto& [store, c] = GetParam();
  if (store == Store::Server && !testing::server_available()) GTEST_SKIP() << "no test server";
  std::unique_ptr<testing::LatencyProxy> proxy;
  if (store == Store::Server) {
    const char* uri = std::getenv("CATALOGO_TEST_PG_URI");
    proxy =
        std::make_unique<testing::LatencyProxy>(testing::LatencyProxy::upstream_of(uri), std::chrono::microseconds(0));
  }
  std::vector<std::string> statements;
  BrowserFixture f(numbered_majors(c.accounts), store, [&](ConnectionSettings settings, bool create) {
    if (proxy) settings.database = testing::LatencyProxy::uri_through(settings.database, proxy->port());
    return std::make_unique<RecordingConnection>(open_connection(settings, create), statements);
  });
  // Every statement once first: the server's session prepares each on its first use.
  for (char key : std::string("bdtDUdut") + c.before) f.press(move_of(key));
  const std::string top = f.shown().front();
  const int row = f.browser->ROWPOS();
  statements.clear();
  const std::uint64_t trips = proxy ? proxy->round_trips() : 0;
  f.press(move_of(c.key));
  EXPECT_LE(static_cast<int>(statements.size()), c.statements);
  if (proxy) {
    EXPECT_LE(proxy->round_trips() - trips, static_cast<std::uint64_t>(c.statements)) << "round trips";
  }
  // The key did move (or, at an edge, rang).
  EXPECT_TRUE(f.shown().front() != top || f.browser->ROWPOS() != row || f.browser->HITTOP || f.browser->HITBOTTOM);
  statements.clear();
  f.browser->FORCESTABLE();
  EXPECT_EQ(statements, std::vector<std::string>{}) << "a pass without a key";
}

// One statement reads the row left again together with the rows the movement reaches; the
// jumps to the top and the bottom read the row left and the new page, two places apart.
// Down on the last account reads the record count for the end of file it reaches first.
INSTANTIATE_TEST_SUITE_P(
    Keys, TBrowseCost,
    ::testing::Combine(testing::each_store(),
                       ::testing::Values(CostCase{"Down", 100, "dd", 'd', 1},
                                         CostCase{"DownOnTheBottomRow", 100, std::string(16, 'd'), 'd', 1},
                                         CostCase{"Up", 100, "ddd", 'u', 1},
                                         CostCase{"UpOnTheTopRow", 100, "D", 'u', 1}, CostCase{"PgDn", 100, "", 'D', 1},
                                         CostCase{"PgDnFromTheBottomRow", 100, std::string(16, 'd'), 'D', 1},
                                         CostCase{"PgUp", 100, "DD", 'U', 1},
                                         CostCase{"PgUpFromTheBottomRow", 100, "DD" + std::string(16, 'd'), 'U', 1},
                                         CostCase{"CtrlPgDn", 100, "", 'b', 2}, CostCase{"CtrlPgUp", 100, "DD", 't', 2},
                                         CostCase{"UpOnTheFirst", 100, "", 'u', 1},
                                         CostCase{"DownOnTheLast", 100, "b", 'd', 2},
                                         CostCase{"PgDnNearTheEnd", 100, "bUd", 'D', 2})),
    [](const auto& p) { return testing::store_text(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name; });

// A key after some others ('r': REFRESHALL, as after a search), and the reads it asks for.
struct WindowCase {
  const char* name;
  int accounts;
  std::string before;
  char key;
  std::vector<std::string> reads;
};
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class TBrowseWindows : public ::testing::TestWithParam<WindowCase> {};

// A page has 17 rows. A step reads the row left and the record it reaches; a page the row
// left and as far as the skip goes; a jump to an end that end's page (and the row left on its
// own); a redraw the rows above the current one and a page below it. A window the one held
// already covers costs nothing.
TEST_P(TBrowseWindows, EachKeyReadsTheWindowItsMovementNeeds) {
  const WindowCase& c = GetParam();
  std::vector<std::string> reads;
  BrowserFixture f(numbered_majors(c.accounts), testing::Store::Embedded,
                   [&](const ConnectionSettings& settings, bool create) {
                     return std::make_unique<RecordingConnection>(open_connection(settings, create), reads);
                   });
  for (char key : c.before) f.press(move_of(key));
  reads.clear();
  if (c.key == 'r') {
    f.browser->REFRESHALL();
    f.browser->FORCESTABLE();
  } else {
    f.press(move_of(c.key));
  }
  EXPECT_EQ(reads, c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TBrowseWindows,
    ::testing::Values(WindowCase{"Down", 100, "dd", 'd', {"next 2"}}, WindowCase{"Up", 100, "ddd", 'u', {"previous 2"}},
                      WindowCase{"PgDnFromTheTopRow", 100, "", 'D', {"next 34"}},
                      WindowCase{"PgDnFromTheBottomRow", 100, std::string(16, 'd'), 'D', {"next 18"}},
                      WindowCase{"PgUpFromTheTopRow", 100, "DD", 'U', {"previous 18"}},
                      WindowCase{"PgUpFromTheBottomRow", 100, "DD" + std::string(16, 'd'), 'U', {"previous 34"}},
                      WindowCase{"CtrlPgDn", 100, "", 'b', {"tail 17", "fetch"}},
                      WindowCase{"CtrlPgUp", 100, "DD", 't', {"head 17", "fetch"}},
                      WindowCase{"DownOnTheLast", 100, "b", 'd', {"next 2", "count"}},
                      WindowCase{"UpOnTheFirst", 100, "", 'u', {"previous 2"}},
                      WindowCase{"PgDnPastTheLastHoldsTheLastPage", 30, "", 'D', {"next 34", "count"}},
                      WindowCase{"PgUpPastTheFirstHoldsTheFirstPage", 30, "b", 'U', {"previous 34"}},
                      WindowCase{"Redraw", 100, std::string(8, 'd'), 'r', {"previous 9", "next 17"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace reads

}  // namespace
}  // namespace catalogo
