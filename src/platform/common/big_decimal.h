// An exact decimal floating-point number of 34 significant digits: the figures of the tape
// calculator, whose sums must not pick up the binary errors of a double (123456789012345.67
// stays that, and adding 0.01 gives .68). Sums, differences and products are exact while the
// result fits in 34 digits; beyond that, and in every quotient, the result is rounded half
// away from zero to 34 significant digits. The arithmetic is Boost.Multiprecision's decimal
// float, kept out of this header: the value is held as its digits and exponent.
#pragma once

#include <string>
#include <string_view>

namespace catalogo {

class BigDecimal {
 public:
  static constexpr int kDigits = 34;

  // Zero.
  BigDecimal() = default;
  explicit BigDecimal(long long value);
  // The value from a sign, digits and the power of ten of the first digit, exactly as given:
  // leading and trailing zeros are dropped, and digits beyond kDigits stay until arithmetic
  // rounds them (VAL and every operator give at most kDigits).
  BigDecimal(bool negative, std::string_view digits, int exponent);

  bool is_zero() const { return digits_.empty(); }
  bool is_negative() const { return negative_; }
  // The significant digits, without leading or trailing zeros ("12" for -0.0120).
  const std::string& digits() const { return digits_; }

  // The power of ten of the first significant digit: 2 for 123.4, -3 for 0.00123.
  // REQUIRES: not zero.
  int exponent() const { return exponent_; }

  // Plain decimal text with every significant digit and no exponent: "-1234.5", "0.00123",
  // "0". Its length grows with the exponent, so a caller that shows a number of any size
  // bounds it first (TRANSFORM does).
  std::string to_string() const;

  friend BigDecimal operator+(const BigDecimal& a, const BigDecimal& b);
  friend BigDecimal operator-(const BigDecimal& a, const BigDecimal& b);
  friend BigDecimal operator*(const BigDecimal& a, const BigDecimal& b);
  // REQUIRES: b is not zero.
  friend BigDecimal operator/(const BigDecimal& a, const BigDecimal& b);
  BigDecimal operator-() const;

  friend bool operator==(const BigDecimal&, const BigDecimal&) = default;

 private:
  bool negative_ = false;
  std::string digits_;  // significant digits, no leading or trailing zeros; empty for zero
  int exponent_ = 0;    // of digits_[0]
};

// VAL: the number at the front of a text: leading blanks, an optional sign, digits with at
// most one decimal point; reading stops at the first other character. A text without digits
// gives 0. Never fails.
BigDecimal VAL(std::string_view text);

}  // namespace catalogo
