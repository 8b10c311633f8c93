// The embedded store's statements run bare through the SQLite C interface, for the ratios.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>

#include "catalog/catcue.h"
#include "platform/store/sqlite/record_locks.h"
#include "platform/store/sqlite/schema.h"
#include "store/bench_store.h"

namespace catalogo::bench {
namespace {

// Keeps one connection whose statements are prepared in open() and then only bound, stepped and
// reset, so a query carries no SQL preparation. Only open_and_read_first pays that cost again. The
// lock file has its own descriptor, which stays open while the connection is closed and reopened.
class SqliteBare final : public BareQueries {
 public:
  explicit SqliteBare(std::string path) : path_(std::move(path)), schema_(catcue_table()) {
    open();
    lock_fd_ = ::open(sqlite::lock_file_path(path_, schema_.table_name()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  }
  ~SqliteBare() override {
    close();
    ::close(lock_fd_);
  }

  void open_and_read_first() override {
    close();
    open();
    row(navigation_[0].first);
  }
  std::int64_t record_count() override { return integer(count_); }
  std::int64_t count_rows() override { return integer(count_rows_); }
  // Orders count from 1 and the vector from 0, so order 2 uses navigation_[1]. An order outside
  // the prepared range would index past the vector.
  BareRow first(int order) override { return row(navigation_[order - 1].first); }
  BareRow last(int order) override { return row(navigation_[order - 1].last); }
  BareRow next(int order, const BareRow& from) override { return row(navigation_[order - 1].next, &from); }
  BareRow previous(int order, const BareRow& from) override { return row(navigation_[order - 1].previous, &from); }
  BareRow seek(int order, const std::string& key) override {
    // Only the key matters for a seek; the 0 is bound as record number only if the statement has a
    // second parameter.
    const BareRow at{key, 0, false};
    return row(navigation_[order - 1].seek, &at);
  }

  void lock_write_unlock(std::int64_t recno, const std::string& tipo) override {
    // The braces zero the structure, which open file description locks need: l_pid must be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // One byte stands for one record: recno 7 locks byte 7 alone, so writers of different records
    // do not collide. The byte may lie beyond the end of the file.
    lock.l_start = recno;
    lock.l_len = 1;
    // This call does not wait; a lock held through another open of the file makes it fail at once.
    if (::fcntl(lock_fd_, F_OFD_SETLK, &lock) != 0) throw std::runtime_error("lock");
    // IMMEDIATE takes the database's write lock here instead of at the UPDATE.
    check(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    // SQLITE_STATIC makes no copy, so tipo must stay alive until the step below; the binding is
    // replaced on the next call before it is read again.
    sqlite3_bind_text(update_, 1, tipo.data(), static_cast<int>(tipo.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update_, 2, recno);
    // An UPDATE gives no rows, so one step ends in SQLITE_DONE, even when no record has this
    // recno.
    if (sqlite3_step(update_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(update_);
    check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
    // The record is released only after COMMIT, so the next holder of its lock finds the new
    // revision already stored.
    lock.l_type = F_UNLCK;
    ::fcntl(lock_fd_, F_OFD_SETLK, &lock);
  }

 private:
  struct Moves {
    sqlite3_stmt* first;
    sqlite3_stmt* last;
    sqlite3_stmt* next;
    sqlite3_stmt* previous;
    sqlite3_stmt* seek;
  };

  void check(int code) const {
    if (code != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
    // Recording each statement here lets close() finalize them all; the other members only borrow
    // the pointers.
    statements_.push_back(statement);
    return statement;
  }
  void open() {
    // Without the CREATE flag a missing database is an error. NOMUTEX means the connection may be
    // used by one thread at a time.
    check(sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr));
    // In WAL mode, FULL syncs the log at each commit, so lock_write_unlock includes that sync.
    check(sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr));
    // After a reopening these entries point to finalized statements; without the clear, new ones
    // would be appended behind them and the indexes would still reach the old.
    navigation_.clear();
    for (int order = kOrderNumcuenta; order <= kOrderNomcta; ++order) {
      const auto& sql = schema_.move_sql(order, sqlite::Part::Live);
      navigation_.push_back(
          {prepare(sql.first), prepare(sql.last), prepare(sql.next), prepare(sql.previous), prepare(sql.seek)});
    }
    count_ = prepare(schema_.count_sql());
    count_rows_ = prepare("SELECT count(*) FROM " + schema_.table_name());
    update_ = prepare("UPDATE " + schema_.table_name() + " SET tipo = ?1, revision = revision + 1 WHERE recno = ?2");
  }
  void close() {
    // Statements go first, because sqlite3_close refuses to close a connection that still has
    // some.
    for (auto* statement : statements_) sqlite3_finalize(statement);
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
  }
  std::int64_t integer(sqlite3_stmt* statement) {
    sqlite3_step(statement);
    const std::int64_t value = sqlite3_column_int64(statement, 0);
    sqlite3_reset(statement);
    return value;
  }
  // Steps to the row and takes every column as the database gives it.
  BareRow row(sqlite3_stmt* statement, const BareRow* from = nullptr) {
    if (from != nullptr) {
      sqlite3_bind_text(statement, 1, from->key.data(), static_cast<int>(from->key.size()), SQLITE_STATIC);
      // Statements with a single parameter take the key alone; the others also need the record
      // number to tell equal keys apart.
      if (sqlite3_bind_parameter_count(statement) >= 2) sqlite3_bind_int64(statement, 2, from->recno);
    }
    BareRow out;
    // With no row, out is returned as constructed and found is not set here.
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const int columns = sqlite3_column_count(statement);
      for (int c = 0; c < columns; ++c) sqlite3_column_text(statement, c);
      out.recno = sqlite3_column_int64(statement, 0);
      // The select lists put the record number first and the order's key last, whatever lies
      // between.
      const auto* key = sqlite3_column_text(statement, columns - 1);
      out.key.assign(reinterpret_cast<const char*>(key),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, columns - 1)));
      out.found = true;
    }
    // The reset ends the read and invalidates the column pointers, so the key is copied before it.
    sqlite3_reset(statement);
    return out;
  }

  std::string path_;
  sqlite::Schema schema_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  std::vector<Moves> navigation_;
  sqlite3_stmt* count_ = nullptr;
  sqlite3_stmt* count_rows_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  int lock_fd_ = -1;
};

// Runs during static initialization. A plain path such as data/cat.db is accepted; a name
// containing :// is left to others.
[[maybe_unused]] const bool registered =
    register_bare([](const std::string& database) { return database.find("://") == std::string::npos; },
                  [](const std::string& database) { return std::make_unique<SqliteBare>(database); });

}  // namespace
}  // namespace catalogo::bench
