#include "platform/store/sqlite/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/store/store_errors.h"

namespace catalogo::sqlite {
namespace {

// SQLite's words (English only) for the failures a user meets, as messages in the user's
// language; any other text as SQLite gives it.
Message sqlite_text(int code, const char* text) {
  static constexpr std::pair<int, const char*> kTexts[] = {
      {SQLITE_BUSY, message_id("database is locked")},
      {SQLITE_LOCKED, message_id("database table is locked")},
      {SQLITE_PERM, message_id("access permission denied")},
      {SQLITE_READONLY, message_id("attempt to write a readonly database")},
      {SQLITE_IOERR, message_id("disk I/O error")},
      {SQLITE_CORRUPT, message_id("database disk image is malformed")},
      {SQLITE_FULL, message_id("database or disk is full")},
      {SQLITE_CANTOPEN, message_id("unable to open database file")},
      {SQLITE_NOTADB, message_id("file is not a database")},
  };
  for (const auto& [primary, id] : kTexts) {
    if ((code & 0xff) == primary && std::strcmp(text, id) == 0) return msg(id);
  }
  return text;
}

[[noreturn]] void fail(sqlite3* handle, int code) {
  const int os_code = handle != nullptr ? sqlite3_system_errno(handle) : 0;
  const char* message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
  throw Failure(code, os_code, sqlite_text(code, message));
}

// A "file:" URI for `path` that opens it read-only and immutable.
std::string immutable_uri(const std::string& path) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      constexpr const char* kHex = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?mode=ro&immutable=1";
}

// Whether the file's pages can be read: a file in WAL mode whose shared-memory index cannot
// be made (a read-only folder) cannot.
bool readable(sqlite3* handle) {
  return sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

Statement::Statement(Database& database, std::string_view sql) : database_(database) {
  database_.check(sqlite3_prepare_v3(database_.handle(), sql.data(), static_cast<int>(sql.size()),
                                     SQLITE_PREPARE_PERSISTENT, &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Use::~Use() {
  sqlite3_reset(statement_.statement_);
  sqlite3_clear_bindings(statement_.statement_);
}

Statement::Use& Statement::Use::bind(int index, std::int64_t value) {
  statement_.database_.check(sqlite3_bind_int64(statement_.statement_, index, value));
  return *this;
}

Statement::Use& Statement::Use::bind(int index, std::string_view text) {
  statement_.database_.check(
      sqlite3_bind_text(statement_.statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement::Use& Statement::Use::bind_static(int index, std::string_view text) {
  statement_.database_.check(
      sqlite3_bind_text(statement_.statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
  return *this;
}

Statement::Use& Statement::Use::bind_null(int index) {
  statement_.database_.check(sqlite3_bind_null(statement_.statement_, index));
  return *this;
}

bool Statement::Use::step() {
  const int code = sqlite3_step(statement_.statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  statement_.database_.check(code);
  return false;
}

std::int64_t Statement::Use::integer(int column) const { return sqlite3_column_int64(statement_.statement_, column); }

std::string_view Statement::Use::text(int column) const {
  const auto* bytes = sqlite3_column_text(statement_.statement_, column);
  if (bytes == nullptr) return {};
  return {reinterpret_cast<const char*>(bytes),
          static_cast<std::size_t>(sqlite3_column_bytes(statement_.statement_, column))};
}

bool Statement::Use::is_null(int column) const { return type(column) == SQLITE_NULL; }

int Statement::Use::type(int column) const { return sqlite3_column_type(statement_.statement_, column); }

double Statement::Use::real(int column) const { return sqlite3_column_double(statement_.statement_, column); }

Database::Database(const std::string& path, bool create, int busy_timeout_ms) : path_(path) {
  struct stat existing {};
  const bool fresh = create && ::stat(path.c_str(), &existing) != 0;
  if (fresh) {
    // Made here rather than by SQLite, whose files are 0644 whatever the umask: with 0666 the
    // umask decides, so a group that shares the folder (umask 002) can write the database,
    // and the -wal and -shm files, which SQLite makes in the database's mode, follow it.
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0 && errno != EEXIST) throw Failure(SQLITE_CANTOPEN, errno, std::strerror(errno));
    if (made >= 0) ::close(made);
  }
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  open(path, flags);
  // A file the user may not write, in a folder they may not write: with no log beside it to
  // read, nobody can be writing it, and it is read as it stands.
  struct stat log {};
  if (read_only() && !readable(handle_) && ::stat((path + "-wal").c_str(), &log) != 0) {
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
    open(immutable_uri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  }
  sqlite3_extended_result_codes(handle_, 1);
  sqlite3_busy_timeout(handle_, busy_timeout_ms);
  try {
    // Larger pages for a new file: a load of a million accounts is markedly faster, and a
    // movement reads as few pages as before.
    if (fresh) execute("PRAGMA page_size=16384");
    if (!read_only()) execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
  } catch (...) {
    sqlite3_close_v2(handle_);
    throw;
  }
}

Database::~Database() { sqlite3_close_v2(handle_); }

void Database::open(const std::string& name, int flags) {
  const int code = sqlite3_open_v2(name.c_str(), &handle_, flags, nullptr);
  if (code != SQLITE_OK) {
    const int os_code = handle_ != nullptr ? sqlite3_system_errno(handle_) : 0;
    Message message = sqlite_text(code, handle_ != nullptr ? sqlite3_errmsg(handle_) : sqlite3_errstr(code));
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
    throw Failure(code, os_code, std::move(message));
  }
}

void Database::execute(std::string_view sql) {
  const std::string text(sql);
  char* message = nullptr;
  const int code = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message);
  sqlite3_free(message);
  check(code);
}

void Database::check(int code) const {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  fail(handle_, code);
}

WriteTransaction::WriteTransaction(Database& database) : database_(database) {
  // A statement of this connection still stepping holds a read transaction, and SQLite will
  // not let such a session wait for another's write: it answers busy at once, and only when
  // another writer happens to be there. Refused always, so the fault shows in every test.
  for (sqlite3_stmt* statement = sqlite3_next_stmt(database_.handle(), nullptr); statement != nullptr;
       statement = sqlite3_next_stmt(database_.handle(), statement)) {
    if (sqlite3_stmt_busy(statement) != 0) {
      throw Failure(SQLITE_MISUSE, 0,
                    msg("a write began while this connection was still reading: {1}", {sqlite3_sql(statement)}));
    }
  }
  database_.execute("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  if (open_) sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  database_.execute("COMMIT");
  open_ = false;
}

store_errors::Fault fault_of(const Failure& failure) {
  using store_errors::Fault;
  switch (failure.primary()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Fault::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return Fault::Refused;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      // The file went away or cannot be read: Retry opens it again.
      return Fault::ConnectionLost;
    case SQLITE_CONSTRAINT:
      // A rule of the table's own (another program's CHECK, a NOT NULL) refused the value.
      return failure.code() == SQLITE_CONSTRAINT_CHECK || failure.code() == SQLITE_CONSTRAINT_NOTNULL
                 ? Fault::ValueTooWide
                 : Fault::Other;
    case SQLITE_MISMATCH:
      return Fault::ValueOfWrongType;
    case SQLITE_ERROR:
      // What a statement names is not there: a column, an index, the table.
      return Fault::SchemaMismatch;
    default:
      return Fault::Other;
  }
}

RuntimeError failure_error(store_errors::Operation operation, std::string_view table, const Failure& failure,
                           std::string_view field) {
  return store_errors::fault_error(fault_of(failure), operation, table, field, failure.message(), failure.os_code());
}

}  // namespace catalogo::sqlite
