#include "platform/common/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <streambuf>
#include <thread>
#include <utility>
#include <vector>

namespace catalogo {
namespace {

// What stands at `path` already, in words for the refusal.
Message what_is_at(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return msg("something");
  if (S_ISLNK(status.st_mode)) return msg("a symbolic link");
  if (S_ISFIFO(status.st_mode)) return msg("a FIFO");
  if (S_ISDIR(status.st_mode)) return msg("a folder");
  if (S_ISREG(status.st_mode)) return msg("a file");
  return msg("a special file");
}

}  // namespace

// A buffered, seekable stream buffer over the descriptor. A full buffer is handed to a
// writer thread and the stream goes on into a second one, so that making the bytes and the
// system's taking them (a fresh page of the file's cache for each few kilobytes) overlap;
// a flush, a seek and the end wait for what was handed over. The first write error is kept
// so that commit() can say why.
class FileReplacement::Buffer final : public std::streambuf {
 public:
  explicit Buffer(int descriptor) : descriptor_(descriptor) { setp(filling_.data(), filling_.data() + kSize); }
  ~Buffer() override { halt(); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  int error() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return error_;
  }

  // Waits for what the writer holds, then ends it; nothing is handed over after.
  void halt() {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      changed_.wait(hold, [&] { return !handed_; });
      halted_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

 protected:
  int_type overflow(int_type c) override {
    if (!hand_over()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return hand_over() && settled() ? 0 : -1; }

  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
    if (sync() != 0) return pos_type(off_type(-1));
    const int whence = direction == std::ios_base::beg   ? SEEK_SET
                       : direction == std::ios_base::cur ? SEEK_CUR
                                                         : SEEK_END;
    const off_t at = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
    if (at < 0) {
      std::lock_guard<std::mutex> hold(mutex_);
      error_ = errno;
      return pos_type(off_type(-1));
    }
    return pos_type(static_cast<off_type>(at));
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

 private:
  // 64 KiB a write: the file's cache then takes pages the system has at hand; megabyte
  // writes made it take large fresh blocks, two to eight times the system time on a DBF.
  static constexpr std::size_t kSize = std::size_t{1} << 16;

  // Gives the filled part to the writer once it has finished the one before; false after a
  // write error (what is filled is then dropped).
  bool hand_over() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return !handed_; });
    setp(filling_.data(), filling_.data() + kSize);
    if (error_ != 0 || halted_) return false;
    if (size == 0) return true;
    std::swap(filling_, writing_);
    setp(filling_.data(), filling_.data() + kSize);
    handed_size_ = size;
    handed_ = true;
    if (!writer_.joinable()) writer_ = std::thread([this] { write_handed(); });
    hold.unlock();
    changed_.notify_all();
    return true;
  }

  // Waits until the writer has written what it was given; false after a write error.
  bool settled() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return !handed_; });
    return error_ == 0 && !halted_;
  }

  void write_handed() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      changed_.wait(hold, [&] { return handed_ || halted_; });
      if (!handed_) return;
      hold.unlock();
      const int error = write_all(writing_.data(), handed_size_);
      hold.lock();
      if (error_ == 0) error_ = error;
      handed_ = false;
      changed_.notify_all();
    }
  }

  // 0, or the errno of the write that failed.
  int write_all(const char* from, std::size_t size) const {
    const char* end = from + size;
    while (from < end) {
      const ssize_t written = ::write(descriptor_, from, static_cast<std::size_t>(end - from));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return written < 0 ? errno : EIO;
      from += written;
    }
    return 0;
  }

  int descriptor_;
  std::vector<char> filling_ = std::vector<char>(kSize);  // the stream's
  std::vector<char> writing_ = std::vector<char>(kSize);  // the writer's while handed_
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
  std::size_t handed_size_ = 0;
  bool handed_ = false;
  bool halted_ = false;
  int error_ = 0;
};

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)), temporary_(target_ + ".part") {
  // O_EXCL fails on anything at the name, a dangling link included, without opening it: a
  // FIFO is never waited on, a link never followed.
  descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor_ < 0) {
    const int error = errno;
    if (error == EEXIST) {
      throw FileWriteError(
          msg("{1}: {2} is already there; nothing was written (remove it if no other export is "
              "writing {3}, then try again)",
              {temporary_, what_is_at(temporary_), target_}));
    }
    throw FileWriteError(msg("{1}: cannot be created: {2}", {temporary_, std::strerror(error)}));
  }
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = errno;
    ::close(descriptor_);
    descriptor_ = -1;
    throw FileWriteError(msg("{1}: not a regular file: {2}", {temporary_, std::strerror(error == 0 ? EINVAL : error)}));
  }
  buffer_ = std::make_unique<Buffer>(descriptor_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

FileReplacement::~FileReplacement() {
  if (!committed_) discard();
}

void FileReplacement::discard() {
  if (buffer_) buffer_->halt();  // its writer is done with the descriptor
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  ::unlink(temporary_.c_str());
}

std::ostream& FileReplacement::stream() { return *stream_; }

int FileReplacement::write_error() const { return buffer_->error(); }

void FileReplacement::fail(const Message& what, int error) {
  discard();
  throw FileWriteError(Message(temporary_ + ": ") + what +
                       Message(std::string(": ") + std::strerror(error == 0 ? EIO : error)));
}

void FileReplacement::flush() {
  stream_->flush();
  if (!*stream_) fail(msg("cannot be written"), buffer_->error());
}

void FileReplacement::commit() {
  flush();
  buffer_->halt();
  if (::fsync(descriptor_) != 0) fail(msg("cannot be written to the disk"), errno);
  if (::close(std::exchange(descriptor_, -1)) != 0) fail(msg("cannot be written"), errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    throw FileWriteError(msg("{1}: cannot be replaced: {2}", {target_, std::strerror(error)}));
  }
  committed_ = true;
  // The new name itself on the disk; a folder that cannot be synced (some file systems) keeps
  // the file as durable as that file system makes renames.
  std::filesystem::path folder = std::filesystem::path(target_).parent_path();
  if (folder.empty()) folder = ".";
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
}

}  // namespace catalogo
