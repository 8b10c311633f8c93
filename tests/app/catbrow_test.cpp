// The browse screen and its loop, headless over a real catalogue.
#include "app/catbrow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/browse_keys.h"
#include "app_fixture.h"
#include "maintenance/altacat.h"
#include "maintenance/bajacat.h"
#include "maintenance/modicat.h"
#include "maintenance/search.h"
#include "platform/browser/tbrowse.h"
#include "platform/store/workspace.h"
#include "platform/terminal/key_codes.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Account;
using testing::all_attr;
using testing::cells_text;
using testing::MainVariables;
using testing::TempCatalogue;
using testing::TestRuntime;

std::vector<Account> small_chart() {
  Account caja{"1101", "0000", "0000", "0000", "Caja y efectivo en bancos otro", "Activo", "Circulante", "Deudora"};
  Account chica{"1101", "0001", "0000", "0000", "Caja chica", "", "", ""};
  Account gone{"1102", "0000", "0000", "0000", "Cuenta borrada", "", "", "", true};
  Account bancos{"1103", "0000", "0000", "0000", "Bancos", "Activo", "Circulante", "Deudora"};
  return {caja, chica, gone, bancos};
}

// Runs CATBROW on the accounts with the keys given, Esc appended.
struct BrowseRun {
  BrowseRun(const std::vector<Account>& accounts, const std::vector<int>& keys) : catalogue(accounts) {
    runtime.open(catalogue);
    for (int code : keys) runtime.terminal.key(code);
    runtime.terminal.key(key::kEsc);
    CATBROW(runtime.rt);
  }
  const Frame& screen() const { return runtime.console.frame(); }

  TempCatalogue catalogue;
  TestRuntime runtime;
  MainVariables shared{runtime};
};

TEST(CATBROW, PaintsTheBrowseScreen) {
  BrowseRun run(small_chart(), {});
  const Frame& s = run.screen();
  EXPECT_EQ(cells_text(s, 3, 3, 34), " Consultas al Cat\xA0logo de Cuentas ");
  EXPECT_TRUE(all_attr(s, 3, 3, 34, 0x70));
  EXPECT_EQ(cells_text(s, 5, 1, 19), "Total de Cuentas: 4");  // the marked record counts
  EXPECT_EQ(cells_text(s, 5, 63, 11), " < Activa >");
  EXPECT_TRUE(all_attr(s, 5, 63, 11, 0x1F));
  EXPECT_EQ(cells_text(s, 6, 0, 80),
            "      Cuenta       \xB3        Descripci\xA2n        \xB3   Tipo   \xB3  Subtipo \xB3  Nat.    ");
  EXPECT_TRUE(all_attr(s, 6, 0, 80, 0x70));
  EXPECT_EQ(cells_text(s, 24, 0, 80),
            "\xDB \x1B\x12\x1A Mueve \xDB <Esc>Salir \xDB <Enter>Edita \xDB <Del>Borra \xDB <F2>N\xA3mero \xDB "
            "<F3>Descr. \xDB");
  EXPECT_TRUE(all_attr(s, 24, 0, 80, 0x4F));
  EXPECT_EQ(cells_text(s, 1, 64, 8), "10:15:30");
}

TEST(CATBROW, LaysARowOutInEightyColumnsInTheRowsColours) {
  BrowseRun run(small_chart(), {});
  const Frame& s = run.screen();
  EXPECT_EQ(cells_text(s, 7, 0, 80),
            "1101-0000-0000-0000\xB3"
            "Caja y efectivo en bancos o\xB3"
            "Activo    \xB3"
            "Circulante\xB3"
            "Deudora   ");
  EXPECT_EQ(cells_text(s, 8, 0, 80),
            "1101-0001-0000-0000\xB3"
            "Caja chica                 \xB3          \xB3          \xB3          ");
  EXPECT_EQ(cells_text(s, 9, 0, 4), "1103");  // the marked record is passed over

  // A major account in COLOR1, its account segment highlighted in COLOR2 while current.
  EXPECT_TRUE(all_attr(s, 7, 0, 4, 0x70));
  EXPECT_TRUE(all_attr(s, 7, 4, 76, 0x1F));
  // A subaccount in COLOR19 with its separators in COLOR1.
  for (int col = 0; col < 80; ++col) {
    const bool separator = col == 4 || col == 9 || col == 14 || col == 19 || col == 47 || col == 58 || col == 69;
    EXPECT_EQ(s.at(8, col).attr, separator ? 0x1F : 0x17) << col;
  }
  // Rows below the last account: blanks and separators in COLOR1.
  EXPECT_EQ(cells_text(s, 23, 0, 80), "    -    -    -    \xB3" + std::string(27, ' ') + "\xB3" + std::string(10, ' ') +
                                          "\xB3" + std::string(10, ' ') + "\xB3" + std::string(10, ' '));
  EXPECT_TRUE(all_attr(s, 23, 0, 80, 0x1F));
}

TEST(CATBROW, MovesTheHighlightWithTheKeys) {
  BrowseRun run(testing::numbered_majors(30), {key::kDown, key::kDown, key::kCtrlPgDn, key::kUp});
  const Frame& s = run.screen();
  EXPECT_EQ(cells_text(s, 7, 0, 4), "1014");
  EXPECT_EQ(cells_text(s, 23, 0, 4), "1030");
  EXPECT_TRUE(all_attr(s, 22, 0, 4, 0x70));
  EXPECT_EQ(run.runtime.tables.current()->field_text("CUENTA"), "1029");
}

TEST(CATBROW, RingsTheBellOnceForAMoveThatRunsIntoTheFirstAccount) {
  TempCatalogue catalogue(small_chart());
  TestRuntime runtime;
  MainVariables shared(runtime);
  runtime.open(catalogue);
  runtime.terminal.key(key::kUp).pause(std::chrono::milliseconds(3000)).key(key::kEsc);
  CATBROW(runtime.rt);
  EXPECT_EQ(runtime.terminal.bells(), 1u);
  // The clock went on while the browse stood idle.
  EXPECT_EQ(cells_text(runtime.console.frame(), 1, 64, 8), "10:15:33");
}

TEST(CATBROW, EnterEditsTheCurrentAccountAndTheRowShowsTheChangeAtOnce) {
  BrowseRun plain(small_chart(), {key::kDown});
  BrowseRun edited(small_chart(), {key::kDown, key::kEnter, 'F', 'o', 'n', 'd', 'o', key::kEnter});
  EXPECT_EQ(cells_text(edited.screen(), 8, 20, 27), "Fondochica                 ");
  EXPECT_TRUE(all_attr(edited.screen(), 8, 0, 4, 0x70)) << "still the current row";
  for (int row = 0; row < 25; ++row) {
    if (row == 8) continue;
    EXPECT_EQ(cells_text(edited.screen(), row, 0, 80), cells_text(plain.screen(), row, 0, 80)) << "row " << row;
  }
  EXPECT_EQ(edited.runtime.tables.current()->field_text("DESCRIPCIO"), "Fondochica                    ");
}

// Key codes for a text typed one character a key.
std::vector<int> typed_keys(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<int> operator+(std::vector<int> keys, const std::vector<int>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// The screen row (7 …) that shows the account number, or -1.
int row_of(const Frame& s, std::string_view number) {
  for (int row = 7; row <= 23; ++row) {
    if (cells_text(s, row, 0, 19) == number) return row;
  }
  return -1;
}

TEST(CATBROW, InsAddsAnAccountShownHighlightedAtItsPlaceAndCounted) {
  // The highlight on 1103, the third row: the new account takes that row, its neighbours in
  // account-number order around it.
  BrowseRun run(small_chart(), std::vector<int>{key::kDown, key::kDown, key::kIns} +
                                   typed_keys("1101000200000000Fondo fijo") + std::vector<int>{key::kEnter});
  const Frame& s = run.screen();
  EXPECT_EQ(row_of(s, "1101-0001-0000-0000"), 8);
  EXPECT_EQ(row_of(s, "1101-0002-0000-0000"), 9) << "after 1101-0001, before 1103";
  EXPECT_EQ(cells_text(s, 9, 20, 10), "Fondo fijo");
  EXPECT_TRUE(all_attr(s, 9, 0, 4, 0x70)) << "the new account is the current row";
  EXPECT_TRUE(all_attr(s, 7, 0, 4, 0x1F));
  EXPECT_EQ(row_of(s, "1103-0000-0000-0000"), 10);
  EXPECT_EQ(cells_text(s, 5, 1, 19), "Total de Cuentas: 5");
  EXPECT_EQ(run.runtime.tables.current()->field_text("SUBCUENTA"), "0002");
}

TEST(CATBROW, InsInDescriptionOrderShowsTheNewAccountAtItsPlaceThere) {
  // F3 on "Caja" puts the browse in description order (Bancos, Caja chica, Caja y efectivo)
  // on Caja chica; Down to Caja y efectivo, on the second row.
  BrowseRun run(small_chart(), std::vector<int>{key::kF3} + typed_keys("Caja") +
                                   std::vector<int>{key::kEnter, key::kDown, key::kIns} +
                                   typed_keys("1101000200000000Caja fuerte") + std::vector<int>{key::kEnter});
  const Frame& s = run.screen();
  const int row = row_of(s, "1101-0002-0000-0000");
  EXPECT_EQ(row, 8);
  EXPECT_EQ(cells_text(s, row, 20, 11), "Caja fuerte");
  EXPECT_EQ(cells_text(s, row - 1, 20, 10), "Caja chica");
  EXPECT_EQ(cells_text(s, row + 1, 20, 15), "Caja y efectivo");
  EXPECT_TRUE(all_attr(s, row, 0, 4, 0x70)) << "the new account is the current row";
  EXPECT_EQ(cells_text(s, 5, 1, 19), "Total de Cuentas: 5");
}

TEST(CATBROW, InsLeftWithEscOrRefusedChangesNothingOnTheScreen) {
  BrowseRun plain(small_chart(), {key::kDown});
  BrowseRun left(small_chart(),
                 std::vector<int>{key::kDown, key::kIns} + typed_keys("1101") + std::vector<int>{key::kEsc});
  BrowseRun refused(small_chart(), std::vector<int>{key::kDown, key::kIns} + typed_keys("1103000000000000Otra") +
                                       std::vector<int>{key::kEnter, key::kEnter, key::kEsc});
  for (int row = 5; row <= 24; ++row) {
    EXPECT_EQ(cells_text(left.screen(), row, 0, 80), cells_text(plain.screen(), row, 0, 80)) << row;
    EXPECT_EQ(cells_text(refused.screen(), row, 0, 80), cells_text(plain.screen(), row, 0, 80)) << row;
  }
  EXPECT_EQ(refused.runtime.tables.current()->RECCOUNT(), 4);
}

TEST(CATBROW, KeysOutsideTheKeyTableDoNothing) {
  BrowseRun plain(small_chart(), {});
  BrowseRun other(small_chart(), {key::kLeft, key::kRight, key::kHome, key::kEnd, 'a', 'Z', key::kF1});
  for (int row = 5; row <= 24; ++row) {
    for (int col = 0; col < 80; ++col) {
      EXPECT_EQ(other.screen().at(row, col), plain.screen().at(row, col)) << row << "," << col;
    }
  }
  EXPECT_EQ(other.runtime.terminal.bells(), 0u);
}

// The key table, row by row: what each key is bound to. A dialog joins the browse with one
// row here and one in the table.
struct Binding {
  const char* name;
  int code;
  bool leaves;
  void (TBrowse::*move)();
  void (*dialog)(Runtime&, std::source_location);
  bool refresh_after;
  bool regrows = false;
};
void PrintTo(const Binding& c, std::ostream* out) { *out << c.name; }

const Binding kBindings[] = {
    {"Esc", key::kEsc, true, nullptr, nullptr, false},
    {"Up", key::kUp, false, &TBrowse::UP, nullptr, false},
    {"Down", key::kDown, false, &TBrowse::DOWN, nullptr, false},
    {"PgUp", key::kPgUp, false, &TBrowse::PAGEUP, nullptr, false},
    {"PgDn", key::kPgDn, false, &TBrowse::PAGEDOWN, nullptr, false},
    {"CtrlPgUp", key::kCtrlPgUp, false, &TBrowse::GOTOP, nullptr, false},
    {"CtrlPgDn", key::kCtrlPgDn, false, &TBrowse::GOBOTTOM, nullptr, false},
    {"Enter", key::kEnter, false, nullptr, &MODICAT, true},
    {"Del", key::kDel, false, nullptr, &BAJACAT, true},
    {"Ins", key::kIns, false, nullptr, &ALTACAT, false, true},
    {"F2", key::kF2, false, nullptr, &BNUMCTA, false},
    {"F3", key::kF3, false, nullptr, &BNOMCTA, false},
    {"F10", key::kF10, false, nullptr, &open_calculator, false},
};

class KeyTable : public ::testing::TestWithParam<Binding> {};

TEST_P(KeyTable, BindsTheKeyToItsAction) {
  const Binding& b = GetParam();
  const BrowseKey* row = find_browse_key(b.code);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->leaves, b.leaves);
  EXPECT_EQ(row->move, b.move);
  EXPECT_EQ(row->dialog, b.dialog);
  EXPECT_EQ(row->refresh_after, b.refresh_after);
  EXPECT_EQ(row->regrows, b.regrows);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kBindings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KeyTable, NamesNoOtherKey) {
  EXPECT_EQ(browse_keys().size(), std::size(kBindings));
  for (int code : {key::kLeft, key::kRight, key::kHome, key::kEnd, key::kF1, static_cast<int>('a'), key::kNone}) {
    EXPECT_EQ(find_browse_key(code), nullptr) << code;
  }
}

// Each key through the real loop, from account 1022 on the fifth row of the second page of
// 60 accounts: where the highlight ends. Any two movement keys swapped end elsewhere.
struct Movement {
  const char* name;
  std::vector<int> keys;
  const char* current;
  int screen_row;
};
void PrintTo(const Movement& c, std::ostream* out) { *out << c.name; }

class Movements : public ::testing::TestWithParam<Movement> {};

TEST_P(Movements, MoveTheHighlightAsTheKeySays) {
  std::vector<int> keys = {key::kPgDn, key::kDown, key::kDown, key::kDown, key::kDown};
  keys.insert(keys.end(), GetParam().keys.begin(), GetParam().keys.end());
  BrowseRun run(testing::numbered_majors(60), keys);
  EXPECT_EQ(run.runtime.tables.current()->field_text("CUENTA"), GetParam().current);
  EXPECT_EQ(cells_text(run.screen(), GetParam().screen_row, 0, 4), GetParam().current);
  EXPECT_TRUE(all_attr(run.screen(), GetParam().screen_row, 0, 4, 0x70)) << "highlighted";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Movements,
    ::testing::Values(Movement{"None", {}, "1022", 11}, Movement{"Up", {key::kUp}, "1021", 10},
                      Movement{"Down", {key::kDown}, "1023", 12}, Movement{"PgUp", {key::kPgUp}, "1005", 11},
                      Movement{"PgDn", {key::kPgDn}, "1039", 11}, Movement{"CtrlPgUp", {key::kCtrlPgUp}, "1001", 7},
                      Movement{"CtrlPgDn", {key::kCtrlPgDn}, "1060", 23},
                      Movement{"EscEndsTheLoop", {key::kEsc, key::kDown}, "1022", 11},
                      Movement{"OthersDoNothing", {key::kLeft, key::kRight, key::kHome, key::kEnd, 'a'}, "1022", 11}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A movement first has the row it leaves read again: another user's new description shows.
TEST(CATBROW, AMovementRereadsTheRowItLeaves) {
  TempCatalogue catalogue(testing::numbered_majors(5));
  TestRuntime runtime;
  MainVariables shared(runtime);
  runtime.open(catalogue);
  TestRuntime other;
  WorkArea& other_area = other.open(catalogue);
  runtime.hooked.on_key = [&](int code) {
    if (code != key::kDown) return;
    other_area.DBGOTO(1);
    ASSERT_TRUE(other_area.RLOCK());
    other_area.FIELDPUT("DESCRIPCIO", std::string("Renombrada"));
    other_area.DBUNLOCK();
  };
  runtime.terminal.keys({key::kDown, key::kEsc});
  CATBROW(runtime.rt);
  EXPECT_EQ(cells_text(runtime.console.frame(), 7, 20, 10), "Renombrada");
}

// What the searches do from inside the browse: fetch each column of OBJTBROWSE into COL, give
// it a colour rule and put it back; the next pass draws every row by the new rule.
TEST(CATBROW, TheRoutinesItCallsRecolourTheColumnsThroughCol) {
  TempCatalogue catalogue(small_chart());
  TestRuntime runtime;
  MainVariables shared(runtime);
  runtime.open(catalogue);
  int recoloured = 0;
  runtime.hooked.on_key = [&](int code) {
    if (code != 'x') return;  // a key the browse leaves alone: only the recolouring shows
    Variables::Activation search(runtime.variables, "BNUMCTA");
    TBrowse& browser = runtime.variables.slot<TBrowse>("OBJTBROWSE", runtime.rt.errors);
    auto& col = runtime.variables.slot<std::optional<TBColumn>>("COL", runtime.rt.errors);
    ASSERT_TRUE(col.has_value());  // the last column CATBROW built
    for (int n = 1; n <= browser.COLCOUNT(); ++n) {
      col = browser.GETCOLUMN(n);
      col->COLORBLOCK = [] { return ColorPair{5, 2}; };
      browser.SETCOLUMN(n, *col);
      ++recoloured;
    }
  };
  runtime.terminal.keys({'x', key::kEsc});
  CATBROW(runtime.rt);
  EXPECT_EQ(recoloured, 8);
  const Frame& s = runtime.console.frame();
  EXPECT_TRUE(all_attr(s, 8, 0, 4, 0x17));
  EXPECT_TRUE(all_attr(s, 9, 0, 4, 0x17)) << "a major account, now in the subaccounts' colour";
  EXPECT_TRUE(all_attr(s, 7, 0, 4, 0x70)) << "the highlight";
}

// Del runs the deletion dialog and then has the current row read again: the account shows as
// deleted at once, and leaves the browse on the next movement without a row shown twice.
TEST(CATBROW, DelThenSiShowsTheAccountDeletedUntilTheBrowseMoves) {
  TempCatalogue catalogue(testing::numbered_majors(5));
  TestRuntime runtime;
  MainVariables shared(runtime);
  runtime.open(catalogue);
  std::vector<std::string> seen;  // the status and rows 7-11 shown as each key is taken
  runtime.hooked.on_key = [&](int code) {
    const Frame& s = runtime.terminal.screen();
    std::string rows;
    for (int row = 7; row <= 11; ++row) rows += cells_text(s, row, 0, 4) + " ";
    if (code == 'S') seen.push_back(cells_text(s, 16, 12, 17));
    if (code == key::kDown || code == key::kUp || code == key::kEsc) seen.push_back(cells_text(s, 5, 63, 11) + rows);
  };
  runtime.terminal.keys({key::kDown, key::kDel, 'S', key::kDown, key::kUp, key::kEsc});
  CATBROW(runtime.rt);
  const std::vector<std::string> expected = {
      " < Activa >1001 1002 1003 1004 1005 ",  // the first Down
      "Cuenta :Cuenta 2 ",                     // the question
      "< Borrada >1001 1002 1003 1004 1005 ",  // after " Sí ", before moving
      "< Borrada >1001 1003 1004 1005      ",  // Down: 1003 takes its row (the status follows this pass)
      " < Activa >1001 1003 1004 1005      ",  // Up: 1001, shown once
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(runtime.tables.current()->field_text("CUENTA"), "1001");
  EXPECT_TRUE(all_attr(runtime.console.frame(), 7, 0, 4, 0x70));
}

// A catalogue this user may only read: on the server, a role with no right but SELECT; on the
// embedded store, the catalogue opened read-only. Enter shows the account's balances and says
// so, Del and Ins say so, nothing is written or added and the browse goes on.
class ReadOnlyBrowse : public testing::OnEachStore {};

TEST_P(ReadOnlyBrowse, EnterShowsTheBalancesDelSaysSoAndTheBrowseGoesOn) {
  Account caja{"1101", "0000", "0000", "0000", "Caja", "Activo", "Circulante", "Deudora"};
  caja.balances = {{"INIENE", Decimal(1650000, 2)}, {"CARENE", Decimal(452212, 2)}, {"INIFEB", Decimal(2102212, 2)}};
  Account chica{"1101", "0001", "0000", "0000", "Caja chica", "", "", ""};
  TempCatalogue catalogue({caja, chica}, GetParam());
  TestRuntime runtime;
  MainVariables shared(runtime);
  if (GetParam() == testing::Store::Server) {
    runtime.open(catalogue.reader_settings());
  } else {
    runtime.open(catalogue.settings(), /*read_only=*/true);
  }
  ASSERT_FALSE(runtime.tables.current()->may_write());
  std::vector<Frame> seen;  // the screen as each key after the first is taken
  int keys = 0;
  runtime.hooked.on_key = [&](int) {
    if (keys++ > 0) seen.push_back(runtime.terminal.screen());
  };
  runtime.terminal.keys(
      {key::kEnter, key::kEnter, key::kDel, key::kEnter, key::kDown, key::kIns, key::kEnter, key::kEsc});
  CATBROW(runtime.rt);
  ASSERT_EQ(seen.size(), 7u) << "the browse ended before its keys were used";

  const Frame& edit = seen[0];  // the edit box, waiting on its warning
  EXPECT_EQ(cells_text(edit, 11, 3, 18), "Descripci\xA2n : Caja");
  EXPECT_EQ(cells_text(edit, 12, 3, 43), "Saldo Anterior         :          16,500.00");
  EXPECT_EQ(cells_text(edit, 13, 3, 43), "Movimientos Deudores   :           4,522.12");
  EXPECT_EQ(cells_text(edit, 15, 3, 43), "Saldo Actual           :          21,022.12");
  EXPECT_EQ(cells_text(edit, 18, 11, 25), "Cat\xA0logo s\xA2lo de consulta");
  EXPECT_EQ(cells_text(seen[2], 11, 11, 25), "Cat\xA0logo s\xA2lo de consulta") << "Del";
  EXPECT_EQ(cells_text(seen[3], 7, 0, 19), "1101-0000-0000-0000") << "the browse is back";
  EXPECT_TRUE(all_attr(seen[4], 8, 0, 4, 0x70)) << "Down moved the highlight";
  EXPECT_EQ(cells_text(seen[5], 11, 11, 25), "Cat\xA0logo s\xA2lo de consulta") << "Ins";
  EXPECT_EQ(cells_text(seen[5], 11, 2, 45).find("Alta de cuenta"), std::string::npos) << "no dialog opened";
  EXPECT_EQ(runtime.tables.current()->field_text("CUENTA") + runtime.tables.current()->field_text("SUBCUENTA"),
            "11010001");

  TestRuntime writer;  // nothing was written or marked
  WorkArea& stored = writer.open(catalogue);
  stored.DBGOTOP();
  EXPECT_EQ(stored.field_text("DESCRIPCIO").substr(0, 5), "Caja ");
  stored.DBSKIP(1);
  EXPECT_FALSE(stored.EOF_()) << "the subaccount is still there";
  EXPECT_EQ(stored.RECCOUNT(), 2) << "nothing added";
}

INSTANTIATE_TEST_SUITE_P(Stores, ReadOnlyBrowse, testing::each_store(), testing::store_name);

// A server role granted some of the rights on the company's table, or losing one while a
// dialog is open. Each dialog does what the role may, and of the rest the user is told
// "Catálogo sólo de consulta" (the read-only edit's look: the balances in sight) while the
// browse goes on; no error box. Deleting writes the mark: no DELETE right is needed.
// Keys as the user presses them (codes, and texts typed a character a key), with those that
// must be taken while the warning is up.
struct Keys {
  std::vector<std::variant<int, std::string>> steps;
  std::vector<int> warned;  // 1 … as the keys are taken
  int count = 0;
  Keys& then(std::variant<int, std::string> step, bool while_warned = false) {
    if (while_warned) warned.push_back(count + 1);
    count += std::holds_alternative<int>(step) ? 1 : static_cast<int>(std::get<std::string>(step).size());
    steps.push_back(std::move(step));
    return *this;
  }
};

template <typename Case>
class RoleBrowse : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!testing::server_available()) GTEST_SKIP() << "no test server";
  }

  // Browses a fresh catalogue as the role granted `rights`, on the keys (Esc appended),
  // running `meanwhile` as the key of number `at_key` is taken; the keys taken while the
  // warning was up. frames_ holds the screen as each key was taken.
  std::vector<int> browse(const std::string& rights, Keys keys, int at_key = 0,
                          const std::function<void()>& meanwhile = {}) {
    runtime_ = std::make_unique<testing::TestRuntime>();
    const MainVariables shared(*runtime_);
    catalogue_ = std::make_unique<testing::TempCatalogue>(
        std::vector<Account>{{"1101", "0000", "0000", "0000", "Caja", "Activo", "Circulante", "Deudora"},
                             {"1101", "0001", "0000", "0000", "Caja chica", "", "", ""}},
        testing::Store::Server);
    runtime_->open(catalogue_->reader_settings(rights));
    keys.then(key::kEsc);
    for (const auto& step : keys.steps) {
      if (const int* code = std::get_if<int>(&step)) {
        runtime_->terminal.key(*code);
      } else {
        runtime_->terminal.type(std::get<std::string>(step));
      }
    }
    std::vector<int> warned;
    frames_.clear();
    runtime_->hooked.on_key = [&](int) {
      const int taken = static_cast<int>(frames_.size()) + 1;
      if (taken == at_key) meanwhile();
      frames_.push_back(runtime_->terminal.screen());
      for (int row = 0; row < 25; ++row) {
        if (cells_text(frames_.back(), row, 0, 80).find(kWarning) != std::string::npos) {
          warned.push_back(taken);
          break;
        }
      }
    };
    CATBROW(runtime_->rt);
    EXPECT_TRUE(runtime_->terminal.script_done()) << "the browse ended before its keys were used";
    runtime_->hooked.on_key = nullptr;
    return warned;
  }

  // Caja chica's description, whether it is marked, and the number of accounts, as stored.
  std::string stored() const {
    testing::TestRuntime owner;
    WorkArea& area = owner.open(*catalogue_);
    owner.tables.settings().hide_deleted = false;
    const std::int64_t count = area.RECCOUNT();
    if (!area.DBSEEK("1101000100000000", false)) return "no Caja chica";
    const std::string description = area.field_text("DESCRIPCIO");
    return description.substr(0, description.find_last_not_of(' ') + 1) + (area.DELETED() ? ", marked" : "") + ", " +
           std::to_string(count) + " accounts";
  }

  static constexpr std::string_view kWarning = "Cat\xA0logo s\xA2lo de consulta";
  std::unique_ptr<testing::TempCatalogue> catalogue_;
  std::unique_ptr<testing::TestRuntime> runtime_;
  std::vector<Frame> frames_;
};

struct RoleCase {
  const char* name;
  const char* rights;  // on the account table, besides SELECT
  bool may_change, may_add;
  std::string stored;  // Caja chica and the count afterwards
};

const RoleCase kRoleCases[] = {
    {"UpdateOnly", "UPDATE", true, false, "Fondochica, marked, 2 accounts"},
    {"InsertOnly", "INSERT", false, true, "Caja chica, 3 accounts"},
    {"UpdateAndInsertNoDelete", "UPDATE, INSERT", true, true, "Fondochica, marked, 3 accounts"},
};

using RoleRights = RoleBrowse<RoleCase>;

TEST_P(RoleRights, EachDialogDoesWhatTheRoleMayAndSaysSoOfTheRest) {
  const RoleCase& c = GetParam();
  // On Caja chica: its description edited, then its deletion; then a new subaccount.
  Keys keys;
  keys.then(key::kDown).then(key::kEnter);
  if (c.may_change) {
    keys.then("Fondo").then(key::kEnter).then(key::kDel).then("S");
  } else {
    keys.then(key::kEnter, true).then(key::kDel).then(key::kEnter, true);
  }
  keys.then(key::kIns);
  if (c.may_add) {
    keys.then("1101000200000000Fondo fijo").then(key::kEnter);
  } else {
    keys.then(key::kEnter, true);
  }
  keys.then(key::kUp);  // the browse goes on
  EXPECT_EQ(browse(c.rights, keys), keys.warned);
  EXPECT_EQ(stored(), c.stored);
}

struct TakenAway {
  const char* name;
  const char* rights;  // granted, besides SELECT
  const char* revoked;
  int at_key;  // taken away as this key is taken
  Keys keys;   // the browse's Up after them
  bool add;    // the Ins dialog, which comes back on what was typed
};

const TakenAway kTakenAwayCases[] = {
    {"TheDescriptionsSave", "UPDATE", "UPDATE", 3,
     Keys().then(key::kDown).then(key::kEnter).then("Fondo").then(key::kEnter).then(key::kEnter, true), false},
    {"TheDeletionsAnswer", "UPDATE", "UPDATE", 3,
     Keys().then(key::kDown).then(key::kDel).then("S").then(key::kEnter, true), false},
    // After the warning the dialog is back on what was typed; Esc leaves it.
    {"TheNewAccountsAdd", "UPDATE, INSERT", "INSERT", 2,
     Keys()
         .then(key::kIns)
         .then("1101000200000000Fondo fijo")
         .then(key::kEnter)
         .then(key::kEnter, true)
         .then(key::kEsc),
     true},
};

using RightTakenAway = RoleBrowse<TakenAway>;

TEST_P(RightTakenAway, IsToldAtTheWriteNothingIsWrittenAndTheBrowseGoesOn) {
  const TakenAway& c = GetParam();
  Keys keys = c.keys;
  keys.then(key::kUp);  // the browse goes on
  EXPECT_EQ(browse(c.rights, keys, c.at_key, [&] { catalogue_->revoke_from_reader(c.revoked); }), keys.warned);
  EXPECT_EQ(stored(), "Caja chica, 2 accounts");
  if (c.add) {
    ASSERT_GE(frames_.size(), 3u);
    const Frame& at_esc = frames_[frames_.size() - 3];
    EXPECT_EQ(cells_text(at_esc, 11, 2, 45), "               Alta de cuenta                ");
    EXPECT_EQ(cells_text(at_esc, 12, 17, 19), "1101-0002-0000-0000");
    EXPECT_EQ(cells_text(at_esc, 13, 17, 10), "Fondo fijo");
  }
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleRights, ::testing::ValuesIn(kRoleCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Dialogs, RightTakenAway, ::testing::ValuesIn(kTakenAwayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// F10 opens the calculator over the browse; its A key (the browse names no variable) closes
// it keeping its picture, and the next F10 shows that picture and goes on with the tape.
TEST(CATBROW, F10OpensTheCalculatorAndAThenF10ShowsItAgain) {
  TempCatalogue catalogue(small_chart());
  TestRuntime runtime;
  runtime.open(catalogue);
  MainVariables shared{runtime};
  std::vector<Frame> seen;  // the screen as each key was taken
  runtime.hooked.on_key = [&](int) { seen.push_back(runtime.console.frame()); };
  runtime.terminal.keys({key::kF10, '5', '+', 'A', key::kF10, '3', key::kEnter, key::kEsc, key::kDown, key::kEsc});
  CATBROW(runtime.rt);
  ASSERT_EQ(seen.size(), 10u);
  const Frame& browse = seen[0];
  // A gave the browse back, and the browse went on taking keys.
  EXPECT_EQ(seen[4].cells, browse.cells);
  // The second opening at its first key: the calculator as A left it, "5 +" on the tape.
  EXPECT_EQ(cells_text(seen[5], 12, 52, 26), std::string(18, ' ') + "5.0000 +");
  EXPECT_EQ(seen[5].cells, seen[3].cells);
  EXPECT_EQ(cells_text(seen[7], 12, 52, 26), std::string(18, ' ') + "8.0000 T");
  // Esc gave the browse back too; Down then moved it.
  EXPECT_EQ(seen[8].cells, browse.cells);
  EXPECT_EQ(runtime.console.frame().at(8, 0).attr, 0x70);
}

}  // namespace
}  // namespace catalogo
