#include "platform/store/sqlite/record_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/store/backend.h"

namespace catalogo::sqlite {
namespace {

struct flock region(short type, std::int64_t start, std::int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required by F_OFD_SETLK
  return lock;
}

}  // namespace

RecordLocks::RecordLocks(const std::string& path) {
  // Shared by every user of the database, so a planted link or FIFO in its place is refused
  // rather than followed or waited on.
  descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor_ < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot open the lock file " + shown_database_setting(path));
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor_);
    throw std::system_error(EINVAL, std::generic_category(),
                            "the lock file " + shown_database_setting(path) + " is not a regular file");
  }
}

RecordLocks::~RecordLocks() { ::close(descriptor_); }

bool RecordLocks::try_lock(std::int64_t recno) {
  if (holds(recno)) return true;
  struct flock lock = region(F_WRLCK, recno, 1);
  if (::fcntl(descriptor_, F_OFD_SETLK, &lock) == 0) {
    held_.insert(recno);
    return true;
  }
  if (errno == EAGAIN || errno == EACCES) return false;
  throw std::system_error(errno, std::generic_category(), "cannot lock a record");
}

void RecordLocks::unlock_all() {
  if (held_.empty()) return;
  struct flock lock = region(F_UNLCK, 0, 0);
  if (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot release the record locks");
  }
  held_.clear();
}

std::string lock_file_path(const std::string& database_path, const std::string& table_name) {
  return database_path + "-" + table_name + ".lock";
}

}  // namespace catalogo::sqlite
