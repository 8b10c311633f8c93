/*
 * Writes each event to a stream behind a UTC time stamp.
 */
#include "web/event_log.h"

#include <chrono>
#include <ctime>

namespace catalogo::web {

void StreamLog::record(std::string_view event) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // Taken after the stamp is formatted; it keeps lines from different threads from mixing.
  const std::lock_guard lock(mutex_);
  out_ << stamp << ' ' << event << std::endl;
}

}  // namespace catalogo::web
