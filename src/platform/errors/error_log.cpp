#include "platform/errors/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace catalogo {
namespace {

constexpr const char* kFileName = "catalogo-error.log";

// In a shared folder another user may have put a link or a FIFO where the log goes: the log
// is opened without following links or waiting for a reader, and written only when it is a
// regular file. A new log is private to its user.
bool append_to(const std::filesystem::path& file, const std::string& entry) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat status {};
  bool written = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  for (std::size_t done = 0; written && done < entry.size();) {
    const ssize_t wrote = ::write(fd, entry.data() + done, entry.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    written = wrote > 0;
    if (written) done += static_cast<std::size_t>(wrote);
  }
  return ::close(fd) == 0 && written;
}

}  // namespace

ErrorLog::ErrorLog(std::filesystem::path working_folder, std::filesystem::path state_folder)
    : working_folder_(std::move(working_folder)), state_folder_(std::move(state_folder)) {}

ErrorLog ErrorLog::for_process() {
  std::filesystem::path state;
  // A relative XDG_STATE_HOME is to be ignored, as an unset one.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    state = std::filesystem::path(home) / ".local" / "state";
  }
  std::error_code ignored;
  return ErrorLog(std::filesystem::current_path(ignored), state.empty() ? state : state / "catalogo");
}

std::optional<std::filesystem::path> ErrorLog::append(const LocalDateTime& when, const std::string& report) const {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", when.date.year, when.date.month, when.date.day,
                when.time.hour, when.time.minute, when.time.second);
  const std::string entry = std::string(stamp) + "\n" + report + "\n";
  if (!working_folder_.empty() && append_to(working_folder_ / kFileName, entry)) return working_folder_ / kFileName;
  if (state_folder_.empty()) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(state_folder_, ignored);
  if (append_to(state_folder_ / kFileName, entry)) return state_folder_ / kFileName;
  return std::nullopt;
}

}  // namespace catalogo
