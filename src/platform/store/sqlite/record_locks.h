// Record locks of the embedded store: one byte per record number in a lock file beside the
// database (never the database, -wal or -shm files), taken with open-file-description locks.
// Each RecordLocks has its own open file description, so two of them conflict even in one
// process, as two users would; the kernel frees them when the descriptor closes, however the
// holder's process ends (SIGKILL included). POSIX process-associated locks would not do:
// closing any descriptor of the file drops all of a process's locks.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace catalogo::sqlite {

class RecordLocks {
 public:
  // Opens (creating when missing) the lock file. Throws std::system_error when it cannot.
  explicit RecordLocks(const std::string& path);
  ~RecordLocks();
  RecordLocks(const RecordLocks&) = delete;
  RecordLocks& operator=(const RecordLocks&) = delete;

  // True when this handle holds the record's lock now (taken, or held already); false when
  // another handle holds it. Never waits. Throws std::system_error on any other failure.
  bool try_lock(std::int64_t recno);
  // Releases every lock of this handle.
  void unlock_all();
  bool holds(std::int64_t recno) const { return held_.count(recno) != 0; }

 private:
  int descriptor_ = -1;
  std::set<std::int64_t> held_;
};

// The lock file of a table of the database at `database_path`.
std::string lock_file_path(const std::string& database_path, const std::string& table_name);

}  // namespace catalogo::sqlite
