// Decimal: parsing, rounding half away from zero, taking doubles by their shortest decimal,
// and the text form.
#include "platform/common/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace catalogo {
namespace {

// A Decimal is units divided by ten to the scale, and parsing keeps the scale as written: "12.50"
// gives 1250 with scale 2, not 125 with scale 1. A point with nothing after it adds no scale.
TEST(Decimal, Parses) {
  struct Case {
    const char* text;
    std::int64_t units;
    int scale;
  };
  const Case cases[] = {
      {"12.50", 1250, 2},
      {" -3 ", -3, 0},
      {".5", 5, 1},
      {"+7", 7, 0},
      {"7.", 7, 0},
      {"-0.05", -5, 2},
      {"0", 0, 0},
      {"000123.4", 1234, 1},
      {"123456789.123456789", 123456789123456789, 9},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), 0},
  };
  for (const Case& c : cases) {
    // This has to be an ASSERT, because the next lines dereference the optional.
    const auto d = Decimal::parse(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->units(), c.units) << c.text;
    EXPECT_EQ(d->scale(), c.scale) << c.text;
  }
}

// Unlike VAL, parse takes the whole text or nothing, so "1.2.3" is refused and not read as 1.2.
// "0.1234567890" fails for its ten decimals, although its units would fit, and 9223372036854775808
// is one more than a signed 64-bit integer holds.
TEST(Decimal, RefusesWhatIsNoNumber) {
  for (const char* text : {"", " ", "-", "+", ".", "-.", "1.2.3", "abc", "1e5", "1,5", "1 2", "--1", "0.1234567890",
                           "9223372036854775808", "99999999999999999999"}) {
    EXPECT_FALSE(Decimal::parse(text)) << text;
  }
}

TEST(Decimal, RescalesHalfAwayFromZero) {
  struct Case {
    Decimal from;
    int scale;
    Decimal to;
  };
  // 1005 at scale 3 is 1.005, or 100.5 units at scale 2, which goes to 101, and to -101 when
  // negative. 2.4999 must give 2: rounding digit by digit would pass through 2.5 and end at 3.
  // Going to a larger scale multiplies, so 15 at scale 1 becomes 15000 at scale 4.
  const Case cases[] = {
      {Decimal(1005, 3), 2, Decimal(101, 2)}, {Decimal(-1005, 3), 2, Decimal(-101, 2)},
      {Decimal(1004, 3), 2, Decimal(100, 2)}, {Decimal(-1004, 3), 2, Decimal(-100, 2)},
      {Decimal(25, 1), 0, Decimal(3, 0)},     {Decimal(-25, 1), 0, Decimal(-3, 0)},
      {Decimal(24999, 4), 0, Decimal(2, 0)},  {Decimal(15, 1), 4, Decimal(15000, 4)},
      {Decimal(-4, 3), 2, Decimal(0, 2)},     {Decimal(999995, 6), 5, Decimal(100000, 5)},
  };
  for (const Case& c : cases) {
    const auto r = c.from.rescaled(c.scale);
    ASSERT_TRUE(r) << c.from.to_string();
    EXPECT_EQ(r->units(), c.to.units()) << c.from.to_string() << " to " << c.scale;
    EXPECT_EQ(r->scale(), c.scale);
  }
  // Two more decimals multiply the units by 100, which overflows from a tenth of the maximum. The
  // next two lines mark the ends of the scale range, since 10 and -1 are both refused.
  EXPECT_FALSE(Decimal(std::numeric_limits<std::int64_t>::max() / 10, 0).rescaled(2));
  EXPECT_FALSE(Decimal(1, 0).rescaled(10));
  EXPECT_FALSE(Decimal(1, 0).rescaled(-1));
}

TEST(Decimal, FromDoubleUsesTheShortestDecimal) {
  struct Case {
    double value;
    int scale;
    std::int64_t units;
  };
  // The double nearest to 2.675 lies slightly below it, so rounding its binary value would give
  // 267. Its shortest decimal is "2.675", a true half, which rounds to 268. The same holds for
  // 1.005, which gives 101.
  const Case cases[] = {
      {2.675, 2, 268}, {-2.675, 2, -268},     {1.005, 2, 101}, {0.1 + 0.2, 2, 30}, {0.5, 0, 1},
      {-0.5, 0, -1},   {1234.5, 4, 12345000}, {-0.0, 2, 0},    {1e-7, 4, 0},       {123456789.0, 0, 123456789},
  };
  for (const Case& c : cases) {
    const auto d = Decimal::from_double(c.value, c.scale);
    ASSERT_TRUE(d) << c.value;
    EXPECT_EQ(d->units(), c.units) << c.value;
    EXPECT_EQ(d->scale(), c.scale);
  }
  // What has no finite value, or too many units for 64 bits, comes back empty and is not clamped.
  EXPECT_FALSE(Decimal::from_double(std::nan(""), 2));
  EXPECT_FALSE(Decimal::from_double(HUGE_VAL, 2));
  EXPECT_FALSE(Decimal::from_double(1e300, 2));
  EXPECT_FALSE(Decimal::from_double(1e15, 4));  // 10^19 units do not fit
  EXPECT_FALSE(Decimal::from_double(1.0, 10));
}

TEST(Decimal, TextForm) {
  struct Case {
    Decimal value;
    const char* text;
  };
  // Units shorter than the scale are padded with zeros, so 7 at scale 9 gets eight of them after
  // the point. The smallest 64-bit value is here because its magnitude has no positive counterpart
  // in the same type, so a plain negation would overflow.
  const Case cases[] = {
      {Decimal(-5, 2), "-0.05"},
      {Decimal(0, 3), "0.000"},
      {Decimal(123, 0), "123"},
      {Decimal(123456, 2), "1234.56"},
      {Decimal(-100, 2), "-1.00"},
      {Decimal(7, 9), "0.000000007"},
      {Decimal(std::numeric_limits<std::int64_t>::min(), 0), "-9223372036854775808"},
      {Decimal(std::numeric_limits<std::int64_t>::min(), 4), "-922337203685477.5808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.to_string(), c.text);
  }
}

// 150 at scale 2 and 15 at scale 1 are both 1.5 and compare equal. That is why the tests above
// compare units and scale separately: == would not notice a wrong scale.
TEST(Decimal, EqualityIgnoresScale) {
  EXPECT_EQ(Decimal(150, 2), Decimal(15, 1));
  EXPECT_EQ(Decimal(0, 4), Decimal(0, 0));
  EXPECT_FALSE(Decimal(151, 2) == Decimal(15, 1));
  EXPECT_FALSE(Decimal(-15, 1) == Decimal(15, 1));
  EXPECT_DOUBLE_EQ(Decimal(-12345, 2).to_double(), -123.45);
}

}  // namespace
}  // namespace catalogo
