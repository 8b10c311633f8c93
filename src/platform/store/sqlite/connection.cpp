/*
 * Opens one SQLite database file and works as the store's connection to it: it makes tables,
 * counts and bulk-loads records, and reads the change history. Opening rules out a missing file
 * (unless it may be created) and a network folder, then makes the handle that later calls use
 * until reconnect replaces it. Schema and HistorySql supply SQL texts, which are run here in the
 * order they need. The writes of several steps (create_table, a repairing recount, load) each hold
 * one WriteTransaction, so a failure leaves none of their steps behind; writing() then turns the
 * Failure into the store's run-time error.
 */
#include "platform/store/sqlite/connection.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/store/field_codec.h"
#include "platform/store/load_feed.h"
#include "platform/store/sqlite/company.h"
#include "platform/store/sqlite/database.h"
#include "platform/store/sqlite/history.h"
#include "platform/store/sqlite/schema.h"
#include "platform/store/sqlite/table.h"
#include "platform/store/store_errors.h"

namespace catalogo::sqlite {
namespace {

// The keys trigger's text as the database keeps it ("" when there is none).
std::string stored_keys_trigger(Database& database, const Schema& schema) {
  Statement stored(database, Schema::stored_trigger_sql());
  auto row = stored.use();
  row.bind(1, schema.keys_trigger_name());
  // The text is copied while `row` still lives: its bytes belong to SQLite and are lost once the
  // Use resets the statement.
  return row.step() ? std::string(row.text(0)) : std::string();
}

// A second process waits this long for a writer before the store reports the database busy.
constexpr int kBusyTimeoutMs = 5000;

// Asks about the folder, not the file, since with `create` the file may not exist yet. The path is
// made absolute first because a bare name such as "cuentas.db" has an empty parent_path; run from
// /srv/datos, its folder becomes /srv/datos.
void refuse_network_file_system(const std::string& path, const std::string& shown) {
  std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) {
    throw store_errors::connection_error(
        store_errors::kDatabaseUnreachable,
        msg("the folder of {1} cannot be reached: {2}", {shown, std::strerror(errno)}));
  }
  if (auto name = network_file_system_name(static_cast<long>(info.f_type))) {
    throw store_errors::connection_error(
        store_errors::kNetworkFileSystem,
        msg("{1} is on a network file system ({2}); the embedded store needs a local disk, or use a "
            "server database",
            {shown, *name}));
  }
}

// The connection's settings while it loads, put back on every way out: a larger page cache
// and sorter threads for the indexes, and, into an empty table, the
// rollback journal instead of the log, so the file is written once rather than twice (log,
// then checkpoint). The journal mode changes only when no other connection has the file
// open; otherwise it stays WAL.
class LoadSettings {
 public:
  LoadSettings(Database& database, bool empty) : database_(database) {
    // A negative cache_size counts KiB, so this is 65536 / 1024 = 64 MiB; the destructor's -2000
    // is SQLite's usual size, about 2 MB.
    database_.execute("PRAGMA cache_size=-65536; PRAGMA threads=4");
    if (!empty) return;
    try {
      // A refusal is no error for the load, which goes on with the log. journal_changed_ tells the
      // destructor whether there is a mode to put back.
      database_.execute("PRAGMA journal_mode=DELETE");
      journal_changed_ = true;
    } catch (const Failure&) {
      journal_changed_ = false;
    }
  }
  ~LoadSettings() {
    // sqlite3_exec with its result ignored, rather than execute, which throws: an exception
    // leaving a destructor would end the process.
    if (journal_changed_) sqlite3_exec(database_.handle(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(database_.handle(), "PRAGMA cache_size=-2000; PRAGMA threads=0", nullptr, nullptr, nullptr);
  }
  LoadSettings(const LoadSettings&) = delete;
  LoadSettings& operator=(const LoadSettings&) = delete;

 private:
  Database& database_;
  bool journal_changed_ = false;
};

// The constructor either leaves an open database_ or throws, so the methods use it without testing
// for null. open returns a new handle or throws, so a failed reconnect keeps the old one.
class StoreConnection final : public Connection {
 public:
  StoreConnection(std::string path, bool create, std::string origin)
      : path_(std::move(path)), shown_(shown_database_setting(path_)), origin_(std::move(origin)) {
    struct stat info {};
    if (!create && ::stat(path_.c_str(), &info) != 0) {
      // Copied at once, since a later library call may overwrite errno before the message is
      // built.
      const int error = errno;
      // A file that may be there but cannot be reached (a folder this user may not enter, a
      // loop of links) says why, never that it is missing.
      if (error != ENOENT && error != ENOTDIR) {
        throw store_errors::connection_error(
            store_errors::kDatabaseUnreachable,
            msg("the database file {1} cannot be reached: {2}", {shown_, std::strerror(error)}));
      }
      throw store_errors::connection_error(store_errors::kDatabaseUnreachable, msg("no database file {1}", {shown_}));
    }
    // Must come before open, which sets WAL mode and, with `create`, would already have made the
    // file in the refused folder.
    refuse_network_file_system(path_, shown_);
    database_ = open(create);
  }

  std::unique_ptr<TableStore> open_table(const TableDef& table) override {
    return std::make_unique<Table>(database_, table, origin_);
  }

  // Passes false even when the connection was first made with `create`: a file that has gone is
  // reported, not replaced by an empty one.
  void reconnect() override { database_ = open(false); }

  void create_table(const TableDef& table) override {
    const Schema schema(table);
    writing(table, [&] {
      WriteTransaction transaction(*database_);
      // Missing columns are added before the history triggers are made, since the update trigger
      // names every field of the table and would fail on firing if one were absent.
      database_->execute(schema.add_missing_columns_sql(column_names(*database_, schema)));
      database_->execute(schema.create_sql());
      make_unique_indexes(schema);
      // The trigger text SQLite keeps is what tells whether the keys are up to date; the rekeying
      // is skipped when keys_current accepts it.
      if (!schema.keys_current(stored_keys_trigger(*database_, schema))) database_->execute(schema.rekey_sql());
      database_->execute(HistorySql(table).create_sql());
      transaction.commit();
    });
  }

  std::int64_t row_count(const TableDef& table) override {
    const Schema schema(table);
    try {
      Statement count(*database_, schema.count_sql());
      auto use = count.use();
      return use.step() ? use.integer(0) : 0;
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Open, table.name, failure);
    }
  }

  // Without `repair` the two counts are only read. With it they are read under the write lock, so
  // no other process can add a record between the count and its correction. Either way the result
  // is what was found before any repair: 120 rows against a kept count of 118 returns that pair,
  // although the kept count is then made again.
  Recount recount(const TableDef& table, bool repair) override {
    const Schema schema(table);
    Recount counts;
    const auto count = [&] {
      Statement both(*database_, schema.counts_sql());
      auto use = both.use();
      use.step();
      counts = {use.integer(0), use.integer(1)};
    };
    if (!repair) {
      try {
        count();
      } catch (const Failure& failure) {
        throw failure_error(store_errors::Operation::Read, table.name, failure);
      }
      return counts;
    }
    writing(table, [&] {
      WriteTransaction transaction(*database_);
      count();
      if (counts.rows != counts.kept) database_->execute(schema.recount_sql());
      transaction.commit();
    });
    return counts;
  }

  void load(const TableDef& table, const std::function<bool(NewRecord&)>& next) override {
    const Schema schema(table);
    const HistorySql history(table);
    // Made before the transaction and destroyed after it, because SQLite does not change to or
    // from WAL inside a transaction.
    LoadSettings settings(*database_, current_count(schema) == 0);
    writing(table, [&] {
      WriteTransaction transaction(*database_);
      // The mark is written inside the transaction, so a load that fails takes it away with the
      // rollback. Being declared later, the writer finalizes its statements before that rollback
      // runs.
      WriterMark writer(*database_, table, origin_);
      writer.mark();
      // Counted again under the write lock: another process may have added records since the count
      // taken for the settings, and the choice of what to drop and remake rests on this one.
      const bool empty = current_count(schema) == 0;
      const bool with_history = sqlite::has_history(*database_, history);
      // Taken before the first insert, as the line between old and new records: with 120 here, the
      // history statement below records the rows from 121 up.
      const std::int64_t highest = highest_recno(schema);
      database_->execute(schema.drop_for_load_sql(empty));
      // Dropping and remaking the trigger are both part of the transaction, so a load that fails
      // gets it back by the rollback.
      if (with_history) database_->execute(history.drop_for_load_sql());
      std::int64_t inserted = 0;
      {
        Statement insert(*database_, schema.insert_sql());
        LoadFeed feed(table, next, /*with_keys=*/true);
        LoadFeed::Batch batch;
        while (feed.take(batch)) {
          // The texts are bound without copying, so the batch must not be refilled until
          // insert_one has returned; take runs only between such rounds.
          for (std::size_t i = 0; i < batch.used; ++i) insert_one(insert, batch.rows[i]);
          inserted += static_cast<std::int64_t>(batch.used);
        }
      }
      database_->execute(schema.remake_after_load_sql(empty));
      if (empty) make_unique_indexes(schema);
      if (with_history) {
        // One row per record loaded, written at once: far cheaper than the row trigger.
        Statement record(*database_, history.record_load_sql());
        record.use().bind(1, highest).step();
        database_->execute(history.remake_after_load_sql());
      }
      // The kept count is raised once by the total, not per row: batches of 1000, 1000 and 250 add
      // 2250.
      Statement add(*database_, schema.add_to_count_sql());
      add.use().bind(1, inserted).step();
      // Comes after the history rows, which read the mark for their user and origin, and before
      // the commit, so that no later write of another program is recorded under this user.
      writer.unmark();
      transaction.commit();
    });
  }

  std::optional<CompanyData> company() override { return read_company(*database_); }
  void create_company_table() override { sqlite::create_company_table(*database_); }
  void write_company(const std::optional<std::string>& name, const std::optional<std::string>& rfc) override {
    sqlite::write_company(*database_, name, rfc);
  }
  // One file gives one listing; where no company is stored, its data are the empty CompanyData.
  std::vector<CompanyListing> companies(const TableDef& table) override {
    return {{shown_, read_company(*database_).value_or(CompanyData{}), row_count(table)}};
  }

  bool has_history(const TableDef& table) override {
    try {
      // The qualifier is needed: inside the class the plain name finds this method, not the free
      // function.
      return sqlite::has_history(*database_, HistorySql(table));
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Open, table.name, failure);
    }
  }

  void read_history(const TableDef& table, const HistoryFilter& filter,
                    const std::function<void(const HistoryEntry&)>& each) override {
    const HistorySql history(table);
    require_history(table, history);
    try {
      Statement read(*database_, history.read_sql());
      auto rows = read.use();
      rows.bind(1, filter.account).bind(2, filter.since).bind(3, filter.user);
      rows.bind(4, std::int64_t{filter.since_last_sending ? 1 : 0});
      // One entry is refilled for each row, so `each` must copy whatever it keeps. The statement
      // is still stepping during the call, so a WriteTransaction begun there on this connection
      // throws SQLITE_MISUSE.
      HistoryEntry entry;
      while (rows.step()) {
        entry.when = rows.text(0);
        entry.user = rows.text(1);
        entry.origin = rows.text(2);
        entry.account = rows.text(3);
        entry.recno = rows.integer(4);
        entry.field = rows.text(5);
        entry.old_value = rows.text(6);
        entry.new_value = rows.text(7);
        each(entry);
      }
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Read, table.name, failure);
    }
  }

  void record_sending(const TableDef& table, int year, int month) override {
    const HistorySql history(table);
    require_history(table, history);
    // No WriteTransaction is needed: a single INSERT is a transaction of its own in SQLite,
    // including the subquery that reads the last change.
    writing(table, [&] {
      Statement record(*database_, history.record_sending_sql());
      record.use().bind(1, std::int64_t{year}).bind(2, std::int64_t{month}).step();
    });
  }

 private:
  std::shared_ptr<Database> open(bool create) {
    try {
      return std::make_shared<Database>(path_, create, kBusyTimeoutMs);
    } catch (const Failure& failure) {
      // primary() drops the extended part of the code, so SQLITE_BUSY_RECOVERY (261 = 256 + 5) is
      // also taken as SQLITE_BUSY (5).
      if (failure.primary() == SQLITE_BUSY || failure.primary() == SQLITE_LOCKED) {
        throw store_errors::connection_error(store_errors::kSharingViolation,
                                             Message(shown_ + ": ") + failure.message(),
                                             store_errors::kSharingViolationOsCode);
      }
      throw store_errors::connection_error(store_errors::kDatabaseUnreachable,
                                           Message(shown_ + ": ") + failure.message());
    }
  }

  // Runs `body` and translates only Failure; other exceptions, such as one from a caller's
  // function, pass unchanged. A transaction opened inside `body` has been rolled back by the time
  // the catch runs.
  template <class F>
  void writing(const TableDef& table, F&& body) {
    try {
      body();
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Write, table.name, failure);
    }
  }

  // Visible records that already break a unique order's rule leave its index unmade: the
  // table is used as it is, the store's adds still check, and check reports the records.
  void make_unique_indexes(const Schema& schema) {
    try {
      database_->execute(schema.unique_indexes_sql());
    } catch (const Failure& failure) {
      // A broken constraint undoes only the CREATE INDEX statement, so the caller's transaction
      // can go on and commit. Other failures are rethrown and end it.
      if (failure.primary() != SQLITE_CONSTRAINT) throw;
    }
  }

  void require_history(const TableDef& table, const HistorySql& history) {
    if (!has_history(table)) {
      throw store_errors::open_error(
          table.name, store_errors::kTableMissing,
          msg("the database {1} has no table {2} (catalogo init makes it)", {shown_, history.history_table()}));
    }
  }

  // Gives 0 for an empty table, where max() is NULL, so that "above the highest" then takes in
  // every positive recno.
  std::int64_t highest_recno(const Schema& schema) {
    Statement highest(*database_, "SELECT coalesce(max(recno), 0) FROM " + schema.table_name());
    auto use = highest.use();
    return use.step() ? use.integer(0) : 0;
  }

  // Lets a Failure out untranslated, unlike row_count, so that inside writing() it is reported as
  // a failed write.
  std::int64_t current_count(const Schema& schema) {
    Statement count(*database_, schema.count_sql());
    auto use = count.use();
    return use.step() ? use.integer(0) : 0;
  }

  // Binds recno to ?1, the deleted flag to ?2 and the texts from ?3 on, so the order of row.texts
  // must match the columns of insert_sql. A recno of 0 or less is bound as NULL. The Use clears
  // the bindings on return, so none still points into the row.
  static void insert_one(Statement& insert, const StoredRow& row) {
    auto use = insert.use();
    if (row.recno > 0) {
      use.bind(1, row.recno);
    } else {
      use.bind_null(1);
    }
    use.bind(2, std::int64_t{row.deleted ? 1 : 0});
    for (std::size_t i = 0; i < row.texts.size(); ++i) use.bind_static(static_cast<int>(i) + 3, row.texts[i]);
    use.step();
  }

  // Must stay declared before shown_, whose initializer reads this member after the argument has
  // been moved into it.
  std::string path_;
  std::string shown_;  // the path as messages show it
  std::string origin_;
  std::shared_ptr<Database> database_;
};

}  // namespace

std::optional<std::string> network_file_system_name(long file_system_type) {
  struct Known {
    unsigned long magic;
    const char* name;
  };
  static constexpr Known kNetwork[] = {
      {0x6969, "nfs"},     {0x517B, "smb"},      {0xFF534D42, "cifs"}, {0xFE534D42, "smb2"},
      {0x5346414F, "afs"}, {0x01021997, "9p"},   {0x00C36400, "ceph"}, {0x0BD00BD0, "lustre"},
      {0x564C, "ncp"},     {0x73757245, "coda"}, {0x47504653, "gpfs"}, {0x013111A8, "ibrix"},
  };
  // f_type is signed on some platforms, so a type with its top bit set can arrive sign-extended:
  // 0xFFFFFFFFFF534D42 is cut to 0xFF534D42 and found as "cifs". A type not in the table counts as
  // local.
  const auto type = static_cast<unsigned long>(file_system_type) & 0xFFFFFFFFul;
  for (const auto& known : kNetwork) {
    if (known.magic == type) return known.name;
  }
  return std::nullopt;
}

std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create) {
  return std::make_unique<StoreConnection>(settings.database, create, settings.origin);
}

}  // namespace catalogo::sqlite
