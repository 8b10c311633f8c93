// The calculator's exact decimals: VAL's reading, exact sums where a double goes wrong,
// rounding of quotients and long products at 34 significant digits, and the text form.
#include "platform/common/big_decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace catalogo {
namespace {

TEST(VAL, ReadsTheNumberAtTheFrontOfAText) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"123", "123"},
      {"  -12.50", "-12.5"},
      {"+7", "7"},
      {".5", "0.5"},
      {"5.", "5"},
      {"0007.0100", "7.01"},
      {"1.2.3", "1.2"},  // reading stops at the second point
      {"12a34", "12"},
      {"-", "0"},
      {"", "0"},
      {"   ", "0"},
      {"abc", "0"},
      {"--5", "0"},  // one sign only
      {"- 5", "0"},
      {"-0", "0"},  // no negative zero
      {"1234567890123456789", "1234567890123456789"},
      {"123456789012345.67", "123456789012345.67"},
      {"-0.000000000000000000000000000001", "-0.000000000000000000000000000001"},
      // More than 34 significant digits: rounded half away from zero.
      {"1234567890123456789012345678901234567", "1234567890123456789012345678901235000"},
      {"-0.55555555555555555555555555555555555", "-0.5555555555555555555555555555555556"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VAL(c.text).to_string(), c.value) << '"' << c.text << '"';
  }
}

TEST(BigDecimal, SumsAreExactWhereADoubleIsNot) {
  const BigDecimal big = VAL("123456789012345.67");
  EXPECT_EQ((big + VAL("0.01")).to_string(), "123456789012345.68");
  EXPECT_EQ((VAL("0.1") + VAL("0.2")).to_string(), "0.3");
  EXPECT_EQ((big - big).to_string(), "0");
  EXPECT_TRUE((big - big).is_zero());
  EXPECT_EQ((VAL("1234567890123456789") * VAL("1234567890")).to_string(), "1524157875171467887501905210");
  EXPECT_EQ((VAL("-2.5") * VAL("4")).to_string(), "-10");
  EXPECT_EQ((VAL("1") / VAL("8")).to_string(), "0.125");
  // 10^30 + 10^-3 needs 34 digits: still exact.
  const BigDecimal wide = VAL("1000000000000000000000000000000") + VAL("0.001");
  EXPECT_EQ(wide.to_string(), "1000000000000000000000000000000.001");
}

TEST(BigDecimal, RoundsQuotientsAndLongResultsAtThirtyFourDigits) {
  EXPECT_EQ((VAL("1") / VAL("3")).to_string(), "0." + std::string(34, '3'));
  EXPECT_EQ((VAL("2") / VAL("3")).to_string(), "0." + std::string(33, '6') + "7");
  EXPECT_EQ((VAL("-2") / VAL("3")).to_string(), "-0." + std::string(33, '6') + "7");
  EXPECT_EQ((VAL("1") / VAL("3") * VAL("3")).to_string(), "0." + std::string(34, '9'));
  // 10^34 + 1 needs 35 digits: the 1 is lost.
  EXPECT_EQ((VAL("10000000000000000000000000000000000") + VAL("1")).to_string(), "1" + std::string(34, '0'));
}

TEST(BigDecimal, KnowsItsExponentAndDigits) {
  EXPECT_EQ(VAL("123.4").exponent(), 2);
  EXPECT_EQ(VAL("0.00123").exponent(), -3);
  EXPECT_EQ(VAL("-0.0120").digits(), "12");
  EXPECT_TRUE(VAL("-0.0120").is_negative());
  EXPECT_EQ(BigDecimal(-40).to_string(), "-40");
  EXPECT_EQ((-BigDecimal(3)).to_string(), "-3");
  EXPECT_EQ(-BigDecimal(), BigDecimal());
  EXPECT_EQ(BigDecimal(1), VAL("1.000"));
  EXPECT_NE(BigDecimal(1), VAL("-1"));
}

}  // namespace
}  // namespace catalogo
