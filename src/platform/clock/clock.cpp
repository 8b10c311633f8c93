/*
 * Turns a time point into plain local date and time fields, read from the system or moved by
 * calendar arithmetic.
 */
#include "platform/clock/clock.h"

#include <ctime>

namespace catalogo {

LocalDateTime SystemClock::now() const {
  const auto point = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(point);
  std::tm local{};
  // The caller's own buffer is filled, so threads share no static result.
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count() % 1000;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
          {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms)}};
}

void ManualClock::advance(std::chrono::milliseconds delta) {
  using namespace std::chrono;
  const sys_days day = year_month_day{year{now_.date.year}, month{static_cast<unsigned>(now_.date.month)},
                                      std::chrono::day{static_cast<unsigned>(now_.date.day)}};
  const milliseconds within = hours(now_.time.hour) + minutes(now_.time.minute) + seconds(now_.time.second) +
                              milliseconds(now_.time.millisecond);
  // Carries happen in this one sum: 31 January 23:59:59.900 plus 200 ms gives 1 February
  // 00:00:00.100.
  const sys_time<milliseconds> moved = day + within + delta;
  // Flooring picks the earlier midnight even before 1970, keeping the remainder between zero and a
  // day.
  const sys_days new_day = floor<days>(moved);
  const year_month_day ymd{new_day};
  const hh_mm_ss<milliseconds> hms{moved - new_day};
  now_ = {{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
           static_cast<int>(static_cast<unsigned>(ymd.day()))},
          {static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
           static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count())}};
}

}  // namespace catalogo
