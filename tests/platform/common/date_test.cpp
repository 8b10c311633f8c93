// Day of the week, day names, "mm/dd/yy" dates and "hh:mm:ss" times.
#include "platform/common/date.h"

#include <gtest/gtest.h>

namespace catalogo {
namespace {

// The index counts from Sunday as 0 to Saturday as 6. The dates cover both century rules, with
// 2000 a leap year but 1900 and 2100 not, and a day before 1970, where a day count from that year
// turns negative.
TEST(Date, DayOfTheWeek) {
  struct Case {
    Date date;
    int index;
    const char* name;
  };
  const Case cases[] = {
      {{1970, 1, 1}, 4, "Thursday"},    {{2000, 2, 29}, 2, "Tuesday"}, {{2000, 3, 1}, 3, "Wednesday"},
      {{1900, 3, 1}, 4, "Thursday"},    {{2024, 3, 10}, 0, "Sunday"},  {{2023, 12, 31}, 0, "Sunday"},
      {{2024, 1, 1}, 1, "Monday"},      {{1999, 12, 31}, 5, "Friday"}, {{2100, 3, 1}, 1, "Monday"},
      {{1969, 12, 31}, 3, "Wednesday"}, {{2026, 6, 6}, 6, "Saturday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DOW_index(c.date), c.index) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_EQ(CDOW(c.date), c.name);
  }
  // A default Date stands for an empty date and has no day name.
  EXPECT_EQ(CDOW(Date{}), "");
}

TEST(Date, ConsecutiveDaysStepTheWeekday) {
  // Across month and year ends and a leap day, each next day is the next weekday.
  const Date pairs[][2] = {{{2023, 12, 31}, {2024, 1, 1}}, {{2024, 2, 28}, {2024, 2, 29}},
                           {{2024, 2, 29}, {2024, 3, 1}},  {{2023, 2, 28}, {2023, 3, 1}},
                           {{2100, 2, 28}, {2100, 3, 1}},  {{2000, 2, 28}, {2000, 2, 29}},
                           {{2024, 4, 30}, {2024, 5, 1}}};
  // The remainder takes Saturday, 6 + 1, back to Sunday, 0. In the 2100 pair February 28 must lead
  // straight to March 1.
  for (const auto& [day, next] : pairs) {
    EXPECT_EQ((DOW_index(day) + 1) % 7, DOW_index(next)) << day.year << "-" << day.month << "-" << day.day;
  }
}

TEST(Date, Texts) {
  EXPECT_EQ(DTOC({2024, 3, 5}), "03/05/24");
  EXPECT_EQ(DTOC({1999, 12, 31}), "12/31/99");
  EXPECT_EQ(DTOC({2000, 1, 1}), "01/01/00");
  // An empty date keeps its slashes and the eight-character width of a filled one.
  EXPECT_EQ(DTOC(Date{}), "  /  /  ");
  EXPECT_EQ(TIME_text({0, 0, 0, 0}), "00:00:00");
  // The fourth field, 999 here, is dropped and not rounded up into the seconds.
  EXPECT_EQ(TIME_text({23, 59, 7, 999}), "23:59:07");
  EXPECT_EQ(TIME_text({9, 5, 30, 0}), "09:05:30");
}

}  // namespace
}  // namespace catalogo
