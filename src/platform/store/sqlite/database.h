// A thin owner of one SQLite database handle and its prepared statements: opening with the
// settings every handle needs (WAL, synchronous=FULL, busy timeout), statements that are
// reset as soon as a caller is done with them (so no read snapshot outlives a call and other
// processes' commits are seen), and SQLite result codes turned into one exception type that
// the store maps to run-time errors at its edge.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/common/message.h"
#include "platform/errors/runtime_error.h"
#include "platform/store/store_errors.h"

namespace catalogo::sqlite {

// A failed SQLite call: its extended result code, the OS error behind it and the message.
class Failure : public std::runtime_error {
 public:
  Failure(int code, int os_code, Message message)
      : std::runtime_error(message.english()), message_(std::move(message)), code_(code), os_code_(os_code) {}
  // What failed: SQLite's or the system's own text, or the store's message.
  const Message& message() const { return message_; }
  int code() const { return code_; }
  int primary() const { return code_ & 0xff; }
  int os_code() const { return os_code_; }

 private:
  Message message_;
  int code_;
  int os_code_;
};

class Database;

// One prepared statement. A Use binds, steps and reads; the statement is reset when the
// Use ends, on every way out.
class Statement {
 public:
  Statement(Database& database, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  class Use {
   public:
    explicit Use(Statement& statement) : statement_(statement) {}
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& bind(int index, std::int64_t value);
    Use& bind(int index, std::string_view text);
    Use& bind_null(int index);
    // Binds without copying: `text` must stay as it is until the Use ends.
    Use& bind_static(int index, std::string_view text);
    // True while a row is there; throws Failure on an error.
    bool step();
    std::int64_t integer(int column) const;
    std::string_view text(int column) const;
    bool is_null(int column) const;
    int type(int column) const;
    double real(int column) const;

   private:
    Statement& statement_;
  };

  Use use() { return Use(*this); }
  sqlite3_stmt* raw() const { return statement_; }

 private:
  Database& database_;
  sqlite3_stmt* statement_ = nullptr;
};

class Database {
 public:
  // Opens the file (made when missing only with `create`) and sets WAL, synchronous=FULL
  // and the busy timeout; a file the user may not write is opened read-only, as it is.
  // Throws Failure.
  Database(const std::string& path, bool create, int busy_timeout_ms);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs statements that return no rows. Throws Failure.
  void execute(std::string_view sql);
  // Throws Failure for a result code that is not SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
  void check(int code) const;
  std::int64_t changes() const { return sqlite3_changes64(handle_); }
  sqlite3* handle() const { return handle_; }
  bool read_only() const { return sqlite3_db_readonly(handle_, "main") == 1; }
  const std::string& path() const { return path_; }

 private:
  // Opens `name` (a path or a "file:" URI) into handle_. Throws Failure.
  void open(const std::string& name, int flags);

  sqlite3* handle_ = nullptr;
  std::string path_;
};

// BEGIN IMMEDIATE … COMMIT, rolled back when left by an exception. It waits for another
// session's write up to the busy timeout; begun while a Use of the same connection is still
// stepping it throws Failure (SQLITE_MISUSE), since SQLite would then not wait.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& database);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void commit();

 private:
  Database& database_;
  bool open_ = true;
};

// The store's fault a SQLite failure stands for.
store_errors::Fault fault_of(const Failure& failure);

// The run-time error for a failure met by `operation` on `table` (writing `field`).
RuntimeError failure_error(store_errors::Operation operation, std::string_view table, const Failure& failure,
                           std::string_view field = "");

}  // namespace catalogo::sqlite
