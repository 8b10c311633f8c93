// Where the server writes its one line per login, logout and refusal: who, from where, when.
// Never the password, never the screen's content.
#pragma once

#include <mutex>
#include <ostream>
#include <string_view>

namespace catalogo::web {

class EventLog {
 public:
  virtual ~EventLog() = default;
  // Records one event (a line without its time or its end of line).
  virtual void record(std::string_view event) = 0;
};

// Each event on its own line of `out`, after the time in UTC (2026-12-25T09:30:00Z).
class StreamLog final : public EventLog {
 public:
  explicit StreamLog(std::ostream& out) : out_(out) {}
  void record(std::string_view event) override;

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

}  // namespace catalogo::web
