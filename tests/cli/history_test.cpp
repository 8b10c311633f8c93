// The history of the account table on both stores: what each kind of change leaves in it
// (the program's screen, update and import, another program's UPDATE of a description or a
// balance), nothing left by a change that failed, a table made before the history, the
// history command's filters and CSV, and the SAT's re-send rule that check applies.
#include "interchange/history.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "catalog/catcue.h"
#include "cli/bulk_commands.h"
#include "cli/commands.h"
#include "cli/table_dump.h"
#include "cli/update.h"
#include "platform/errors/runtime_error.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Store;

// 1101 Caja (a major account), 1101-0001 Caja general (first level), 1101-0001-0001 Caja
// chica (second level), 1102 Bancos: records 1 to 4.
std::vector<testing::Account> accounts() {
  // The two major accounts carry type, subtype and nature and the lower ones leave them blank.
  // Tests quote these values as the old side of history rows, such as "Circulante" to "Fijo" on
  // record 4, so a change here changes what they expect.
  testing::Account caja{"1101", "0000", "0000", "0000", "Caja", "Activo", "Circulante", "Deudora"};
  testing::Account general{"1101", "0001", "0000", "0000", "Caja general", "", "", ""};
  testing::Account chica{"1101", "0001", "0001", "0000", "Caja chica", "", "", ""};
  testing::Account bancos{"1102", "0000", "0000", "0000", "Bancos", "Activo", "Circulante", "Deudora"};
  return {caja, general, chica, bancos};
}

// Gives a test a fresh catalogue of the four accounts on the store named by its parameter, and two
// ways to change it: through a Connection that names its origin, or with raw SQL through
// outside(). The helpers are public because the lambdas in kChanges, which stand outside the
// class, call them.
class History : public testing::OnEachStore {
 public:
  void SetUp() override {
    OnEachStore::SetUp();
    // A skip in the base's SetUp only returns from that function, so this one must return too;
    // otherwise it would go on to build a catalogue on a store that is not there.
    if (IsSkipped()) return;
    catalogue_ = std::make_unique<testing::TempCatalogue>(accounts(), GetParam());
  }

  // The origin set here is the word that history rows later show for changes made over the
  // connection, such as "pantalla" or "import".
  ConnectionSettings settings(const std::string& origin) const {
    ConnectionSettings settings = catalogue_->settings();
    settings.origin = origin;
    return settings;
  }
  std::unique_ptr<Connection> connect(const std::string& origin = "") const {
    return open_connection(settings(origin), false);
  }

  // Who the program's changes are recorded as: the login role on the server, the process's
  // user on the embedded store.
  std::string program_user() const {
    // The server's tests need this variable set: it holds the login role that the rows are
    // compared with.
    if (GetParam() == Store::Server) return std::getenv("CATALOGO_TEST_PG_USER");
    // A user id without an entry in the password database, as in some containers, falls back to
    // the number itself.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry == nullptr ? std::to_string(::geteuid()) : entry->pw_name;
  }
  // Who another program's changes are recorded as: the embedded store cannot know.
  std::string outside_user() const { return GetParam() == Store::Server ? program_user() : ""; }

  // Statements run as another program (sqlite3, psql) would run them.
  void outside(const std::string& sql) const {
    // The same setting is a file path for the embedded store and a libpq connection string for the
    // server.
    const std::string database = catalogue_->settings().database;
    std::string message;
    if (GetParam() == Store::Embedded) {
      sqlite3* db = nullptr;
      char* error = nullptr;
      // The statements run only if the open succeeded. After a failed open no error text has been
      // set, so the message comes from the handle instead, and it is copied before both are
      // released.
      if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
          sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        message = error != nullptr ? error : sqlite3_errmsg(db);
      }
      sqlite3_free(error);
      sqlite3_close(db);
    } else {
      PGconn* conn = PQconnectdb(database.c_str());
      PGresult* result = PQexec(conn, sql.c_str());
      // Only statements that return no rows count as done here, so this helper is for changes, not
      // for a SELECT. Several statements in one string run as one transaction on the server.
      if (PQresultStatus(result) != PGRES_COMMAND_OK) message = PQresultErrorMessage(result);
      PQclear(result);
      PQfinish(conn);
    }
    if (!message.empty()) throw std::runtime_error(sql + ": " + message);
  }

  // Reads over a connection of its own, so it sees what has been committed, not what another open
  // connection still holds. The entries keep the order of read_history, which newest() and the
  // tests rely on to be newest first.
  std::vector<HistoryEntry> history(const HistoryFilter& filter = {}) const {
    std::vector<HistoryEntry> entries;
    connect()->read_history(catcue_table(), filter, [&](const HistoryEntry& e) { entries.push_back(e); });
    return entries;
  }

  // The newest `count` changes, newest first, each "origin|account|recno|field|old|new".
  std::vector<std::string> newest(std::size_t count) const {
    // User and time are left out because they differ from run to run and from store to store. With
    // fewer than `count` entries in the history, the result is simply shorter.
    std::vector<std::string> lines;
    for (const auto& e : history()) {
      if (lines.size() == count) break;
      lines.push_back(e.origin + "|" + e.account + "|" + std::to_string(e.recno) + "|" + e.field + "|" + e.old_value +
                      "|" + e.new_value);
    }
    return lines;
  }

  // Writes fields of a record as the screen does: under its lock, read at its revision, in
  // one write.
  void screen_writes(std::int64_t recno, const std::vector<std::pair<std::string, std::string>>& fields) const {
    // The revision is fetched after the lock is taken, and write_fields returns false for a
    // revision that is out of date. A failed ASSERT leaves only this helper, not the calling test.
    // The connection, and the lock with it, ends on return.
    auto connection = connect("pantalla");
    auto table = connection->open_table(catcue_table());
    ASSERT_TRUE(table->try_lock(recno));
    std::vector<FieldWrite> writes;
    writes.reserve(fields.size());
    for (const auto& [name, value] : fields) writes.push_back({catcue_table().field_index(name), FieldValue(value)});
    ASSERT_TRUE(table->write_fields(recno, table->fetch(recno, 0)->revision, writes));
  }

  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is handed out.
  std::string file(const std::string& name, const std::string& bytes) const {
    auto path = (folder_.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Held by pointer so that a test can put a new catalogue in its place half-way, as the loop over
  // kChanges does.
  std::unique_ptr<testing::TempCatalogue> catalogue_;
  testing::TempFolder folder_{"catalogo-history"};
};

// One change and the exact rows it must leave; the test compares the number of rows as well as
// their text, so an extra row fails the case too.
struct ChangeCase {
  const char* name;
  std::function<void(const History&)> change;
  std::vector<std::string> rows;  // newest first
  bool by_the_program;            // recorded with the program's user, else another program's
};

// A suite name of its own lets these tests be instantiated over the stores apart from the other
// History tests.
class HistoryOfChanges : public History {};

// Rows read "origin|account|recno|field|old|new". A new account leaves one "alta" row with its
// description as the new value, and a removed one a "baja" row with its description as the old
// value; other changes leave one row per field, under the column's lower-case name.
const ChangeCase kChanges[] = {
    {"ScreenDescription",
     [](const History& t) {
       t.screen_writes(1, {{"DESCRIPCIO", "Caja y efectivo"}});
     },
     {"pantalla|1101-0000-0000-0000|1|descripcio|Caja|Caja y efectivo"},
     true},
    {"ScreenClassification",
     [](const History& t) {
       // Two fields in one write leave two rows. TIPO is written first, so SUBTIPO, the later one,
       // stands first in the expected list.
       t.screen_writes(4, {{"TIPO", "Pasivo"}, {"SUBTIPO", "Fijo"}});
     },
     {"pantalla|1102-0000-0000-0000|4|subtipo|Circulante|Fijo", "pantalla|1102-0000-0000-0000|4|tipo|Activo|Pasivo"},
     true},
    {"ScreenDeletion",
     [](const History& t) {
       auto connection = t.connect("pantalla");
       auto table = connection->open_table(catcue_table());
       ASSERT_TRUE(table->try_lock(3));
       // Marking an account deleted keeps its record, so it is recorded as the field "deleted"
       // going from 0 to 1. Only a real DELETE, as in OutsideRemoval, leaves "baja".
       table->set_deleted(3, table->fetch(3, 0)->revision, true);
     },
     {"pantalla|1101-0001-0001-0000|3|deleted|0|1"},
     true},
    {"ScreenAdd",
     [](const History& t) {
       auto connection = t.connect("pantalla");
       auto table = connection->open_table(catcue_table());
       // The sixteen digits are the four segments of four in a row: 1104, 0000, 0000, 0000. The
       // table holds records 1 to 4, so the new one becomes record 5.
       ASSERT_TRUE(table->append(account_values("1104000000000000", "Deudores"), 0));
     },
     {"pantalla|1104-0000-0000-0000|5|alta||Deudores"},
     true},
    {"UpdateSheet",
     [](const History& t) {
       const auto sheet = t.file("hoja.csv",
                                 "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,CODAGRUP\n"
                                 "1102,0000,0000,0000,Bancos nacionales,102\n");
       // The count is of accounts, not fields: the sheet changes both the description and the
       // grouping code of 1102, which is one changed account and two history rows.
       EXPECT_EQ(update_accounts(*t.connect("update"), catcue_table(), sheet, {}).changed, 1);
     },
     {"update|1102-0000-0000-0000|4|codagrup||102", "update|1102-0000-0000-0000|4|descripcio|Bancos|Bancos nacionales"},
     true},
    {"ImportAppendIsOneRowPerAccount",
     [](const History& t) {
       const auto csv = t.file("nuevas.csv",
                               "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,INIENE\n"
                               "1103,0000,0000,0000,Inversiones,Activo,10.00\n"
                               "1103,0001,0000,0000,Valores,,5.00\n");
       // The table already holds four accounts, and an import without this option refuses such a
       // table.
       ImportOptions append;
       append.append = true;
       // The two accounts also bring a type and balances, yet each leaves a single "alta" row. A
       // row per field would make a large load flood the history.
       import_file([&t] { return t.connect("import"); }, catcue_table(), csv, append);
     },
     {"import|1103-0001-0000-0000|6|alta||Valores", "import|1103-0000-0000-0000|5|alta||Inversiones"},
     true},
    {"OutsideDescription",
     [](const History& t) { t.outside("UPDATE catcue SET descripcio = 'Caja y bancos' WHERE recno = 1"); },
     {"externo|1101-0000-0000-0000|1|descripcio|Caja|Caja y bancos"},
     false},
    {"OutsideBalanceOfAPostingRun",
     [](const History& t) { t.outside("UPDATE catcue SET carene = '1250.50' WHERE recno = 2"); },
     {"externo|1101-0001-0000-0000|2|carene|0.00|1250.50"},
     false},
    {"OutsideInsert",
     [](const History& t) {
       // No record number is given, so the database assigns 5, the next after the four loaded.
       t.outside(
           "INSERT INTO catcue (cuenta, subcuenta, ssubcuenta, auxiliar, descripcio) "
           "VALUES ('1104', '0000', '0000', '0000', 'Deudores')");
     },
     {"externo|1104-0000-0000-0000|5|alta||Deudores"},
     false},
    {"OutsideRemoval",
     [](const History& t) { t.outside("DELETE FROM catcue WHERE recno = 3"); },
     {"externo|1101-0001-0001-0000|3|baja|Caja chica|"},
     false},
};

TEST_P(HistoryOfChanges, EachChangeLeavesItsRowsWithWhoAndFromWhere) {
  for (const auto& change : kChanges) {
    SCOPED_TRACE(change.name);
    // Each case starts from its own catalogue, since the expected rows name record numbers and old
    // values that an earlier case would have moved: three of the cases expect their new account at
    // record 5.
    catalogue_ = std::make_unique<testing::TempCatalogue>(accounts(), GetParam());
    // Not zero: loading the four accounts has already left rows, so only the difference counts.
    const auto before = history().size();
    change.change(*this);
    const auto after = history();
    // Must stop the test on a mismatch, because the loop below indexes `after` by the number of
    // expected rows. Had rows been lost, the unsigned difference would wrap to a huge number and
    // fail as well.
    ASSERT_EQ(after.size() - before, change.rows.size());
    EXPECT_EQ(newest(change.rows.size()), change.rows);
    for (std::size_t i = 0; i < change.rows.size(); ++i) {
      EXPECT_EQ(after[i].user, change.by_the_program ? program_user() : outside_user());
      // The moment itself cannot be foretold, so only the length is compared: 23 characters, that
      // is date, blank and time down to milliseconds.
      EXPECT_EQ(after[i].when.size(), std::string("2026-12-25 12:00:00.000").size()) << after[i].when;
    }
  }
}

TEST_P(HistoryOfChanges, AFailedChangeLeavesNoRow) {
  const auto before = history().size();
  {
    // A write behind a lost lock: the record changed since it was read.
    auto connection = connect("pantalla");
    auto table = connection->open_table(catcue_table());
    ASSERT_TRUE(table->try_lock(1));
    // Read once and used for both writes below. The first write moves the record to a new
    // revision, so the second one, still holding the old, is refused with false.
    const auto revision = table->fetch(1, 0)->revision;
    const int description = catcue_table().field_index("DESCRIPCIO");
    ASSERT_TRUE(table->write_fields(1, revision, {{description, FieldValue(std::string("Uno"))}}));
    EXPECT_FALSE(table->write_fields(1, revision, {{description, FieldValue(std::string("Dos"))}}));
    // A write the database refuses half-way (a rule of another program's on TIPO) is rolled
    // back whole, its history and the program's name for the triggers with it.
    if (GetParam() == Store::Embedded) {
      // The trigger watches TIPO alone, so a later UPDATE of the description by itself still goes
      // through.
      outside("CREATE TRIGGER refuse BEFORE UPDATE OF tipo ON catcue BEGIN SELECT RAISE(ABORT, 'no'); END");
    } else {
      outside(
          "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'no'; END $$;"
          "CREATE TRIGGER refuse BEFORE UPDATE OF tipo ON catcue FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
    // The revision is fetched anew, or the write would be turned away as stale and never reach the
    // trigger. The description comes before TIPO so that a write kept by half would show as an
    // extra row.
    EXPECT_THROW(table->write_fields(1, table->fetch(1, 0)->revision,
                                     {{description, FieldValue(std::string("Tres"))},
                                      {catcue_table().field_index("TIPO"), FieldValue(std::string("Pasivo"))}}),
                 RuntimeError);
    EXPECT_EQ(history().size(), before + 1);  // the first write only
  }
  // Runs after the block has closed the connection and given up its lock. The old value "Uno"
  // shows that "Tres" did not stay, and the origin "externo" that the failed write's "pantalla" is
  // not lent to the next writer.
  outside("UPDATE catcue SET descripcio = 'Cuatro' WHERE recno = 1");
  EXPECT_EQ(newest(1), (std::vector<std::string>{"externo|1101-0000-0000-0000|1|descripcio|Uno|Cuatro"}));
  EXPECT_EQ(history().size(), before + 2);
  // An import whose second line is bad loads nothing, and records nothing.
  const auto csv = file("malas.csv",
                        "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1103,0000,0000,0000,Bien\n"
                        "11X4,0000,0000,0000,Mal\n");
  ImportOptions append;
  append.append = true;
  // The first account of the sheet is good and only the second, 11X4, is not made of digits; the
  // count stays at before + 2, so not even the good one left a row.
  EXPECT_ANY_THROW(import_file([this] { return connect("import"); }, catcue_table(), csv, append));
  EXPECT_EQ(history().size(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryOfChanges, testing::each_store(), testing::store_name);

class HistoryCommand : public History {
 protected:
  // Runs the history command's output through a string and splits it at line ends, so a recorded
  // value holding a line break would come back as two lines.
  std::vector<std::string> lines(const HistoryOptions& options) const {
    std::ostringstream out;
    write_history(*connect(), catcue_table(), options, out);
    std::vector<std::string> all;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }
};

TEST_P(HistoryCommand, FiltersByAccountDayAndUserNewestFirst) {
  screen_writes(1, {{"DESCRIPCIO", "Caja y efectivo"}});
  // The comma and the quotes in the new value are there for the CSV part below, where both need
  // quoting.
  outside("UPDATE catcue SET descripcio = 'Bancos, \"BBVA\"' WHERE recno = 4");
  HistoryOptions caja;
  // "1101" is filled up to 1101-0000-0000-0000 and matches that account alone. The accounts under
  // it, such as 1101-0001, were loaded too but do not appear.
  caja.account = *history_account("1101");
  const auto only_caja = lines(caja);
  ASSERT_EQ(only_caja.size(), 2U);  // the change, then the load
  // The line begins with a time that differs on each run, so the rest is searched for from " UTC"
  // on.
  EXPECT_NE(only_caja[0].find(" UTC  " + program_user() +
                              " (pantalla)  1101-0000-0000-0000 record 1  "
                              "DESCRIPCIO: \"Caja\" -> \"Caja y efectivo\""),
            std::string::npos)
      << only_caja[0];
  EXPECT_NE(only_caja[1].find("added: \"Caja\""), std::string::npos) << only_caja[1];

  HistoryOptions future;
  future.since = "2999-01-01";
  EXPECT_TRUE(lines(future).empty());
  HistoryOptions past;
  past.since = "2000-01-01";
  EXPECT_EQ(lines(past).size(), history().size());
  HistoryOptions nobody;
  nobody.user = "nadie";
  EXPECT_TRUE(lines(nobody).empty());
  HistoryOptions program;
  // The history holds six rows: four loads and two changes. On the server outside() logs in with
  // the program's own role, so all six match; on the embedded store five do.
  program.user = program_user();
  // Embedded, another program's change has no user.
  EXPECT_EQ(lines(program).size(), history().size() - (GetParam() == Store::Embedded ? 1 : 0));

  HistoryOptions csv;
  csv.csv = true;
  csv.account = *history_account("1102");
  const auto rows = lines(csv);
  // The heading, then the change, then the load.
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0], "fecha,usuario,origen,cuenta,registro,campo,anterior,nuevo");
  // Cutting at the first comma drops the time. The value is wrapped in quotes and each quote
  // inside it doubled; on the embedded store the user is empty, which leaves two commas side by
  // side.
  EXPECT_EQ(rows[1].substr(rows[1].find(',')),
            "," + outside_user() + ",externo,1102-0000-0000-0000,4,descripcio,Bancos,\"Bancos, \"\"BBVA\"\"\"");
}

// Needs no store. Short segments are filled with zeros on the left and absent ones become 0000, so
// "1101-1" is 1101-0001-0000-0000. An empty segment, a letter, a fifth digit or a fifth segment
// gives no account, shown here as "".
TEST(HistoryAccount, TakesUpToFourSegmentsOfDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"1101", "1101-0000-0000-0000"},
      {"1101-1", "1101-0001-0000-0000"},
      {"1101-0001-0002-0003", "1101-0001-0002-0003"},
      {"1101-", ""},
      {"11X1", ""},
      {"11011", ""},
      {"1-2-3-4-5", ""},
  };
  for (const auto& [typed, account] : cases) EXPECT_EQ(history_account(typed).value_or(""), account) << typed;
  // A day must exist in the calendar and be written at full width: 2024 is a leap year and 2023 is
  // not, and "2024-1-01" lacks a digit.
  EXPECT_TRUE(is_day("2024-02-29"));
  for (const char* day : {"2023-02-29", "2024-13-01", "2024-1-01", "24-01-01", "2024-04-31"}) {
    EXPECT_FALSE(is_day(day)) << day;
  }
}

TEST_P(HistoryCommand, ATableMadeBeforeTheHistoryOpensWithoutItAndInitAddsIt) {
  if (GetParam() == Store::Embedded) {
    // The triggers sit on the accounts table and would outlive the history's tables, then fail the
    // next write for want of them, so they are dropped as well.
    outside(
        "DROP TRIGGER catcue_history_update; DROP TRIGGER catcue_history_insert; DROP TRIGGER catcue_history_delete;"
        "DROP TABLE catcue_history; DROP TABLE catcue_sat_sendings; DROP TABLE catcue_history_writer");
  } else {
    // CASCADE takes along the triggers that call the function.
    outside("DROP FUNCTION catcue_record_history CASCADE; DROP TABLE catcue_history, catcue_sat_sendings");
  }
  EXPECT_FALSE(connect()->has_history(catcue_table()));
  // Writing must go on working without a history; only asking for the history, on the next line,
  // is an error.
  screen_writes(1, {{"DESCRIPCIO", "Caja y efectivo"}});
  EXPECT_THROW(lines({}), RuntimeError);
  EXPECT_TRUE(accounts_to_send_again(*connect(), catcue_table()).empty());

  // Run on a table that already exists, this adds the history and leaves the accounts as they are.
  connect()->create_table(catcue_table());
  EXPECT_TRUE(connect()->has_history(catcue_table()));
  screen_writes(1, {{"DESCRIPCIO", "Caja"}});
  // Two rows are asked for and one comes back: nothing is made up for the time before the history.
  // Its old value shows that the change made without a history was kept in the account.
  EXPECT_EQ(newest(2), (std::vector<std::string>{"pantalla|1101-0000-0000-0000|1|descripcio|Caja y efectivo|Caja"}));
}

TEST_P(HistoryCommand, AFieldThatInitAddsIsRecordedToo) {
  // Replaces the catalogue from SetUp with one whose table lacks CODAGRUP, so that the recording
  // has to take in a column added later.
  catalogue_ = std::make_unique<testing::TempCatalogue>(accounts(), GetParam(), testing::table_without_codagrup());
  connect()->create_table(catcue_table());  // init: adds CODAGRUP
  screen_writes(1, {{"CODAGRUP", "101"}});
  EXPECT_EQ(newest(1), (std::vector<std::string>{"pantalla|1101-0000-0000-0000|1|codagrup||101"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryCommand, testing::each_store(), testing::store_name);

class SatResend : public History {};

TEST_P(SatResend, AChangeAtAReportedLevelAfterTheSendingCallsForAnotherOne) {
  // Nothing was ever sent: nothing to send again.
  screen_writes(2, {{"DESCRIPCIO", "Caja general y fondos"}});
  EXPECT_TRUE(accounts_to_send_again(*connect(), catcue_table()).empty());

  // Marks the point from which changes count. The description changed above lies before it and so
  // must not be reported afterwards.
  connect()->record_sending(catcue_table(), 2026, 12);
  // Below the reported levels, or a field the SAT is not sent: still nothing.
  screen_writes(3, {{"DESCRIPCIO", "Caja chica de oficina"}});
  // The type and the opening balance are not part of what is sent, even on major accounts such as
  // these two.
  screen_writes(1, {{"TIPO", "Pasivo"}});
  outside("UPDATE catcue SET iniene = '10.00' WHERE recno = 4");
  EXPECT_TRUE(accounts_to_send_again(*connect(), catcue_table()).empty());

  screen_writes(2, {{"CODAGRUP", "101.01"}});
  // The comparison yields a true value on both stores, where a plain 1 would not do for a boolean
  // column on the server. It also shows that another program's change counts like the program's
  // own.
  outside("UPDATE catcue SET deleted = (1 = 1) WHERE recno = 4");
  EXPECT_EQ(accounts_to_send_again(*connect(), catcue_table()),
            (std::set<std::string>{"1101-0001-0000-0000", "1102-0000-0000-0000"}));

  // check says so as a warning: its exit code is what the chart's own findings make it.
  const auto check_settings = settings("check");
  // Hands back the exit code and fills `out` with the findings; what goes to the error stream is
  // dropped.
  auto check = [&](std::ostringstream& out) {
    std::ostringstream err;
    const Connector connector = open_connection;
    return run_check({connector, check_settings, catcue_table(), out, err}, false);
  };
  std::ostringstream with;
  // Kept rather than compared with a fixed number: the second run, without the warning, must give
  // the same code.
  const int code = check(with);
  const std::string resend =
      "warning: the chart of accounts must be sent to the SAT again: 2 accounts of its reported levels changed since "
      "the last recorded sending: 1101-0001-0000-0000, 1102-0000-0000-0000\n";
  EXPECT_NE(with.str().find(resend), std::string::npos) << with.str();

  // A new sending covers them.
  connect()->record_sending(catcue_table(), 2027, 1);
  EXPECT_TRUE(accounts_to_send_again(*connect(), catcue_table()).empty());
  std::ostringstream without;
  EXPECT_EQ(check(without), code);
  EXPECT_EQ(without.str().find("sent to the SAT again"), std::string::npos) << without.str();
}

INSTANTIATE_TEST_SUITE_P(Stores, SatResend, testing::each_store(), testing::store_name);

// The users' role of the server: it may read the history and add to it, but never change or
// remove a row, nor say itself who or when a row was.
class ServerHistoryRights : public ::testing::Test {};

TEST_F(ServerHistoryRights, TheUsersRoleCannotChangeOrDeleteAHistoryRow) {
  if (!testing::server_available()) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
  testing::TempCatalogue catalogue(accounts(), Store::Server);
  const std::string owner_uri = catalogue.settings().database;
  const std::string owner = std::getenv("CATALOGO_TEST_PG_USER");
  const std::string reader = std::getenv("CATALOGO_TEST_PG_READER_USER");
  std::string reader_uri = owner_uri;
  // The 5 is the length of "user=". The connection string must hold the owner in that form, or
  // replace throws because nothing was found.
  reader_uri.replace(reader_uri.find("user=" + owner), owner.size() + 5, "user=" + reader);
  // Runs the statements on a connection of their own and answers with the first value, "ok" when
  // no row came back, or "ERROR" and the SQLSTATE, which unlike the message does not depend on the
  // server's language. The value is copied before the result is cleared.
  auto run = [](const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const auto status = PQresultStatus(result);
    std::string answer = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                             ? (PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "ok")
                             : std::string("ERROR ") + PQresultErrorField(result, PG_DIAG_SQLSTATE);
    PQclear(result);
    PQfinish(conn);
    return answer;
  };
  const std::string schema = run(owner_uri, "SELECT current_schema()");
  // Gives the reader what it needs to work on the accounts. No right on catcue_history is granted
  // here, so what the reader can do there comes from how the table was made.
  ASSERT_EQ(
      run(owner_uri, "GRANT USAGE ON SCHEMA " + schema + " TO " + reader + "; GRANT SELECT, UPDATE ON catcue TO " +
                         reader + "; GRANT SELECT ON catcue_reccount TO " + reader),
      "ok");
  ConnectionSettings as_reader{reader_uri, "", ""};
  as_reader.origin = "pantalla";
  {
    auto connection = open_connection(as_reader, false);
    auto table = connection->open_table(catcue_table());
    ASSERT_TRUE(table->try_lock(1));
    ASSERT_TRUE(
        table->write_fields(1, table->fetch(1, 0)->revision,
                            {{catcue_table().field_index("DESCRIPCIO"), FieldValue(std::string("Caja y efectivo"))}}));
  }
  // The row names the role that logged in, not the owner of the tables, and keeps the origin from
  // the connection's settings.
  EXPECT_EQ(run(reader_uri, "SELECT usuario || ' ' || origen FROM catcue_history ORDER BY id DESC LIMIT 1"),
            reader + " pantalla");
  // PostgreSQL's code for insufficient privilege. Comparing the code keeps a refusal apart from a
  // mistake in the SQL, which would answer with another one.
  constexpr const char* kDenied = "ERROR 42501";
  EXPECT_EQ(run(reader_uri, "DELETE FROM catcue_history"), kDenied);
  EXPECT_EQ(run(reader_uri, "UPDATE catcue_history SET nuevo = 'Caja'"), kDenied);
  EXPECT_EQ(run(reader_uri, "TRUNCATE catcue_history"), kDenied);
  // Refused because it names the column `usuario`. The same INSERT without that column passes
  // below, and the database fills in the reader's own name.
  EXPECT_EQ(run(reader_uri,
                "INSERT INTO catcue_history (usuario, origen, cuenta, recno, campo) "
                "VALUES ('" +
                    owner + "', 'pantalla', '1101-0000-0000-0000', 1, 'descripcio')"),
            kDenied);
  EXPECT_EQ(run(reader_uri,
                "INSERT INTO catcue_history (origen, cuenta, recno, campo) "
                "VALUES ('pantalla', '1101-0000-0000-0000', 1, 'descripcio') RETURNING usuario"),
            reader);
  EXPECT_EQ(run(reader_uri, "DELETE FROM catcue_sat_sendings"), kDenied);
  // The four accounts loaded are still recorded, and the reader may see them. The row it added
  // itself has another `campo` and is not counted.
  EXPECT_EQ(run(reader_uri, "SELECT count(*) FROM catcue_history WHERE campo = 'alta'"), "4");
}

}  // namespace
}  // namespace catalogo
