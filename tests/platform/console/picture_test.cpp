// Number pictures: digit positions, commas, the point, rounding, the minus sign and overflow,
// on the three pictures the screens use and a few of our own.
#include "platform/console/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/common/big_decimal.h"

namespace catalogo {
namespace {

constexpr const char* kAmount = "999,999,999,999.99";      // account balances
constexpr const char* kTape = "999,999,999,999,999.9999";  // the calculator's tape
constexpr const char* kDisplay = "999999999999999.9999";   // the calculator's display

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct DecimalCase {
  const char* value;  // parsed with Decimal::parse, and with VAL for the exact decimal
  const char* picture;
  std::string expected;
};
void PrintTo(const DecimalCase& c, std::ostream* out) { *out << c.value << " as " << c.picture; }

class DecimalPictureTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalPictureTest, Formats) {
  const auto value = Decimal::parse(GetParam().value);
  ASSERT_TRUE(value) << GetParam().value;
  const std::string out = TRANSFORM(*value, GetParam().picture);
  EXPECT_EQ(out, GetParam().expected) << GetParam().value << " in " << GetParam().picture;
  EXPECT_EQ(out.size(), std::string(GetParam().picture).size());
}

// The cases both exact number types take the same way.
const auto kDecimalCases = testing::Values(
    // The tape picture.
    DecimalCase{"1234.5", kTape, blanks(14) + "1,234.5000"}, DecimalCase{"-123.5", kTape, blanks(15) + "-123.5000"},
    DecimalCase{"0", kTape, blanks(18) + "0.0000"},
    DecimalCase{"1000000000000000", kTape, std::string(19, '*') + ".****"},
    DecimalCase{"-1000000000000000", kTape, std::string(19, '*') + ".****"},
    DecimalCase{"922337203685477", kTape, "922,337,203,685,477.0000"},
    DecimalCase{"-12345678901234", kTape, "-12,345,678,901,234.0000"},
    DecimalCase{"-123456789012345", kTape, std::string(19, '*') + ".****"},  // no room for the sign
    DecimalCase{"-123456", kTape, blanks(11) + "-123,456.0000"},             // the sign in a comma's place
    DecimalCase{"-1234567", kTape, blanks(9) + "-1,234,567.0000"}, DecimalCase{"0.00005", kTape, blanks(18) + "0.0001"},
    DecimalCase{"-0.00005", kTape, blanks(17) + "-0.0001"},
    DecimalCase{"-0.00004", kTape, blanks(18) + "0.0000"},  // rounds to zero: no sign
    DecimalCase{"0.12345", kTape, blanks(18) + "0.1235"},
    // The amount picture.
    DecimalCase{"1234567.891", kAmount, blanks(6) + "1,234,567.89"}, DecimalCase{"0.005", kAmount, blanks(14) + "0.01"},
    DecimalCase{"-0.005", kAmount, blanks(13) + "-0.01"}, DecimalCase{"0.004", kAmount, blanks(14) + "0.00"},
    DecimalCase{"-1.125", kAmount, blanks(13) + "-1.13"}, DecimalCase{"-1.124", kAmount, blanks(13) + "-1.12"},
    DecimalCase{"999.995", kAmount, blanks(10) + "1,000.00"},  // rounding carries into a new group
    DecimalCase{"999999999999.994", kAmount, "999,999,999,999.99"},
    DecimalCase{"999999999999.995", kAmount, std::string(15, '*') + ".**"},
    DecimalCase{"-99999999999", kAmount, "-99,999,999,999.00"},
    DecimalCase{"-999999999999", kAmount, std::string(15, '*') + ".**"},
    DecimalCase{"-999999999", kAmount, blanks(3) + "-999,999,999.00"},
    DecimalCase{"100", kAmount, blanks(12) + "100.00"},
    // The display picture: no commas.
    DecimalCase{"1234.5", kDisplay, blanks(11) + "1234.5000"},
    DecimalCase{"-99999999999999", kDisplay, "-99999999999999.0000"},
    DecimalCase{"-0.5", kDisplay, blanks(13) + "-0.5000"},
    // Other characters are copied; no decimal point means no decimals.
    DecimalCase{"1234.5", "$9,999", "$1,235"}, DecimalCase{"-7", "99 kg", "-7 kg"}, DecimalCase{"5", "9.", "5."},
    DecimalCase{"-5", "9", "*"},
    // A point after no digit position is copied, and the 9s after it are integer digits.
    DecimalCase{"12", "a.99", "a.12"});

INSTANTIATE_TEST_SUITE_P(Picture, DecimalPictureTest, kDecimalCases);

class BigDecimalPictureTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(BigDecimalPictureTest, Formats) {
  const std::string out = TRANSFORM(VAL(GetParam().value), GetParam().picture);
  EXPECT_EQ(out, GetParam().expected) << GetParam().value << " in " << GetParam().picture;
  EXPECT_EQ(out.size(), std::string(GetParam().picture).size());
}

INSTANTIATE_TEST_SUITE_P(Picture, BigDecimalPictureTest, kDecimalCases);

// Beyond what a 64-bit fixed-point value holds: every digit of the picture is exact, and
// numbers far outside it are bounded before they are written out.
INSTANTIATE_TEST_SUITE_P(
    Wide, BigDecimalPictureTest,
    testing::Values(DecimalCase{"123456789012345.67", kTape, "123,456,789,012,345.6700"},
                    DecimalCase{"-99999999999999.99994", kTape, "-99,999,999,999,999.9999"},  // 19 digits, exact
                    DecimalCase{"999999999999999.99995", kDisplay, "***************.****"},   // the rounding carries
                    DecimalCase{"999999999999999.99994", kDisplay, "999999999999999.9999"},
                    DecimalCase{"0.000049999999999999999999", kTape, blanks(18) + "0.0000"},
                    DecimalCase{"0.0000500000000000000000001", kTape, blanks(18) + "0.0001"},
                    DecimalCase{"-0.000000000000000000000000000001", kDisplay, blanks(14) + "0.0000"},
                    DecimalCase{"1000000000000000000000000000000000000000000000000000000000000", kTape,
                                std::string(19, '*') + ".****"}));

struct DoubleCase {
  double value;
  const char* picture;
  std::string expected;
};
void PrintTo(const DoubleCase& c, std::ostream* out) { *out << c.value << " as " << c.picture; }

class DoublePictureTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(DoublePictureTest, Formats) {
  EXPECT_EQ(TRANSFORM(GetParam().value, GetParam().picture), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Picture, DoublePictureTest,
    testing::Values(DoubleCase{2.675, kAmount, blanks(14) + "2.68"},  // the shortest decimal, not the binary value
                    DoubleCase{-2.675, kAmount, blanks(13) + "-2.68"},
                    DoubleCase{0.1 + 0.2, kAmount, blanks(14) + "0.30"}, DoubleCase{-0.0, kAmount, blanks(14) + "0.00"},
                    DoubleCase{1234.5, kTape, blanks(14) + "1,234.5000"},
                    // Fifteen integer digits with four decimals: wider than a 64-bit fixed-point value.
                    DoubleCase{123456789012345.5, kDisplay, "123456789012345.5000"},
                    DoubleCase{123456789012345.5, kTape, "123,456,789,012,345.5000"},
                    DoubleCase{1e15, kDisplay, "***************.****"},
                    DoubleCase{-1e300, kDisplay, "***************.****"},
                    DoubleCase{1.0 / 0.0, kAmount, std::string(15, '*') + ".**"},
                    DoubleCase{0.0 / 0.0, kAmount, std::string(15, '*') + ".**"}));

}  // namespace
}  // namespace catalogo
