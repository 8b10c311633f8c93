// The embedded store's own side: the plans of every statement (no scan of the table, no
// sort), navigation that never walks ties, keys and counts kept by triggers in plain SQL
// exactly as the store makes them, numbers other programs write, loads that are all or
// nothing, the file settings, the lock file, and the failures of opening.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/catcue.h"
#include "catalog/generate.h"
#include "platform/common/cp437.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/field_codec.h"
#include "platform/store/sqlite/connection.h"
#include "platform/store/sqlite/database.h"
#include "platform/store/sqlite/record_locks.h"
#include "platform/store/sqlite/schema.h"
#include "platform/store/store_errors.h"
#include "platform/store/workspace.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

// A raw connection to the file, as the sqlite3 shell has.
class Shell {
 public:
  explicit Shell(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
  }
  ~Shell() { sqlite3_close(db_); }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Every row, columns joined with "|".
  std::vector<std::string> rows(const std::string& sql, const std::vector<std::string>& parameters = {}) {
    sqlite3_stmt* statement = prepare(sql, parameters);
    std::vector<std::string> out;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      out.push_back(row);
    }
    sqlite3_finalize(statement);
    if (code != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    return out;
  }
  std::string value(const std::string& sql, const std::vector<std::string>& parameters = {}) {
    auto result = rows(sql, parameters);
    return result.empty() ? "" : result[0];
  }
  // Runs a statement with its parameters to its end; returns how many virtual machine
  // steps it took (the work it did).
  int steps(const std::string& sql, const std::vector<std::string>& parameters) {
    sqlite3_stmt* statement = prepare(sql, parameters);
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    const int steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
    sqlite3_finalize(statement);
    return steps;
  }

 private:
  sqlite3_stmt* prepare(const std::string& sql, const std::vector<std::string>& parameters) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      sqlite3_bind_text(statement, static_cast<int>(i) + 1, parameters[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    return statement;
  }
  sqlite3* db_ = nullptr;
};

class SqliteStore : public ::testing::Test {
 protected:
  void SetUp() override { path_ = (folder_ / "catalogo.db").string(); }

  ConnectionSettings settings() const { return {path_, "", ""}; }

  // The catalogue made and `count` generated accounts loaded.
  std::unique_ptr<Connection> generated(std::int64_t count) {
    auto connection = open_connection(settings(), true);
    connection->create_table(catcue_table());
    AccountGenerator generator(count);
    connection->load(catcue_table(), [&](NewRecord& record) { return generator.next(record); });
    return connection;
  }

  static NewRecord account(const std::string& number, const std::string& description) {
    NewRecord record;
    record.values = account_values(number, description);
    return record;
  }

  testing::TempFolder temp_{"catalogo-sqlite"};
  const std::filesystem::path& folder_ = temp_.path();
  std::string path_;
};

TEST_F(SqliteStore, NoStatementScansOrSortsTheTable) {
  generated(3000);
  Shell shell(path_);
  shell.rows("ANALYZE");  // plans chosen with statistics, as after a user's ANALYZE
  const sqlite::Schema schema(catcue_table());
  std::vector<std::string> statements = schema.read_statements();
  std::vector<int> all_fields;
  for (std::size_t field = 0; field < catcue_table().fields.size(); ++field) {
    statements.push_back(schema.update_fields_sql({static_cast<int>(field)}));
    all_fields.push_back(static_cast<int>(field));
  }
  statements.push_back(schema.update_fields_sql(all_fields));
  statements.push_back(schema.update_deleted_sql());
  for (const auto& sql : statements) {
    SCOPED_TRACE(sql);
    const auto plan = shell.rows("EXPLAIN QUERY PLAN " + sql);
    ASSERT_FALSE(plan.empty());
    for (const auto& row : plan) {
      const std::string detail = row.substr(row.rfind('|') + 1);
      EXPECT_EQ(detail.find("TEMP B-TREE"), std::string::npos) << detail;
      if (detail.find(" catcue") == std::string::npos) continue;
      const bool by_index = detail.starts_with("SEARCH catcue USING INDEX catcue_") ||
                            detail.starts_with("SCAN catcue USING INDEX catcue_") ||
                            detail.starts_with("SEARCH catcue USING INTEGER PRIMARY KEY") ||
                            detail.starts_with("SEARCH catcue_reccount USING INTEGER PRIMARY KEY");
      EXPECT_TRUE(by_index) << detail;
    }
  }
}

// The bulk scan's one statement walks the table itself in record-number order and an order's
// index otherwise: never a sort, never a walk of another index with a lookup per row.
TEST_F(SqliteStore, TheBulkScanWalksTheTableOrTheOrdersIndexWithoutSorting) {
  generated(3000);
  Shell shell(path_);
  shell.rows("ANALYZE");
  const sqlite::Schema schema(catcue_table());
  struct Case {
    int order;
    bool all;
    const char* plan;  // the start of its one step
  };
  for (const Case c : {Case{0, true, "SCAN catcue"}, Case{0, false, "SCAN catcue"},
                       Case{kOrderNumcuenta, false, "SCAN catcue USING INDEX catcue_live_numcuenta"},
                       Case{kOrderNomcta, false, "SCAN catcue USING INDEX catcue_live_nomcta"}}) {
    const std::string sql = schema.scan_sql(c.order, c.all);
    SCOPED_TRACE(sql);
    const auto plan = shell.rows("EXPLAIN QUERY PLAN " + sql);
    ASSERT_EQ(plan.size(), 1u);
    const std::string detail = plan.front().substr(plan.front().rfind('|') + 1);
    EXPECT_TRUE(detail.starts_with(c.plan)) << detail;
    EXPECT_EQ(detail.find("TEMP B-TREE"), std::string::npos) << detail;
    if (c.order == 0) EXPECT_EQ(detail, "SCAN catcue");
  }
  EXPECT_EQ(schema.scan_sql(kOrderNumcuenta, true), "");  // two indexes to merge: the runs serve it
}

TEST_F(SqliteStore, MovingOnFromATieDoesNotWalkTheOtherTies) {
  // Three thousand records with one description: the next and previous records of the one
  // in the middle are found without reading the others.
  auto connection = open_connection(settings(), true);
  connection->create_table(catcue_table());
  int n = 0;
  connection->load(catcue_table(), [&](NewRecord& record) {
    if (n == 3000) return false;
    ++n;
    record = account("1000" + std::string(8 - std::to_string(n).size(), '0') + std::to_string(n) + "0000", "Igual");
    return true;
  });
  Shell shell(path_);
  const sqlite::Schema schema(catcue_table());
  const std::string key = shell.value("SELECT key_nomcta FROM catcue WHERE recno = 1500");
  for (auto part : {sqlite::Part::Live, sqlite::Part::Marked}) {
    const auto& sql = schema.move_sql(kOrderNomcta, part);
    for (const auto* statement : {&sql.next, &sql.previous}) {
      SCOPED_TRACE(*statement);
      EXPECT_LT(shell.steps(*statement, {key, "1500"}), 200);
    }
    // A window of 8 before and 17 on: its 25 rows' columns, not the 3000 ties walked.
    SCOPED_TRACE(sql.window);
    EXPECT_LT(shell.steps(sql.window, {key, "1500", "8", "17"}), 25 * 200);
  }
  auto table = connection->open_table(catcue_table());
  const auto next = table->next(kOrderNomcta, Position{key, 1500}, Visibility::VisibleOnly);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->recno, 1501);
  const auto previous = table->previous(kOrderNomcta, Position{key, 1500}, Visibility::All);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->recno, 1499);
}

TEST_F(SqliteStore, TriggersMakeTheKeysExactlyAsTheStoreDoes) {
  generated(0);
  Shell shell(path_);
  // The rows below share one account number, as in a table made before its unique rule.
  shell.rows("DROP INDEX catcue_unique_numcuenta");
  // Every code page 437 character in a description written by another program, on insert
  // and on update, against the key the store makes for a load.
  const TableDef& table = catcue_table();
  for (int start = 1; start < 256; start += 29) {
    std::string description;
    for (int byte = start; byte < start + 29 && byte < 256; ++byte) description.push_back(static_cast<char>(byte));
    description = "x" + description;
    std::vector<FieldValue> values(table.fields.size(), FieldValue(std::string()));
    values[table.field_index("CUENTA")] = std::string("12");
    values[table.field_index("DESCRIPCIO")] = description;
    const std::string utf8 = cp437::to_utf8(description);
    SCOPED_TRACE(utf8);
    shell.rows("INSERT INTO catcue (cuenta, descripcio) VALUES ('12', ?1)", {utf8});
    const std::string recno = shell.value("SELECT max(recno) FROM catcue");
    EXPECT_EQ(shell.value("SELECT key_nomcta FROM catcue WHERE recno = ?1", {recno}),
              order_key(table, kOrderNomcta, values));
    EXPECT_EQ(shell.value("SELECT key_numcuenta FROM catcue WHERE recno = ?1", {recno}),
              order_key(table, kOrderNumcuenta, values));
    shell.rows("UPDATE catcue SET descripcio = 'otra', cuenta = '1' WHERE recno = ?1", {recno});
    EXPECT_EQ(shell.value("SELECT key_nomcta || '|' || key_numcuenta FROM catcue WHERE recno = ?1", {recno}),
              "OTRA" + std::string(26, ' ') + "|1" + std::string(15, ' '));
    shell.rows("UPDATE catcue SET descripcio = ?1, cuenta = '12' WHERE recno = ?2", {utf8, recno});
    EXPECT_EQ(shell.value("SELECT key_nomcta FROM catcue WHERE recno = ?1", {recno}),
              order_key(table, kOrderNomcta, values));
  }
  // A key column written directly is not kept; the next write of its fields mends it.
  shell.rows("UPDATE catcue SET key_nomcta = 'ZZZ' WHERE recno = 1");
  shell.rows("UPDATE catcue SET descripcio = 'Caja' WHERE recno = 1");
  EXPECT_EQ(shell.value("SELECT key_nomcta FROM catcue WHERE recno = 1"), "CAJA" + std::string(26, ' '));
}

// A table whose keys an older fold made ("Ñ" kept as it was, after "Z") gets today's keys
// and keys triggers from the next init, and keeps them from then on; its records and their
// revisions stay as they were.
TEST_F(SqliteStore, InitMakesTheKeysOfAnOlderFoldAgain) {
  auto connection = open_connection(settings(), true);
  connection->create_table(catcue_table());
  connection->load(catcue_table(), [done = false](NewRecord& record) mutable {
    if (done) return false;
    record = account("1101000000000000", cp437::from_utf8("Ñandú"));
    done = true;
    return true;
  });
  {
    Shell shell(path_);
    shell.rows("DROP TRIGGER catcue_keys_update");
    shell.rows(
        "CREATE TRIGGER catcue_keys_update AFTER UPDATE OF descripcio ON catcue BEGIN UPDATE catcue SET key_nomcta = "
        "upper(descripcio) WHERE recno = NEW.recno; END");
    shell.rows("UPDATE catcue SET key_nomcta = 'ÑANDÚ'");
  }
  connection->create_table(catcue_table());
  Shell shell(path_);
  const std::string enye =
      "N\x7F"
      "ANDU" +
      std::string(25, ' ');
  EXPECT_EQ(shell.value("SELECT key_nomcta || '|' || revision FROM catcue WHERE recno = 1"), enye + "|0");
  shell.rows("UPDATE catcue SET descripcio = 'Ñu' WHERE recno = 1");
  EXPECT_EQ(shell.value("SELECT key_nomcta FROM catcue WHERE recno = 1"),
            "N\x7F"
            "U" +
                std::string(28, ' '));
  // Today's keys are left alone by the next init.
  const std::string trigger = shell.value("SELECT sql FROM sqlite_master WHERE name = 'catcue_keys_update'");
  shell.rows("UPDATE catcue SET key_nomcta = 'untouched' WHERE recno = 1");
  connection->create_table(catcue_table());
  EXPECT_EQ(shell.value("SELECT key_nomcta FROM catcue WHERE recno = 1"), "untouched");
  EXPECT_EQ(shell.value("SELECT sql FROM sqlite_master WHERE name = 'catcue_keys_update'"), trigger);
}

TEST_F(SqliteStore, TheCountAndTheRevisionFollowEveryWriter) {
  auto connection = generated(10);
  Shell shell(path_);
  auto table = connection->open_table(catcue_table());
  EXPECT_EQ(table->record_count(), 10);
  shell.rows("INSERT INTO catcue (cuenta) VALUES ('9999')");
  shell.rows("INSERT INTO catcue (cuenta) VALUES ('9998')");
  shell.rows("DELETE FROM catcue WHERE recno = 3");
  EXPECT_EQ(table->record_count(), 11);
  EXPECT_EQ(connection->row_count(catcue_table()), 11);
  const auto before = table->fetch(4, 0);
  ASSERT_TRUE(before);
  shell.rows("UPDATE catcue SET tipo = 'Orden' WHERE recno = 4");
  shell.rows("UPDATE catcue SET deleted = 1 WHERE recno = 4");
  const auto after = table->fetch(4, 0);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->revision, before->revision + 2);
  EXPECT_TRUE(after->deleted);
  // The store's own write bumps it by one, and only once.
  ASSERT_TRUE(table->try_lock(4));
  EXPECT_EQ(table->write_fields(4, after->revision, {{catcue_table().field_index("DESCRIPCIO"), std::string("Nueva")}}),
            after->revision + 1);
  EXPECT_EQ(table->fetch(4, 0)->revision, after->revision + 1);
}

TEST_F(SqliteStore, NumbersOtherProgramsWriteAreReadExactly) {
  generated(1);
  Shell shell(path_);
  struct Case {
    const char* value;  // SQL literal
    Decimal read;
  };
  const Case cases[] = {{"12.5", Decimal(1250, 2)},
                        {"100", Decimal(10000, 2)},
                        {"'1234567890123.45'", Decimal(123456789012345, 2)},
                        {"-0.1", Decimal(-10, 2)},
                        {"'1.5e3'", Decimal(150000, 2)},
                        {"' 7 '", Decimal(700, 2)},
                        {"'no es número'", Decimal(0, 2)}};
  auto connection = open_connection(settings(), false);
  auto table = connection->open_table(catcue_table());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    shell.rows(std::string("UPDATE catcue SET iniene = ") + c.value + " WHERE recno = 1");
    EXPECT_EQ(std::get<Decimal>(table->fetch(1, 0)->values[catcue_table().field_index("INIENE")]), c.read);
  }
  // Numbers are kept as text (a numeric column would turn them into binary fractions).
  shell.rows("UPDATE catcue SET iniene = 0.1 WHERE recno = 1");
  EXPECT_EQ(shell.value("SELECT typeof(iniene) || ' ' || iniene FROM catcue WHERE recno = 1"), "text 0.1");
}

TEST_F(SqliteStore, ALoadIsAllOrNothing) {
  auto connection = open_connection(settings(), true);
  connection->create_table(catcue_table());
  struct Case {
    const char* what;
    std::function<void(int n, NewRecord& record)> spoil;
    const char* description;  // "" for an exception of the source's own
  };
  const Case cases[] = {
      {"the source fails",
       [](int n, NewRecord&) {
         if (n == 500) throw std::runtime_error("línea 500 mala");
       },
       ""},
      {"a text too wide",
       [](int n, NewRecord& r) {
         if (n == 500) r.values[4] = std::string(31, 'x');
       },
       "Data width error"},
      {"a number too wide",
       [](int n, NewRecord& r) {
         if (n == 500) r.values[8] = Decimal(1000000000000000, 0);
       },
       "Data width error"},
      {"a record number taken",
       [](int n, NewRecord& r) {
         if (n == 500) r.recno = 1;
       },
       "Write error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AccountGenerator generator(1000);
    int n = 0;
    try {
      connection->load(catcue_table(), [&](NewRecord& record) {
        if (!generator.next(record)) return false;
        c.spoil(++n, record);
        return true;
      });
      ADD_FAILURE() << "loaded";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.info().description, c.description);
    } catch (const std::runtime_error&) {
      EXPECT_STREQ(c.description, "");
    }
    EXPECT_EQ(connection->row_count(catcue_table()), 0);
    EXPECT_EQ(Shell(path_).value("SELECT count(*) FROM catcue"), "0");
  }
  // After the failures the table takes loads as before, indexes and all.
  AccountGenerator generator(100);
  connection->load(catcue_table(), [&](NewRecord& record) { return generator.next(record); });
  auto table = connection->open_table(catcue_table());
  EXPECT_EQ(table->record_count(), 100);
  EXPECT_TRUE(table->seek(kOrderNumcuenta, "1000", Visibility::VisibleOnly).prefix_match);
}

TEST_F(SqliteStore, LoadsAppendWithKeysAndCountsRight) {
  auto connection = generated(50);
  std::vector<NewRecord> more = {account("0500000000000000", "Primera"), account("9999999999999999", "zzz final")};
  std::size_t next = 0;
  connection->load(catcue_table(), [&](NewRecord& record) {
    if (next == more.size()) return false;
    record = more[next++];
    return true;
  });
  auto table = connection->open_table(catcue_table());
  EXPECT_EQ(table->record_count(), 52);
  const auto first = table->first(kOrderNumcuenta, Visibility::All);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->recno, 51);
  const auto last = table->last(kOrderNomcta, Visibility::All);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->recno, 52);
}

TEST_F(SqliteStore, TheFileIsInWalModeWithFullSynchronousCommits) {
  generated(10);  // a load into an empty table goes through the rollback journal meanwhile
  Shell shell(path_);
  EXPECT_EQ(shell.value("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(shell.value("PRAGMA page_size"), "16384");
  // synchronous and the busy timeout are settings of each connection: the store's own.
  sqlite::Database database(path_, false, 1234);
  sqlite::Statement synchronous(database, "PRAGMA synchronous");
  auto use = synchronous.use();
  ASSERT_TRUE(use.step());
  EXPECT_EQ(use.integer(0), 2);  // FULL
  sqlite::Statement timeout(database, "PRAGMA busy_timeout");
  auto busy = timeout.use();
  ASSERT_TRUE(busy.step());
  EXPECT_EQ(busy.integer(0), 1234);
}

TEST_F(SqliteStore, RecordLocksAreTakenInTheLockFileBesideTheDatabase) {
  auto connection = generated(10);
  auto table = connection->open_table(catcue_table());
  ASSERT_TRUE(table->try_lock(7));
  const std::string lock_file = sqlite::lock_file_path(path_, "catcue");
  EXPECT_EQ(lock_file, path_ + "-catcue.lock");
  // What another handle sees: a write lock on byte 7 of the lock file, none on the database.
  auto lock_at = [](const std::string& file, off_t start) {
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = 1;
    const int result = ::fcntl(fd, F_OFD_GETLK, &probe);
    ::close(fd);
    return result == 0 ? probe.l_type : -1;
  };
  EXPECT_EQ(lock_at(lock_file, 7), F_WRLCK);
  EXPECT_EQ(lock_at(lock_file, 6), F_UNLCK);
  EXPECT_EQ(lock_at(path_, 7), F_UNLCK);
  table->unlock_all();
  EXPECT_EQ(lock_at(lock_file, 7), F_UNLCK);
  EXPECT_FALSE(table->holds_lock(7));
}

// Another user of a shared folder may put a link or a FIFO where the lock file goes: the
// table is not opened through it, and nothing is made or written where a link points.
TEST_F(SqliteStore, APlantedLockFileIsRefused) {
  generated(3).reset();
  const std::string lock_file = sqlite::lock_file_path(path_, "catcue");
  const auto victim = folder_ / "victim";
  for (const std::string what : {"link", "fifo"}) {
    SCOPED_TRACE(what);
    std::filesystem::remove(lock_file);
    if (what == "link") {
      std::filesystem::create_symlink(victim, lock_file);
    } else {
      ASSERT_EQ(::mkfifo(lock_file.c_str(), 0666), 0);
    }
    try {
      open_connection(settings(), false)->open_table(catcue_table());
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.info().kind, ErrorKind::Open);
      EXPECT_EQ(error.info().sub_code, store_errors::kLockFileUnavailable);
    }
    EXPECT_FALSE(std::filesystem::exists(victim));
  }
}

// Another member of a shared folder removes the lock file, or puts another in its place,
// while a session holds a record: no second session may then hold the same record through a
// new file. It is refused while the old file is held; the holder's own next lock is refused
// too; once every holder has left, the file in place is the catalogue's.
TEST_F(SqliteStore, ALockFileRemovedOrReplacedWhileHeldIsNeverSplit) {
  generated(3).reset();
  const std::string lock_file = sqlite::lock_file_path(path_, "catcue");
  for (const std::string what : {"removed", "replaced"}) {
    SCOPED_TRACE(what);
    auto holder = open_connection(settings(), false);
    auto held = holder->open_table(catcue_table());
    ASSERT_TRUE(held->try_lock(2));
    std::filesystem::remove(lock_file);
    if (what == "replaced") std::ofstream(lock_file) << "";
    try {
      open_connection(settings(), false)->open_table(catcue_table());
      ADD_FAILURE() << "a second session opened the table through another lock file";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.info().kind, ErrorKind::Open);
      EXPECT_EQ(error.info().sub_code, store_errors::kLockFileUnavailable);
      EXPECT_NE(error.info().detail.english().find("was removed or replaced"), std::string::npos)
          << error.info().detail.english();
    }
    try {
      held->try_lock(3);
      ADD_FAILURE() << "locked through a file the path no longer names";
    } catch (const RuntimeError& error) {
      EXPECT_NE(error.info().detail.english().find("was removed or replaced"), std::string::npos)
          << error.info().detail.english();
    }
    EXPECT_TRUE(held->holds_lock(2));
    EXPECT_FALSE(held->holds_lock(3));
    held.reset();
    holder.reset();
    auto after = open_connection(settings(), false)->open_table(catcue_table());
    EXPECT_TRUE(after->try_lock(2));
  }
}

// A copy of the catalogue (a restored backup) gets a lock file of its own without a word.
TEST_F(SqliteStore, ACopiedCatalogueTakesItsOwnLockFile) {
  generated(3).reset();
  auto original = open_connection(settings(), false)->open_table(catcue_table());
  ASSERT_TRUE(original->try_lock(2));
  const std::string copy = (folder_ / "copia.db").string();
  std::filesystem::copy_file(path_, copy);
  auto copied = open_connection({copy, "", ""}, false)->open_table(catcue_table());
  EXPECT_TRUE(copied->try_lock(2));
}

// Sessions opening a catalogue no session has opened yet, all at the same moment: every one
// opens it, and all lock records through one lock file, the one the catalogue records.
TEST_F(SqliteStore, SessionsOpeningANewCatalogueAtOnceAllOpenAndShareOneLockFile) {
  generated(3).reset();
  ASSERT_EQ(Shell(path_).value("SELECT count(*) FROM sqlite_master WHERE name = 'catalogo_lock_files'"), "0");
  constexpr int kSessions = 8;
  int start[2];
  int answers[2];
  int leave[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(answers), 0);
  ASSERT_EQ(::pipe(leave), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kSessions; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(start[1]);
      ::close(answers[0]);
      ::close(leave[1]);
      char byte = 0;
      // Every session waits here until the test lets all of them go at once.
      if (::read(start[0], &byte, 1) != 0) ::_exit(2);
      char answer = 'E';
      std::unique_ptr<Connection> connection;
      std::unique_ptr<TableStore> table;
      try {
        connection = open_connection(settings(), false);
        table = connection->open_table(catcue_table());
        answer = table->try_lock(1) ? 'L' : 'R';
      } catch (const std::exception&) {
        answer = 'E';
      }
      if (::write(answers[1], &answer, 1) != 1) ::_exit(2);
      // Each keeps what it holds until every answer is in.
      while (::read(leave[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(start[0]);
  ::close(answers[1]);
  ::close(leave[0]);
  ::close(start[1]);
  std::string got;
  char answer = 0;
  while (got.size() < kSessions && ::read(answers[0], &answer, 1) == 1) got += answer;
  ::close(answers[0]);
  struct stat lock_file {};
  const bool named = ::stat(sqlite::lock_file_path(path_, "catcue").c_str(), &lock_file) == 0;
  const std::string recorded = Shell(path_).value("SELECT lock_inode FROM catalogo_lock_files");
  ::close(leave[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, "L" + std::string(kSessions - 1, 'R')) << "E: not opened, L: got record 1, R: refused it";
  ASSERT_TRUE(named);
  EXPECT_EQ(recorded, std::to_string(lock_file.st_ino));
}

// A write is never begun while a read of the same connection is still under way: SQLite would
// not let it wait for another session's write, so it would fail only when one is there.
TEST_F(SqliteStore, AWriteIsRefusedWhileTheConnectionIsStillReading) {
  generated(3).reset();
  sqlite::Database database(path_, false, 1000);
  sqlite::Statement rows(database, "SELECT recno FROM catcue ORDER BY recno");
  {
    auto use = rows.use();
    ASSERT_TRUE(use.step());
    try {
      sqlite::WriteTransaction refused(database);
      ADD_FAILURE() << "a write began while a read was under way";
    } catch (const sqlite::Failure& failure) {
      EXPECT_EQ(failure.code(), SQLITE_MISUSE);
      EXPECT_NE(std::string(failure.what()).find("SELECT recno FROM catcue"), std::string::npos) << failure.what();
    }
  }
  sqlite::WriteTransaction after(database);
  database.execute("UPDATE catcue SET descripcio = 'Caja' WHERE recno = 2");
  after.commit();
  EXPECT_EQ(Shell(path_).value("SELECT descripcio FROM catcue WHERE recno = 2").substr(0, 4), "Caja");
}

// A session's presence is its shared lock at its database's offset; an inode number that
// another file took over, locked at other offsets, is not one.
TEST(LockFileUse, SeenInTheKernelsTableWhileAHandleIsOpen) {
  testing::TempFolder folder("catalogo-locks");
  const std::string path = (folder.path() / "x.lock").string();
  const sqlite::FileIdentity database{makedev(8, 2), 77};
  const sqlite::FileIdentity other_database{makedev(8, 2), 78};
  sqlite::FileIdentity identity;
  {
    sqlite::RecordLocks locks(path, database);
    identity = locks.identity();
    std::filesystem::remove(path);
    EXPECT_TRUE(sqlite::file_in_use(identity, database));
    EXPECT_FALSE(sqlite::file_in_use(identity, other_database));
  }
  EXPECT_FALSE(sqlite::file_in_use(identity, database));

  // The offset a session of `database` holds, as the kernel lists it.
  std::string offset;
  {
    sqlite::RecordLocks locks(path, database);
    ASSERT_TRUE(locks.try_lock(5));
    std::ifstream in("/proc/locks");
    std::ostringstream inode;
    inode << ':' << locks.identity().inode << ' ';
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(inode.str());
      if (at != std::string::npos && line.find(" 5 5") == std::string::npos) {
        offset =
            line.substr(at + inode.str().size(), line.find(' ', at + inode.str().size()) - at - inode.str().size());
      }
    }
  }
  ASSERT_FALSE(offset.empty());
  const std::string table = (folder.path() / "locks").string();
  std::ofstream(table) << "1: OFDLCK  ADVISORY  READ  -1 08:02:1049155 " << offset << ' ' << offset << "\n"
                       << "2: OFDLCK  ADVISORY  READ  -1 08:02:1049156 0 0\n"
                       << "3: POSIX  ADVISORY  WRITE 77 fd:01:12 " << offset << ' ' << offset << "\n"
                       << "3: -> POSIX  ADVISORY  WRITE 78 fd:01:13 " << offset << " EOF\n";
  EXPECT_TRUE(sqlite::file_in_use({makedev(8, 2), 1049155}, database, table));
  EXPECT_TRUE(sqlite::file_in_use({makedev(0xfd, 1), 13}, database, table));
  EXPECT_FALSE(sqlite::file_in_use({makedev(8, 2), 1049156}, database, table)) << "a reused inode, other offsets";
  EXPECT_FALSE(sqlite::file_in_use({makedev(8, 2), 104915}, database, table));
  EXPECT_FALSE(sqlite::file_in_use({makedev(8, 3), 1049155}, database, table));
  EXPECT_FALSE(sqlite::file_in_use({makedev(8, 2), 1049155}, other_database, table));
  EXPECT_THROW(sqlite::file_in_use(identity, database, (folder.path() / "none").string()), std::system_error);
}

TEST_F(SqliteStore, OpeningFailsWithTheRightError) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool create;
    int sub_code;
  };
  const Case cases[] = {
      {"no file", [] {}, false, store_errors::kDatabaseUnreachable},
      {"no folder", [&] { path_ = (folder_ / "no" / "catalogo.db").string(); }, true,
       store_errors::kDatabaseUnreachable},
      {"not a database", [&] { std::ofstream(path_) << std::string(5000, 'x'); }, false,
       store_errors::kDatabaseUnreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    path_ = (folder_ / "catalogo.db").string();
    std::filesystem::remove(path_);
    c.prepare();
    try {
      open_connection(settings(), c.create)->open_table(catcue_table());
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.info().kind, ErrorKind::Open);
      EXPECT_EQ(error.info().description, "Open error");
      EXPECT_EQ(error.info().sub_code, c.sub_code);
      EXPECT_TRUE(error.info().can_retry);
      EXPECT_NE(error.info().detail.english().find("catalogo.db"), std::string::npos) << error.info().detail.english();
    }
  }
  // A database without the table: an open error naming the table.
  path_ = (folder_ / "catalogo.db").string();
  std::filesystem::remove(path_);
  auto connection = open_connection(settings(), true);
  try {
    connection->open_table(catcue_table());
    ADD_FAILURE() << "opened";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.info().filename, "CATCUE");
    EXPECT_EQ(error.info().sub_code, store_errors::kTableMissing);
    EXPECT_EQ(RuntimeError::first_line(error.info()), "Error ADSCDX/7103  Open error: CATCUE");
  }
}

// What a user who may not write the file or its folder gets: the records, and "Write not
// allowed" for a lock; nothing is made beside the file. Run in a child process, as an
// unprivileged user when the tests run as root (who may write anything).
TEST_F(SqliteStore, AReadOnlyDatabaseInAReadOnlyFolderIsReadAndRefusesWrites) {
  generated(10).reset();
  std::filesystem::permissions(path_, std::filesystem::perms(0444));
  std::filesystem::permissions(folder_, std::filesystem::perms(0555));
  enum : int { kRead = 1, kRefused = 2 };
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    int outcome = 0;
    try {
      auto table = open_connection(settings(), false)->open_table(catcue_table());
      if (table->record_count() == 10 && table->first(1, Visibility::All).has_value()) outcome |= kRead;
      try {
        table->try_lock(1);
      } catch (const RuntimeError& error) {
        if (error.info().description == "Write not allowed") outcome |= kRefused;
      }
    } catch (...) {
    }
    ::_exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::filesystem::permissions(folder_, std::filesystem::perms(0755));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kRead | kRefused);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
}

TEST_F(SqliteStore, NetworkFileSystemsAreRecognised) {
  struct Case {
    long type;
    const char* name;  // nullptr: local
  };
  const Case cases[] = {{0x6969, "nfs"},       {0xFF534D42, "cifs"}, {0xFE534D42, "smb2"},  {0x517B, "smb"},
                        {0x01021997, "9p"},    {0xEF53, nullptr},    {0x01021994, nullptr},  // ext4, tmpfs
                        {0x58465342, nullptr}, {0x9123683E, nullptr}};                       // xfs, btrfs
  for (const auto& c : cases) {
    const auto name = sqlite::network_file_system_name(c.type);
    if (c.name == nullptr) {
      EXPECT_FALSE(name) << std::hex << c.type;
    } else {
      ASSERT_TRUE(name) << std::hex << c.type;
      EXPECT_EQ(*name, c.name);
    }
  }
}

}  // namespace
}  // namespace catalogo
