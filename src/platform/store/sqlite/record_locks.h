// Record locks of the embedded store: one byte per record number in a lock file beside the
// database (never the database, -wal or -shm files), taken with open-file-description locks.
// Each RecordLocks has its own open file description, so two of them conflict even in one
// process, as two users would; the kernel frees them when the descriptor closes, however the
// holder's process ends (SIGKILL included). POSIX process-associated locks would not do:
// closing any descriptor of the file drops all of a process's locks.
//
// The lock file sits in a folder every user of the catalogue may write, so any of them may
// remove or replace it; two sessions holding one record through two different files would
// then both edit it. Each handle holds a shared lock on one byte far past any record, at an
// offset of its database's own (its presence, visible in /proc/locks), for as long as it is
// open; it checks before and after taking a lock that the path still names its file; and
// adopt_lock_file() (lock_file_record.h) keeps the catalogue's file identity in the database,
// so that a session opening a new file while others still use the old one is refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <system_error>

#include "platform/common/message.h"

namespace catalogo::sqlite {

// A lock file or a record lock that failed: the system's error and what was being done,
// as a message for the user ("cannot lock a record: …").
class LockFileError : public std::system_error {
 public:
  LockFileError(int error, Message doing)
      : std::system_error(error, std::generic_category(), doing.english()),
        message_(std::move(doing) + Message(": " + code().message())) {}
  const Message& message() const { return message_; }

 private:
  Message message_;
};

// A file as the kernel knows it, whatever its name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class RecordLocks {
 public:
  // Opens (creating when missing) the lock file of the database file `database` and takes
  // the presence lock. Throws LockFileError when it cannot.
  RecordLocks(const std::string& path, const FileIdentity& database);
  ~RecordLocks();
  RecordLocks(const RecordLocks&) = delete;
  RecordLocks& operator=(const RecordLocks&) = delete;

  // True when this handle holds the record's lock now (taken, or held already); false when
  // another handle holds it. Never waits. Throws LockFileError when the path no longer
  // names this handle's file (removed or replaced; no lock is then held for the record), or
  // on any other failure.
  bool try_lock(std::int64_t recno);
  // Releases every record lock of this handle (the presence lock stays).
  void unlock_all();
  bool holds(std::int64_t recno) const { return held_.count(recno) != 0; }

  const std::string& path() const { return path_; }
  FileIdentity identity() const { return identity_; }
  // Throws LockFileError (ESTALE) when the path names another file than this handle's,
  // or none.
  void check_still_named() const;

 private:
  std::string path_;
  int descriptor_ = -1;
  FileIdentity identity_;
  std::set<std::int64_t> held_;
};

// The lock file of a table of the database at `database_path`.
std::string lock_file_path(const std::string& database_path, const std::string& table_name);

// Whether any session of the database file `database` still holds the lock file `file`
// open: its presence lock, read from `locks_table` (the kernel's /proc/locks, readable by
// every user; an inode number freed and reused by another file would need the same
// presence offset to be mistaken). Throws LockFileError when it cannot be read.
bool file_in_use(const FileIdentity& file, const FileIdentity& database,
                 const std::string& locks_table = "/proc/locks");

}  // namespace catalogo::sqlite
