// Calendar dates and times of day as the screens show them: "mm/dd/yy" dates, "hh:mm:ss"
// times on the 24-hour clock, English day names (which the program turns into Spanish).
#pragma once

#include <string>

namespace catalogo {

struct Date {
  int year = 0;  // 0: the empty date
  int month = 0;
  int day = 0;

  bool empty() const { return year == 0; }
  friend bool operator==(const Date&, const Date&) = default;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// 0 for Sunday … 6 for Saturday. REQUIRES: !date.empty().
int DOW_index(const Date& date);

// "Sunday" … "Saturday"; "" for the empty date.
std::string CDOW(const Date& date);

// "mm/dd/yy"; "  /  /  " for the empty date.
std::string DTOC(const Date& date);

// "hh:mm:ss".
std::string TIME_text(const TimeOfDay& time);

}  // namespace catalogo
