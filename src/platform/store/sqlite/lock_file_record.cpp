/*
 * Compares the lock file a session has opened with the one recorded in the database, and stores
 * the new identities when the record may change. adopt_lock_file reads the record first without a
 * write lock, so the usual opening, with nothing to change, writes nothing. Otherwise it reads
 * again inside a write transaction, then refuses the file or replaces the row and commits.
 */
#include "platform/store/sqlite/lock_file_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/store/connection_settings.h"

namespace catalogo::sqlite {
namespace {

struct Record {
  FileIdentity database;
  FileIdentity lock;
};

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS catalogo_lock_files (table_name TEXT PRIMARY KEY, database_device INTEGER NOT "
    "NULL, database_inode INTEGER NOT NULL, lock_device INTEGER NOT NULL, lock_inode INTEGER NOT NULL)";

std::optional<Record> read_record(Database& database, const std::string& table_name) {
  // SQLite will not compile a SELECT on a table that does not exist, so sqlite_master is asked
  // first; a missing table and a missing row both read as no record.
  Statement exists(database,
                   "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'catalogo_lock_files'");
  {
    auto use = exists.use();
    if (!use.step() || use.integer(0) == 0) return std::nullopt;
  }
  Statement select(database,
                   "SELECT database_device, database_inode, lock_device, lock_inode FROM catalogo_lock_files "
                   "WHERE table_name = ?1");
  auto use = select.use();
  use.bind(1, table_name);
  if (!use.step()) return std::nullopt;
  // SQLite integers are signed: an inode above 2^63 - 1 is stored as a negative number by the
  // casts in adopt_lock_file, and this cast turns it back into the same value.
  auto number = [&use](int column) { return static_cast<std::uint64_t>(use.integer(column)); };
  return Record{{number(0), number(1)}, {number(2), number(3)}};
}

}  // namespace

FileIdentity database_identity(const Database& database) {
  struct stat status {};
  if (::stat(database.path().c_str(), &status) != 0) return {};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

void adopt_lock_file(Database& database, const std::string& table_name, const RecordLocks& locks) {
  const Record current{database_identity(database), locks.identity()};
  auto is_current = [&current](const std::optional<Record>& record) {
    return record && record->database == current.database && record->lock == current.lock;
  };
  if (is_current(read_record(database, table_name))) return;
  // Decided again under the write lock: of many sessions opening the catalogue at once, the
  // first records the file and the others, waiting their turn, find it recorded.
  WriteTransaction transaction(database);
  database.execute(kCreate);
  const auto under_lock = read_record(database, table_name);
  // Nothing is left to commit here: a current record means the table was already there and CREATE
  // changed nothing.
  if (is_current(under_lock)) return;
  // Here the recorded lock file must differ from this session's, since an equal one returned
  // above, so the session's own presence lock cannot be mistaken for another's. A record of
  // another database file skips the test and is overwritten.
  if (under_lock && under_lock->database == current.database && file_in_use(under_lock->lock, current.database)) {
    throw LockFileError(ESTALE, msg("the lock file {1} was removed or replaced while others still lock records "
                                    "through the one it replaced; everyone with the catalogue open must leave it, "
                                    "then it works again",
                                    {shown_database_setting(locks.path())}));
  }
  Statement record(database,
                   "INSERT OR REPLACE INTO catalogo_lock_files (table_name, database_device, database_inode, "
                   "lock_device, lock_inode) VALUES (?1, ?2, ?3, ?4, ?5)");
  {
    auto use = record.use();
    use.bind(1, table_name);
    use.bind(2, static_cast<std::int64_t>(current.database.device));
    use.bind(3, static_cast<std::int64_t>(current.database.inode));
    use.bind(4, static_cast<std::int64_t>(current.lock.device));
    use.bind(5, static_cast<std::int64_t>(current.lock.inode));
    use.step();
  }
  transaction.commit();
}

}  // namespace catalogo::sqlite
