#include "platform/errors/error_log.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace catalogo {
namespace {

constexpr const char* kFileName = "catalogo-error.log";

bool append_to(const std::filesystem::path& file, const std::string& entry) {
  std::ofstream out(file, std::ios::app | std::ios::binary);
  if (!out) return false;
  out << entry;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

ErrorLog::ErrorLog(std::filesystem::path working_folder, std::filesystem::path state_folder)
    : working_folder_(std::move(working_folder)), state_folder_(std::move(state_folder)) {}

ErrorLog ErrorLog::for_process() {
  std::filesystem::path state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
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
