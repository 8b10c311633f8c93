// Start-up, the empty-catalogue notice, the end of the program and the failed open, headless.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.h"
#include "platform/store/workspace.h"
#include "platform/terminal/key_codes.h"
#include "support/on_each_store.h"
#include "support/source_lines.h"

namespace catalogo {
namespace {

using testing::Account;
using testing::all_attr;
using testing::cells_text;
using testing::read_file;
using testing::screen_text;
using testing::TempCatalogue;
using testing::TestRuntime;

TEST(PRIMERO, ReportsTheConnectionAndEchoesTheKey) {
  auto accounts = testing::numbered_majors(2);
  // Record 1 is marked so that the end of the test can tell whether marked records are skipped.
  accounts[0].deleted = true;
  TempCatalogue catalogue(accounts);
  TestRuntime runtime;
  // Keys are queued before the call because PRIMERO waits for one after its message.
  runtime.terminal.key('x');
  PRIMERO(runtime.rt, catalogue.settings());
  const Frame& s = runtime.console.frame();
  // The message takes 24 columns, the echoed key the 25th, and the last blank shows that nothing
  // follows it.
  EXPECT_EQ(cells_text(s, 1, 0, 26),
            "Conectado con ADS remoto"
            "x ");
  EXPECT_TRUE(all_attr(s, 1, 0, 80, 0x07));
  EXPECT_TRUE(runtime.tables.connected());
  EXPECT_EQ(runtime.keyboard.LASTKEY(), 'x');

  // Marked records are hidden from every table opened after it.
  runtime.tables.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  // With record 1 hidden, the top of the table is record 2.
  runtime.tables.area("CATCUE").DBGOTOP();
  EXPECT_EQ(runtime.tables.area("CATCUE").RECNO(), 2);
}

TEST(PRIMERO, WithoutTheDatabaseSaysSoAndGoesOnAfterAKeyButF1) {
  TestRuntime runtime;
  const auto missing = runtime.log_folder / "missing.db";
  // F1 comes first: had it ended the wait, LASTKEY would be F1 and not Enter.
  runtime.terminal.keys({key::kF1, key::kEnter});
  PRIMERO(runtime.rt, {missing.string(), "", ""});
  const Frame& s = runtime.console.frame();
  EXPECT_EQ(cells_text(s, 1, 0, 28), "no se pudo conectar con ADS ");  // Enter is not echoed
  EXPECT_EQ(cells_text(s, 0, 0, 80), std::string(80, ' '));
  EXPECT_FALSE(runtime.tables.connected());
  EXPECT_EQ(runtime.keyboard.LASTKEY(), key::kEnter);
  EXPECT_FALSE(std::filesystem::exists(missing));  // connecting creates nothing
}

TEST(MAIN, AnEmptyCatalogueShowsTheNoticeUntilAKeyOtherThanF1) {
  TempCatalogue catalogue({});
  TestRuntime runtime;
  // The first key answers PRIMERO's wait; the other two are for the notice.
  runtime.terminal.keys({'k', key::kF1, 'a'});
  PRIMERO(runtime.rt, catalogue.settings());
  MAIN(runtime.rt);
  EXPECT_TRUE(runtime.terminal.script_done());  // F1 did not end the wait, 'a' did
  EXPECT_EQ(runtime.terminal.bells(), 1u);

  // What stood on the terminal while the notice waited.
  const Frame& shown = runtime.terminal.screen();
  EXPECT_EQ(cells_text(shown, 13, 23, 30), "\xC9" + std::string(28, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(shown, 14, 30, 15), "\xAD  E R R O R  !");
  EXPECT_TRUE(all_attr(shown, 14, 30, 15, 0xCF));
  EXPECT_EQ(cells_text(shown, 16, 24, 27), " No hay cuentas registradas");
  EXPECT_EQ(cells_text(shown, 17, 29, 16), "Presione <Enter>");
  EXPECT_TRUE(all_attr(shown, 16, 24, 27, 0x4F));
  EXPECT_TRUE(all_attr(shown, 17, 29, 16, 0x4F));
  // The box is 30 columns wide from column 23, so it ends at 52 and its shadow falls on 53.
  EXPECT_EQ(shown.at(14, 53).attr, 0x07);  // the shadow

  // The program ends on the cleared COLOR1 screen the notice puts back.
  const Frame& end = runtime.console.frame();
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(cells_text(end, row, 0, 80), std::string(80, ' ')) << row;
    EXPECT_TRUE(all_attr(end, row, 0, 80, 0x1F)) << row;
  }
}

TEST(MAIN, ACatalogueOfMarkedRecordsIsNotEmptyAndLeavingTheBrowseClearsToWhiteOnBlack) {
  std::vector<Account> accounts = testing::numbered_majors(3);
  // Every record is marked, so a test for emptiness that counted only visible records would show
  // the notice here instead of the browse.
  for (auto& a : accounts) a.deleted = true;
  TempCatalogue catalogue(accounts);
  TestRuntime runtime;
  runtime.terminal.keys({'k', key::kEsc});
  PRIMERO(runtime.rt, catalogue.settings());
  MAIN(runtime.rt);
  // The total counts the marked records too: 3, though none of them is visible.
  EXPECT_EQ(cells_text(runtime.terminal.screen(), 5, 1, 19), "Total de Cuentas: 3");  // the browse ran
  const Frame& end = runtime.console.frame();
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(cells_text(end, row, 0, 80), std::string(80, ' ')) << row;
    EXPECT_TRUE(all_attr(end, row, 0, 80, 0x07)) << row;
  }
  EXPECT_EQ(end.cursor_row, 0);
  EXPECT_EQ(end.cursor_col, 0);
}

TEST(MAIN, AMissingDatabaseEndsInTheOpenErrorAndQuitReportsIt) {
  TestRuntime runtime(/*with_error_box=*/true);
  // The password is a distinctive string, so the searches at the end can tell whether it reached
  // the log or the report.
  const ConnectionSettings settings{(runtime.log_folder / "missing.db").string(), "contador", "s3cr3t-clave"};
  // One key for PRIMERO's failed connection, which doesn't stop the program, then q for Quit in
  // the error box.
  runtime.terminal.keys({'k', 'q'});
  PRIMERO(runtime.rt, settings);
  std::string report;
  try {
    MAIN(runtime.rt);
    // FAIL returns from the test at once, so the checks below run only with a report in hand.
    FAIL() << "MAIN went on without its table";
  } catch (const ProgramQuit& quit) {
    report = quit.report();
    EXPECT_EQ(quit.exit_code(), 1);
  }
  const std::string first = "Error ADSCDX/7101  Open error: CATCUE";
  // The two extra characters are the line break and the blank line, which proves that the first
  // line ends with the table's name.
  EXPECT_EQ(report.substr(0, first.size() + 2), first + "\n\n");
  // The report names the open's own statement, and says why.
  const int open_line = testing::line_holding("app/startup.cpp", "rt.tables.DBUSEAREA(");
  ASSERT_GT(open_line, 0);
  EXPECT_NE(report.find("\nError at MAIN(" + std::to_string(open_line) + ") in app/startup.cpp:\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("\nDetail: "), std::string::npos) << report;

  // The box as it stood: the message and the three choices.
  const Frame& box = runtime.terminal.screen();
  const std::string shown = screen_text(box);
  EXPECT_NE(shown.find(first), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Quit    Retry    Default "), std::string::npos) << shown;

  const std::string log = read_file(runtime.log_folder / "catalogo-error.log");
  EXPECT_NE(log.find(first), std::string::npos) << log;
  EXPECT_NE(log.find("Error at MAIN("), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cr3t-clave"), std::string::npos) << log;
  EXPECT_EQ(report.find("s3cr3t-clave"), std::string::npos) << report;
}

TEST(MAIN, RetryAfterTheDatabaseAppearsGoesOnToTheBrowse) {
  TestRuntime runtime(/*with_error_box=*/true);
  std::unique_ptr<TempCatalogue> catalogue;
  const auto folder = runtime.log_folder;
  std::filesystem::path file = folder / "later.db";
  // The catalogue comes into being while the error box waits; Retry then finds it.
  runtime.hooked.on_key = [&](int key) {
    // Only the first r creates the catalogue; a second copy onto the existing file would throw.
    if (key != 'r' || catalogue) return;
    catalogue = std::make_unique<TempCatalogue>(testing::numbered_majors(2));
    // TempCatalogue chooses its own file, so it is copied to the path that the settings already
    // name.
    std::filesystem::copy_file(catalogue->file(), file);
  };
  // k passes PRIMERO's failed connection, r retries the open, and Esc leaves the browse.
  runtime.terminal.keys({'k', 'r', key::kEsc});
  PRIMERO(runtime.rt, {file.string(), "", ""});
  MAIN(runtime.rt);
  EXPECT_TRUE(runtime.terminal.script_done());
  // The account code on the browse's screen shows that the retried open reached the copied
  // records.
  EXPECT_EQ(cells_text(runtime.terminal.screen(), 7, 0, 4), "1001");
}

TEST(MAIN, SkippingTheFailedOpenLeadsToAnAliasErrorThatOnlyRetries) {
  TestRuntime runtime(/*with_error_box=*/true);
  // d skips the failed open with Default; the next use of the table then raises a second error,
  // which q quits.
  runtime.terminal.keys({'k', 'd', 'q'});
  const std::string missing = (runtime.log_folder / "missing.db").string();
  PRIMERO(runtime.rt, {missing, "", ""});
  std::string report;
  try {
    MAIN(runtime.rt);
    // Unlike FAIL, this doesn't return, so the screen and report checks below still run and show
    // what happened.
    ADD_FAILURE() << "MAIN went on without its table";
  } catch (const ProgramQuit& quit) {
    report = quit.report();
  }
  const std::string shown = screen_text(runtime.terminal.screen());
  EXPECT_NE(shown.find("Alias does not exist"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Quit    Retry "), std::string::npos) << shown;
  // Default is not offered this time: there is no table to go on with, so the box has only Quit
  // and Retry.
  EXPECT_EQ(shown.find("Default"), std::string::npos) << shown;
  // The report keeps why the skipped open failed.
  EXPECT_NE(report.find("Detail: no table is open under the alias CATCUE: its open failed (no database file " +
                        missing + ")"),
            std::string::npos)
      << report;
}

// The frame's company name: the catalogue's own when it keeps one, the program's otherwise
// (a catalogue made before the company table, or one whose name was never set).
class MainCompany : public testing::OnEachStore {};

TEST_P(MainCompany, TheFrameShowsTheCataloguesOwnCompanyElseTheProgramsName) {
  if (IsSkipped()) return;
  struct Case {
    const char* name;
    // Prepares the catalogue through its own connection before the program opens it.
    std::function<void(Connection&)> keep;
    std::string shown;
  };
  // The second case writes company data without a name: having the record isn't enough, and the
  // program's name must still show.
  const std::vector<Case> cases = {
      {"made before the company table", [](Connection&) {}, "Norvaldi, S.A. de C.V."},
      {"only an RFC kept", [](Connection& c) { c.write_company(std::nullopt, std::string("CPE010101AB1")); },
       "Norvaldi, S.A. de C.V."},
      {"a name kept",
       [](Connection& c) {
         // The literal is split after the escape because the a that follows is a hex digit and
         // would be read as part of it.
         c.write_company(std::string("Comercial Pe\xA4"
                                     "asco, S.A. de C.V."),
                         std::nullopt);
       },
       "Comercial Pe\xA4"
       "asco, S.A. de C.V."},
  };
  for (const auto& c : cases) {
    TempCatalogue catalogue(testing::numbered_majors(2), GetParam());
    // Connects without creating, since TempCatalogue has already made the store, and writes before
    // PRIMERO so that MAIN finds the name in place.
    c.keep(*open_connection(catalogue.settings(), false));
    TestRuntime runtime;
    runtime.terminal.keys({'k', key::kEsc});
    PRIMERO(runtime.rt, catalogue.settings());
    MAIN(runtime.rt);
    const Frame& shown = runtime.terminal.screen();
    EXPECT_EQ(cells_text(shown, 2, 3, 10), " EMPRESA :") << c.name;
    // Reads one column past the name and expects a blank there, so leftovers of a longer name
    // would fail: 22 characters are checked over 23 columns.
    EXPECT_EQ(cells_text(shown, 2, 13, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.name;
    EXPECT_TRUE(all_attr(shown, 2, 13, static_cast<int>(c.shown.size()), 0x70)) << c.name;
  }
}

// Runs the test once for each store that each_store lists, with store_name labelling the
// instances.
INSTANTIATE_TEST_SUITE_P(Stores, MainCompany, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
