/*
 * Takes and releases one-byte locks on record numbers through a lock file, and tells from the
 * kernel's lock table whether a lock file is still in use. The constructor opens the file, notes
 * its identity and takes the shared presence byte; try_lock and unlock_all then work below that
 * byte, with held_ mirroring what the kernel has granted. file_in_use looks for the same presence
 * byte from outside, so both sides must compute it with presence_offset.
 */
#include "platform/store/sqlite/record_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/store/connection_settings.h"

namespace catalogo::sqlite {
namespace {

// Record numbers stay far below this; from here on lie the presence bytes, one offset per
// database file.
constexpr std::int64_t kPresenceBase = std::int64_t{1} << 62;

// The result lies from 2^62 up to 2^62 + 2^40 - 1, which a signed 64-bit offset can hold. Device 0
// and inode 5 give 4611686018427387909, that is 2^62 + 5; each session of one database gets the
// same offset.
std::int64_t presence_offset(const FileIdentity& database) {
  const std::uint64_t mixed = (database.device * 0x9E3779B97F4A7C15ULL) ^ database.inode;
  return kPresenceBase + static_cast<std::int64_t>(mixed % (std::uint64_t{1} << 40));
}

struct flock region(short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required by F_OFD_SETLK
  return lock;
}

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

RecordLocks::RecordLocks(const std::string& path, const FileIdentity& database) : path_(path) {
  // Shared by every user of the database, so a planted link or FIFO in its place is refused
  // rather than followed or waited on.
  descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor_ < 0) {
    throw LockFileError(errno, msg("cannot open the lock file {1}", {shown_database_setting(path)}));
  }
  struct stat status {};
  // The open descriptor is examined, not the path, so the file checked is the file that will be
  // locked even if the name changes meanwhile.
  if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor_);
    throw LockFileError(EINVAL, msg("the lock file {1} is not a regular file", {shown_database_setting(path)}));
  }
  identity_ = identity_of(status);
  // A read lock, so that many sessions can hold the same byte together; a lock may lie beyond the
  // end of the file, which need not grow.
  struct flock presence = region(F_RDLCK, presence_offset(database), 1);
  if (::fcntl(descriptor_, F_OFD_SETLK, &presence) != 0) {
    // Saved first because close() may overwrite errno.
    const int error = errno;
    ::close(descriptor_);
    throw LockFileError(error, msg("cannot lock the lock file {1}", {shown_database_setting(path)}));
  }
}

RecordLocks::~RecordLocks() { ::close(descriptor_); }

void RecordLocks::check_still_named() const {
  struct stat status {};
  // lstat does not follow a link, so a symbolic link put at the path shows its own inode and fails
  // the comparison; a missing file fails too.
  if (::lstat(path_.c_str(), &status) == 0 && identity_of(status) == identity_) return;
  throw LockFileError(ESTALE, msg("the lock file {1} was removed or replaced while in use, so no record can be "
                                  "locked safely; everyone with the catalogue open must leave it, then it works again",
                                  {shown_database_setting(path_)}));
}

bool RecordLocks::try_lock(std::int64_t recno) {
  if (holds(recno)) return true;
  check_still_named();
  struct flock lock = region(F_WRLCK, recno, 1);
  if (::fcntl(descriptor_, F_OFD_SETLK, &lock) == 0) {
    try {
      // The file may be replaced between the first check and the lock, which would then protect a
      // file that newcomers no longer open.
      check_still_named();
    } catch (const LockFileError&) {
      // Released before rethrowing, and not yet in held_, so the set and the kernel still agree.
      struct flock release = region(F_UNLCK, recno, 1);
      ::fcntl(descriptor_, F_OFD_SETLK, &release);
      throw;
    }
    held_.insert(recno);
    return true;
  }
  // POSIX lets a conflicting lock be reported by either of these two errors.
  if (errno == EAGAIN || errno == EACCES) return false;
  throw LockFileError(errno, msg("cannot lock a record"));
}

void RecordLocks::unlock_all() {
  if (held_.empty()) return;
  // Covers bytes 0 to 2^62 - 1 in one call and stops just before the presence bytes.
  struct flock lock = region(F_UNLCK, 0, kPresenceBase);
  if (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
    throw LockFileError(errno, msg("cannot release the record locks"));
  }
  // Emptied after the kernel has released the locks, so that after a failure holds() still reports
  // them.
  held_.clear();
}

std::string lock_file_path(const std::string& database_path, const std::string& table_name) {
  return database_path + "-" + table_name + ".lock";
}

bool file_in_use(const FileIdentity& file, const FileIdentity& database, const std::string& locks_table) {
  std::ifstream in(locks_table);
  if (!in) throw LockFileError(errno, msg("cannot read {1}", {locks_table}));
  // "1: OFDLCK  ADVISORY  READ  -1 08:02:1049155 4611686018427387904 4611686018427387904":
  // the device's numbers in hexadecimal, the inode in decimal, then the first and last byte;
  // a waiter's line has "->" after the number.
  const auto device = static_cast<dev_t>(file.device);
  const auto presence = std::to_string(presence_offset(database));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      // The device and inode word is known by its two colons: "08:02:1049155" passes, while "1:"
      // has one and is skipped. Searching by shape rather than position also copes with the extra
      // "->" of a waiter's line.
      if (word.find(':') == std::string::npos || word.find(':') == word.rfind(':')) continue;
      unsigned major_number = 0;
      unsigned minor_number = 0;
      unsigned long long inode = 0;
      std::istringstream parts(word);
      char colon = 0;
      std::string start;
      // The word after the inode is the first byte of the lock; record locks on the same file
      // start below 2^62 and so do not match.
      if (parts >> std::hex >> major_number >> colon >> minor_number >> colon >> std::dec >> inode &&
          major_number == ::major(device) && minor_number == ::minor(device) && inode == file.inode && words >> start &&
          start == presence) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace catalogo::sqlite
