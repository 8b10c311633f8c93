// The wall clock, behind an interface so that every routine that shows the date or the time
// runs in tests on a clock the test sets. main() hands down the system clock.
#pragma once

#include <chrono>

#include "platform/common/date.h"

namespace catalogo {

struct LocalDateTime {
  Date date;
  TimeOfDay time;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time of day now.
  virtual LocalDateTime now() const = 0;
};

// The machine's local time.
class SystemClock final : public Clock {
 public:
  LocalDateTime now() const override;
};

// A clock that stands still until told to move; for tests.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(LocalDateTime start) : now_(start) {}
  LocalDateTime now() const override { return now_; }
  void set(LocalDateTime value) { now_ = value; }
  // Moves forward, carrying into seconds, minutes, hours and days.
  void advance(std::chrono::milliseconds delta);

 private:
  LocalDateTime now_;
};

// Milliseconds from `t` until the clock's next whole second.
inline std::chrono::milliseconds until_next_second(const LocalDateTime& t) {
  return std::chrono::milliseconds(1000 - t.time.millisecond);
}

}  // namespace catalogo
