/*
 * Turns dates and times into weekday numbers and fixed-width text. CDOW tests for the empty date
 * before calling DOW_index, which has no answer for it.
 */
#include "platform/common/date.h"

#include <cstdio>

namespace catalogo {

int DOW_index(const Date& date) {
  // Days from the civil calendar (Howard Hinnant's algorithm); 1970-01-01 was a Thursday.
  const int y = date.month <= 2 ? date.year - 1 : date.year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Months count from March (0) to February (11), January and February belonging to the year
  // before, so a leap day comes last and shifts no other month.
  const int mp = (date.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + date.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  // Day 0 was a Thursday, hence the 4. Before 1970 the remainder can be negative, so 7 is added:
  // day -5 gives -1, then 6, a Saturday.
  const long dow = (days + 4) % 7;
  return static_cast<int>(dow < 0 ? dow + 7 : dow);
}

std::string CDOW(const Date& date) {
  static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  if (date.empty()) return "";
  return kNames[DOW_index(date)];
}

std::string DTOC(const Date& date) {
  if (date.empty()) return "  /  /  ";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", date.month % 100, date.day % 100, date.year % 100);
  return buffer;
}

std::string TIME_text(const TimeOfDay& time) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour % 100, time.minute % 100, time.second % 100);
  return buffer;
}

}  // namespace catalogo
