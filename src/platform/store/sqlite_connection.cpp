/*
 * Runs a store connection on one SQLite file: it checks where the file lives, opens it, creates,
 * counts and loads tables, and hands its current database to the table stores it opens. The SQL
 * for a table comes from a Schema built from the definition on each call. SQLite failures become
 * run-time errors here: connection errors while opening the file, open or write failures naming
 * the table afterwards. Creating and loading each run in a transaction whose commit is the last
 * step.
 */
#include "platform/store/sqlite_connection.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/store/field_codec.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/sqlite_schema.h"
#include "platform/store/sqlite_table_store.h"
#include "platform/store/store_errors.h"

namespace catalogo {
namespace {

using sqlite::Database;
using sqlite::SqliteFailure;

// A second process waits this long for a writer before the store reports the database busy.
constexpr int kBusyTimeoutMs = 5000;

// Examines the folder, not the file, since a database about to be created has no file yet. Making
// the path absolute first gives a bare name such as "data.db" a parent folder to examine.
void refuse_network_file_system(const std::string& path) {
  std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) {
    throw store_errors::connection_error(store_errors::kDatabaseUnreachable,
                                         "cannot reach the folder " + folder.string() + ": " + std::strerror(errno));
  }
  if (auto name = network_file_system_name(static_cast<long>(info.f_type))) {
    throw store_errors::connection_error(store_errors::kNetworkFileSystem,
                                         path + " is on a network file system (" + *name +
                                             "); the embedded store needs a local disk, or use a server database");
  }
}

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(std::string path, bool create) : path_(std::move(path)) {
    struct stat info {};
    if (!create && ::stat(path_.c_str(), &info) != 0) {
      throw store_errors::connection_error(store_errors::kDatabaseUnreachable, "no database file " + path_);
    }
    // Must come before open, so that no database is opened or created in a refused folder.
    refuse_network_file_system(path_);
    database_ = open(create);
  }

  std::unique_ptr<TableStore> open_table(const TableDef& table) override {
    return std::make_unique<sqlite::SqliteTableStore>(database_, table);
  }

  // The new database replaces the old one only once it has opened; if open throws, the connection
  // keeps the one it had.
  void reconnect() override { database_ = open(false); }

  void create_table(const TableDef& table) override {
    const sqlite::Schema schema(table);
    writing(table, [&] {
      sqlite::WriteTransaction transaction(*database_);
      database_->execute(schema.create_sql());
      transaction.commit();
    });
  }

  std::int64_t row_count(const TableDef& table) override {
    const sqlite::Schema schema(table);
    try {
      sqlite::Statement count(*database_, schema.count_sql());
      auto use = count.use();
      return use.step() ? use.integer(0) : 0;
    } catch (const SqliteFailure& failure) {
      throw sqlite::open_failure(table.name, failure);
    }
  }

  // Takes records until next returns false. An error from next or insert_one leaves before the
  // commit, and writing passes it on unchanged unless it is a SqliteFailure.
  void load(const TableDef& table, const std::function<bool(NewRecord&)>& next) override {
    const sqlite::Schema schema(table);
    writing(table, [&] {
      sqlite::WriteTransaction transaction(*database_);
      // Into an empty table the indexes and the counter are built once at the end, which
      // is several times faster than keeping them up to date row by row.
      const bool bulk = current_count(schema) == 0;
      if (bulk) database_->execute(schema.drop_bulk_sql());
      std::int64_t inserted = 0;
      {
        sqlite::Statement insert(*database_, schema.insert_sql());
        // One object serves every row, so whatever next does not overwrite is still there from the
        // row before.
        NewRecord record;
        while (next(record)) {
          insert_one(table, insert, record);
          ++inserted;
        }
      }
      // The block above has ended, so the insert statement is gone before the indexes are built.
      // The count is then raised once by the whole load: 500 rows add 500.
      if (bulk) {
        database_->execute(schema.create_bulk_sql());
        sqlite::Statement add(*database_, schema.add_to_count_sql());
        add.use().bind(1, inserted).step();
      }
      transaction.commit();
    });
  }

 private:
  std::shared_ptr<Database> open(bool create) {
    try {
      return std::make_shared<Database>(path_, create, kBusyTimeoutMs);
    } catch (const SqliteFailure& failure) {
      // A database still busy after the timeout gets sub-code 7008; every other failure to open
      // gets 7101.
      const int code = failure.primary() == SQLITE_BUSY ? store_errors::kSharingViolation
                                                        : store_errors::kDatabaseUnreachable;
      throw store_errors::connection_error(code, path_ + ": " + failure.what());
    }
  }

  template <class F>
  void writing(const TableDef& table, F&& body) {
    try {
      body();
    } catch (const SqliteFailure& failure) {
      throw sqlite::write_failure(table.name, failure);
    }
  }

  // Lets SqliteFailure through, unlike row_count: load calls it inside writing, which reports a
  // write failure rather than an open failure.
  std::int64_t current_count(const sqlite::Schema& schema) {
    sqlite::Statement count(*database_, schema.count_sql());
    auto use = count.use();
    return use.step() ? use.integer(0) : 0;
  }

  // A record as load gets it: every value must fit its field as it is (nothing is cut).
  static void insert_one(const TableDef& table, sqlite::Statement& insert, const NewRecord& record) {
    if (record.values.size() != table.fields.size()) {
      throw store_errors::write_error(table.name, store_errors::kWriteFailed,
                                      "a record to load has " + std::to_string(record.values.size()) +
                                          " values for " + std::to_string(table.fields.size()) + " fields");
    }
    std::vector<FieldValue> fitted;
    fitted.reserve(table.fields.size());
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
      if (const auto* text = std::get_if<std::string>(&record.values[i])) {
        // Trailing blanks do not count towards the width. The index is zero-based, so in a field
        // of width 10 a last non-blank at 9 fits and one at 10 is refused. A text of blanks alone
        // gives npos and passes.
        const auto end = text->find_last_not_of(' ');
        if (end != std::string::npos && end >= static_cast<std::size_t>(table.fields[i].width)) {
          throw store_errors::data_width_error(table.name, table.fields[i].name);
        }
      }
      fitted.push_back(fit_to_field(table, static_cast<int>(i), record.values[i]));
    }
    auto use = insert.use();
    if (record.recno > 0) {
      use.bind(1, record.recno);
    } else {
      use.bind_null(1);
    }
    use.bind(2, std::int64_t{record.deleted ? 1 : 0});
    // The numbering must match the parameters of insert_sql: with four fields and two orders, the
    // fields take 3 to 6 and the keys 7 and 8.
    int parameter = 3;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
      const FieldDef& field = table.fields[i];
      use.bind(parameter++, field.type == FieldType::Character
                                ? text_to_store(std::get<std::string>(fitted[i]), field.width)
                                : decimal_to_store(std::get<Decimal>(fitted[i]), field.decimals));
    }
    for (int order = 1; order <= static_cast<int>(table.orders.size()); ++order) {
      // Keys are made from the fitted values, the same ones stored in the columns, not from the
      // record as it arrived.
      use.bind(parameter++, order_key(table, order, fitted));
    }
    use.step();
  }

  std::string path_;
  std::shared_ptr<Database> database_;
};

}  // namespace

std::optional<std::string> network_file_system_name(long file_system_type) {
  struct Known {
    unsigned long magic;
    const char* name;
  };
  static constexpr Known kNetwork[] = {
      {0x6969, "nfs"},         {0x517B, "smb"},       {0xFF534D42, "cifs"},   {0xFE534D42, "smb2"},
      {0x5346414F, "afs"},     {0x01021997, "9p"},    {0x00C36400, "ceph"},   {0x0BD00BD0, "lustre"},
      {0x564C, "ncp"},         {0x73757245, "coda"},  {0x47504653, "gpfs"},   {0x013111A8, "ibrix"},
  };
  // Keeps the low 32 bits, because a signed type with its top bit set is sign-extended in a 64-bit
  // long: 0xFFFFFFFFFF534D42 becomes 0xFF534D42 and matches "cifs". A type not in the table yields
  // nullopt, which the connection accepts.
  const auto type = static_cast<unsigned long>(file_system_type) & 0xFFFFFFFFul;
  for (const auto& known : kNetwork) {
    if (known.magic == type) return known.name;
  }
  return std::nullopt;
}

std::unique_ptr<Connection> open_sqlite_connection(const ConnectionSettings& settings, bool create) {
  return std::make_unique<SqliteConnection>(settings.database, create);
}

}  // namespace catalogo
