// The two account searches, run from the browse (F2, F3) over a real catalogue, the look-ups
// on each store: the dialogs' boxes and fields, the look-ups, the tones, what the browse shows
// afterwards (order, colours, the row the found account stands on), and Esc changing nothing.
#include "maintenance/search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/app_fixture.h"
#include "app/catbrow.h"
#include "catalog/catcue.h"
#include "maintenance/browse_chart.h"
#include "platform/terminal/key_codes.h"
#include "support/key_script.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using std::chrono::milliseconds;
using testing::all_attr;
using testing::case_on_store;
using testing::cells_text;
using testing::chart;
using testing::downs;
using testing::Keys;
using testing::OnStore;
using testing::typed;
using testing::operator+;

// The browse fills screen rows 7 to 23, seventeen accounts, so element 0 of rows() is screen row
// 7.
constexpr int kTop = 7;
// In these attributes the high digit is the background and the low digit the text colour. COLOR1
// (0x1F) and COLOR19 (0x17) are both on blue and differ just in the brightness of the text, which
// is how major accounts and subaccounts are told apart.
constexpr std::uint8_t kColor1 = 0x1F;
constexpr std::uint8_t kColor2 = 0x70;
constexpr std::uint8_t kColor5 = 0x3F;
constexpr std::uint8_t kColor7 = 0x4F;
constexpr std::uint8_t kColor19 = 0x17;

// CATBROW on the chart with the keys given. With `leave`, Esc ends the browse afterwards;
// without it the run stops where the program waits for a key the script does not hold.
struct SearchRun {
  // The whole run happens in the constructor: the keys are queued first, then CATBROW reads them
  // until it returns or the script is empty. A test looks at the screen, area and tones left
  // behind.
  explicit SearchRun(const Keys& keys, bool leave = true, testing::Store store = testing::Store::Embedded)
      : catalogue(chart(), store) {
    runtime.open(catalogue);
    for (const int k : keys) runtime.terminal.key(k);
    if (leave) runtime.terminal.key(key::kEsc);
    try {
      CATBROW(runtime.rt);
    } catch (const ScriptExhausted&) {
      // Reached when the program asks for one key more than the script holds. The screen is then
      // as it stood while waiting, which is how a test sees a dialog that is still open.
      stopped = true;
    }
  }

  const Frame& screen() const { return runtime.console.frame(); }
  WorkArea& area() { return *runtime.tables.current(); }
  // Joins the two segments without a hyphen: 1101-0001 reads as "11010001", the form used in the
  // case tables.
  std::string current() { return area().field_text("CUENTA") + area().field_text("SUBCUENTA"); }
  // The account number (first two segments) on each browse row, "" for a blank row.
  std::vector<std::string> rows() const {
    // The account is in columns 0 to 3 and the subaccount in 5 to 8; column 4 holds the separator
    // and is skipped. Eight blanks mean a row with no account.
    std::vector<std::string> shown;
    for (int row = kTop; row <= 23; ++row) {
      const std::string number = cells_text(screen(), row, 0, 4) + cells_text(screen(), row, 5, 4);
      shown.push_back(number == "        " ? "" : number);
    }
    return shown;
  }
  // The screen row whose account segment is highlighted, 0 for none.
  int lit_row() const {
    for (int row = kTop; row <= 23; ++row) {
      // Testing the first cell is enough, because the highlight covers the account segment, which
      // starts in column 0.
      if (screen().at(row, 0).attr == kColor2) return row;
    }
    return 0;
  }
  std::vector<ToneHeard> tones() const { return runtime.terminal.tones(); }

  testing::TempCatalogue catalogue;
  // Members are built in this order and destroyed in reverse: `shared` is constructed from the
  // runtime, and the catalogue outlives the runtime that has it open.
  testing::TestRuntime runtime;
  testing::MainVariables shared{runtime};
  bool stopped = false;
};

// Frequency, length and frame count; heard() drops the last, so the zero here is never compared.
const ToneHeard kHit{600, milliseconds(55), 0};
const ToneHeard kMiss{130, milliseconds(55), 0};

// Tones compared without the frame count.
std::vector<std::pair<int, milliseconds>> heard(const std::vector<ToneHeard>& tones) {
  std::vector<std::pair<int, milliseconds>> out;
  out.reserve(tones.size());
  for (const auto& t : tones) out.emplace_back(t.frequency, t.length);
  return out;
}
// Lets a test write heard({kMiss}); the list is copied into a vector and handed to the overload
// above.
std::vector<std::pair<int, milliseconds>> heard(std::initializer_list<ToneHeard> tones) {
  return heard(std::vector(tones));
}

// ASSERT_EQ leaves this helper at the first differing cell, so a shifted screen gives one failure
// with its row and column instead of one for each cell. The calling test goes on.
void expect_same_screen(const Frame& a, const Frame& b) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      ASSERT_EQ(a.at(row, col), b.at(row, col)) << row << "," << col;
    }
  }
}

// ---- The dialogs ----

TEST(BNUMCTA, ShowsTheBoxTheTemplateAndFourFieldsOfZeros) {
  // Without the closing Esc the run stops inside the dialog, so the box is still on the screen.
  SearchRun run(Keys{key::kF2}, false);
  ASSERT_TRUE(run.stopped);
  const Frame& s = run.screen();
  EXPECT_EQ(cells_text(s, 9, 8, 39), "\xC9" + std::string(37, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 10, 8, 39), "\xBA Buscar Cuenta : 0000-0000-0000-0000 \xBA");
  EXPECT_TRUE(all_attr(s, 10, 10, 16, kColor5));
  // Four fields of four digits, with the hyphens in columns 30, 35 and 40 between them.
  for (const int col : {26, 31, 36, 41}) EXPECT_TRUE(all_attr(s, 10, col, 4, kColor2)) << col;
  EXPECT_TRUE(all_attr(s, 10, 30, 1, kColor5)) << "the hyphens are the template's";
  EXPECT_EQ(s.at(12, 10).attr, 0x07) << "shadow";
  EXPECT_EQ(run.runtime.terminal.cursor_row(), 10);
  EXPECT_EQ(run.runtime.terminal.cursor_col(), 26);
  EXPECT_TRUE(run.runtime.terminal.cursor_visible());
  // Columns 60 to 62 of row 0 show the insert indicator: blanks for overwrite, "Ins" for insert.
  EXPECT_EQ(cells_text(s, 0, 60, 3), "   ") << "overwrite mode, written on the clock box's border";
}

TEST(BNOMCTA, ShowsTheBoxAndAThirtyCharacterField) {
  SearchRun run(Keys{key::kF3} + typed("ca"), false);
  ASSERT_TRUE(run.stopped);
  const Frame& s = run.screen();
  EXPECT_EQ(cells_text(s, 9, 8, 51), "\xC9" + std::string(49, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 10, 8, 51), "\xBA Buscar Cuenta : ca" + std::string(28, ' ') + "  \xBA");
  EXPECT_TRUE(all_attr(s, 10, 26, 30, kColor2));
  // The field starts in column 26, and the two letters typed move the cursor to 28.
  EXPECT_EQ(run.runtime.terminal.cursor_col(), 28);
}

TEST(Searches, EscChangesNothing) {
  // Tried from number order and again after a description search, so Esc has to keep whichever
  // order was in force.
  for (const Keys& prefix : {Keys{}, Keys{key::kF3} + typed("cuenta 2") + Keys{key::kEnter}}) {
    SearchRun before(prefix + downs(3));
    // The Esc written here closes the dialog; the one SearchRun adds ends the browse. `before`
    // presses the same keys without opening a dialog, which makes it the picture to match.
    SearchRun number(prefix + downs(3) + Keys{key::kF2} + typed("10") + Keys{key::kEsc});
    SearchRun name(prefix + downs(3) + Keys{key::kF3} + typed("ca") + Keys{key::kEsc});
    expect_same_screen(number.screen(), before.screen());
    expect_same_screen(name.screen(), before.screen());
    EXPECT_EQ(number.area().INDEXORD(), before.area().INDEXORD());
    EXPECT_EQ(name.area().INDEXORD(), before.area().INDEXORD());
    EXPECT_EQ(number.current(), before.current());
    EXPECT_TRUE(number.tones().empty());
    EXPECT_TRUE(name.tones().empty());
    EXPECT_EQ(number.runtime.console.SETCOLOR(), before.runtime.console.SETCOLOR());
    EXPECT_EQ(name.runtime.console.SETCURSOR(), before.runtime.console.SETCURSOR());
  }
}

// ---- BNUMCTA ----

TEST(BNUMCTA, FourEntersLookUpZerosAndTellTheAccountDoesNotExist) {
  // One Enter for each field leaves the zeros as they are, and the fourth starts the look-up of
  // 0000-0000-0000-0000. No further key is given, so the run stops under the message.
  SearchRun run(downs(5) + Keys{key::kF2} + Keys(4, key::kEnter), false);
  ASSERT_TRUE(run.stopped) << "waits for a key under the message";
  EXPECT_EQ(heard(run.tones()), heard({kMiss}));
  const Frame& s = run.screen();
  EXPECT_EQ(cells_text(s, 10, 8, 20), "\xBA No Existe Cuenta \xBA");
  EXPECT_TRUE(all_attr(s, 10, 10, 16, kColor7));
  EXPECT_FALSE(run.runtime.terminal.cursor_visible());
}

struct NumberCase {
  const char* name;
  // A case that misses ends with one extra key, 'x' or a blank, which takes the message away
  // before the closing Esc.
  Keys keys;
  std::string current;  // CUENTA + SUBCUENTA after the search
  // The browse starts on row 7, so five Downs put the highlight on row 12 and nine on row 16. A
  // found account takes that same row if enough accounts come before it: 1020 lands on row 16, but
  // 1002 has just 1001 before it and moves up to row 8.
  int row;              // screen row of the highlight
  // Follows from the row: with 1020 on row 16, nine accounts stand above it and the first is 1011.
  std::string top;      // the account on the first browse row
  bool found;
};

// Lets the test framework print the case's name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << c.name; }

class NumberSearch : public OnStore<NumberCase> {};

TEST_P(NumberSearch, LeavesTheBrowseOnTheAccount) {
  const NumberCase& c = param();
  // The run includes the closing Esc, so what is checked is the browse after the dialog has gone
  // and not the dialog itself.
  SearchRun run(c.keys, true, store());
  EXPECT_EQ(run.current(), c.current);
  EXPECT_EQ(run.lit_row(), c.row);
  EXPECT_EQ(run.rows().front(), c.top);
  EXPECT_EQ(run.area().INDEXORD(), kOrderNumcuenta);
  EXPECT_EQ(heard(run.tones()), heard({c.found ? kHit : kMiss}));
  // The dialog is gone: the clock box's border is back where the indicator stood.
  EXPECT_EQ(cells_text(run.screen(), 0, 60, 3), "\xCD\xCD\xCD");
  // A browse without a search gives the cursor and colour settings to compare with.
  const SearchRun plain(Keys{});
  EXPECT_EQ(run.runtime.console.SETCURSOR(), plain.runtime.console.SETCURSOR()) << "the cursor as the browse had it";
  EXPECT_EQ(run.runtime.console.SETCOLOR(), plain.runtime.console.SETCOLOR());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, NumberSearch, ::testing::Combine(::testing::Values(
    NumberCase{"SixteenDigitsStartTheLookUp", downs(5) + Keys{key::kF2} + typed("1101000100000000"),
               "11010001", 12, "10270000", true},
    NumberCase{"FoundKeepsTheHighlightsRow", downs(9) + Keys{key::kF2} + typed("1020") + Keys(3, key::kEnter),
               "10200000", 16, "10110000", true},
    NumberCase{"FewerAccountsBeforeMoveItUp", downs(9) + Keys{key::kF2} + typed("1002") + Keys{key::kPgDn},
               "10020000", 8, "10010000", true},
    NumberCase{"TheFirstAccountGoesToTheTopRow", downs(9) + Keys{key::kF2} + typed("1001") + Keys{key::kCtrlEnd},
               "10010000", 7, "10010000", true},
    NumberCase{"AMissReturnsToTheAccount", downs(5) + Keys{key::kF2} + typed("9") + Keys{key::kPgUp, 'x'},
               "10060000", 12, "10010000", false},
    NumberCase{"ABlankIsLookedUpAsTyped", downs(5) + Keys{key::kF2} + typed("10 1") + Keys{key::kPgDn, ' '},
               "10060000", 12, "10010000", false},
    NumberCase{"AMarkedAccountIsNotFound", Keys{key::kF2} + typed("1102") + Keys{key::kPgDn, ' '},
               "10010000", 7, "10010000", false}), testing::each_store()),
    case_on_store<NumberCase>);
// clang-format on

TEST(BNUMCTA, ColoursMajorAccountsAndSubaccountsApart) {
  // The description search comes first on purpose. In that order the rows are all in COLOR1, so
  // the number search has to bring the second colour back.
  SearchRun run(downs(3) + Keys{key::kF3} + typed("c") + Keys{key::kEnter} + Keys{key::kF2} +
                typed("1101000100000000"));
  const Frame& s = run.screen();
  const int lit = run.lit_row();
  ASSERT_EQ(cells_text(s, lit, 5, 4), "0001");
  // On the highlighted row COLOR2 covers the account segment alone; the subaccount segment keeps
  // the colour of its level.
  EXPECT_TRUE(all_attr(s, lit, 0, 4, kColor2));
  EXPECT_TRUE(all_attr(s, lit, 5, 4, kColor19));
  EXPECT_TRUE(all_attr(s, lit - 1, 0, 4, kColor1)) << "1101-0000, a major account";
  EXPECT_TRUE(all_attr(s, lit + 1, 0, 4, kColor19)) << "1101-0002";
  EXPECT_EQ(s.at(lit + 1, 4).attr, kColor1) << "separators stay in COLOR1";
}

TEST(BNUMCTA, AMissAfterADescriptionSearchBringsBackNumberOrder) {
  SearchRun run(Keys{key::kF3} + typed("caja") + Keys{key::kEnter} + Keys{key::kF2} + Keys(4, key::kEnter) +
                Keys{' ', key::kDown});
  // The description search makes no tone, so the single one heard belongs to the failed number
  // search.
  EXPECT_EQ(heard(run.tones()), heard({kMiss}));
  EXPECT_EQ(run.area().INDEXORD(), kOrderNumcuenta);
  EXPECT_EQ(run.current(), "11010001") << "Down from CAJA in number order";
  // Caja chica follows Caja in both orders, so the account reached does not tell them apart. The
  // order number and this subaccount colour do.
  EXPECT_TRUE(all_attr(run.screen(), run.lit_row(), 5, 4, kColor19));
}

// ---- BNOMCTA ----

struct NameCase {
  const char* name;
  std::string text;
  std::string current;
  // Four Downs put the highlight on row 11, and the found account stays there when the list allows
  // it. Three accounts at the front of the list rise to rows 7 to 9, and a text past the end puts
  // the last account on row 23.
  int row;
  // Descriptions sort as text. "cuenta 2" on row 11 has Cuenta 16, 17, 18 and 19 above it, so the
  // top is 1016; "Cuenta 295" falls between Cuenta 29 and Cuenta 3, so the highlight goes to 1003
  // with 1026 at the top.
  std::string top;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.name; }

class NameSearch : public OnStore<NameCase> {};

TEST_P(NameSearch, LeavesTheBrowseInDescriptionOrder) {
  const NameCase& c = param();
  SearchRun run(downs(4) + Keys{key::kF3} + typed(c.text) + Keys{key::kEnter}, true, store());
  EXPECT_EQ(run.current(), c.current);
  EXPECT_EQ(run.lit_row(), c.row);
  EXPECT_EQ(run.rows().front(), c.top);
  EXPECT_EQ(run.area().INDEXORD(), kOrderNomcta);
  // Unlike the number search, this one is silent even when no description matches and the next one
  // is taken.
  EXPECT_TRUE(run.tones().empty());
  EXPECT_FALSE(run.runtime.tables.settings().soft_seek) << "soft seek is off again";
  // Every row in COLOR1, the subaccounts too; only the highlighted cell in COLOR2.
  for (int row = kTop; row <= 23; ++row) {
    // On the highlighted row the check starts at column 4 and covers the other 76 cells; elsewhere
    // it covers all 80.
    EXPECT_TRUE(all_attr(run.screen(), row, row == c.row ? 4 : 0, row == c.row ? 76 : 80, kColor1)) << row;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, NameSearch, ::testing::Combine(::testing::Values(
    NameCase{"Exact", "Cuenta 25", "10250000", 11, "10210000"},
    NameCase{"UpperCaseFindsAnyCase", "CAJA CHICA", "11010001", 9, "11010002"},
    NameCase{"LowerCaseFindsUpperCase", "caja", "11010000", 8, "11010002"},
    NameCase{"APrefix", "caja ch", "11010001", 9, "11010002"},
    NameCase{"APrefixSortsBeforeLongerTexts", "cuenta 2", "10020000", 11, "10160000"},
    NameCase{"BetweenTwoGoesToTheNext", "Cuenta 295", "10030000", 11, "10260000"},
    NameCase{"BeforeEveryDescription", "A", "11010002", 7, "11010002"},
    NameCase{"PastEveryDescriptionShowsTheLastPage", "zz", "10090000", 23, "10210000"}), testing::each_store()),
    case_on_store<NameCase>);
// clang-format on

TEST(BNOMCTA, ThirtyCharactersEndTheReadAndStartTheLookUp) {
  // Eight characters and 22 blanks fill the field of 30, so no Enter is needed. Had the read still
  // been open, the closing Esc would have cancelled the search and left number order.
  SearchRun run(Keys{key::kF3} + typed("Cuenta 7" + std::string(22, ' ')));
  EXPECT_EQ(run.current(), "10070000");
  EXPECT_EQ(run.area().INDEXORD(), kOrderNomcta);
}

TEST(BNOMCTA, UpAndDownMoveInDescriptionOrderUntilANumberSearch) {
  SearchRun run(Keys{key::kF3} + typed("cuenta 1") + Keys{key::kEnter, key::kDown, key::kDown});
  EXPECT_EQ(run.current(), "10110000") << "Cuenta 1, Cuenta 10, Cuenta 11";
  // Down and the first Up cancel out, so the second Up is the step that leaves Cuenta 1.
  SearchRun back(Keys{key::kF3} + typed("cuenta 1") + Keys{key::kEnter, key::kDown, key::kUp, key::kUp});
  EXPECT_EQ(back.current(), "11010001") << "before Cuenta 1 comes Caja chica";
  // PgDn ends the number read after its first field, leaving the other three at zeros; the Down
  // then moves on from 1020.
  SearchRun number(Keys{key::kF3} + typed("cuenta 1") + Keys{key::kEnter, key::kF2} + typed("1020") +
                   Keys{key::kPgDn, key::kDown});
  EXPECT_EQ(number.current(), "10210000");
}

// ---- Insert mode across dialogs ----

TEST(Searches, InsShowsUntilTheDialogClosesAndStaysOnForTheNextRead) {
  SearchRun shown(Keys{key::kF3, key::kIns}, false);
  EXPECT_EQ(cells_text(shown.screen(), 0, 60, 3), "Ins");

  // Insert mode is switched on in one dialog and used in the next. In the field 0000, typing 12
  // gives 1200, and 3 at Home pushes the rest right to 3120; overwriting would have given 3200.
  SearchRun next(Keys{key::kF3, key::kIns, key::kEsc, key::kF2} + typed("12") + Keys{key::kHome} + typed("3"), false);
  EXPECT_TRUE(next.runtime.settings.insert_mode);
  EXPECT_EQ(cells_text(next.screen(), 0, 60, 3), "Ins");
  EXPECT_EQ(cells_text(next.screen(), 10, 26, 4), "3120") << "typed in insert mode";

  // The indicator goes with the dialog even though the mode itself stays on.
  SearchRun closed(Keys{key::kF3, key::kIns, key::kEsc});
  EXPECT_EQ(cells_text(closed.screen(), 0, 60, 3), "\xCD\xCD\xCD") << "the frame is back";
}

}  // namespace
}  // namespace catalogo
