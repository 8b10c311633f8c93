#include "platform/common/big_decimal.h"

#include <boost/multiprecision/cpp_dec_float.hpp>
#include <stdexcept>

namespace catalogo {
namespace {

// Boost's decimal float carries guard digits beyond the ones asked for; every result is
// rounded back to kDigits on the way out, so a value never holds digits it cannot vouch for.
using Number = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<BigDecimal::kDigits>,
                                             boost::multiprecision::et_off>;

Number to_number(const BigDecimal& value) {
  if (value.is_zero()) return Number(0);
  // "-0.DIGITSeN" holds the value exactly, so the reading is exact.
  return Number((value.is_negative() ? "-0." : "0.") + value.digits() + "e" + std::to_string(value.exponent() + 1));
}

// The number rounded half away from zero to kDigits significant digits.
BigDecimal from_number(const Number& number) {
  if (!boost::multiprecision::isfinite(number)) {
    throw std::overflow_error("the number is beyond the range of the calculator's figures");
  }
  if (number.is_zero()) return BigDecimal();
  // "-d.ddd…e+NN": kDigits significant digits.
  const std::string text = number.str(BigDecimal::kDigits - 1, std::ios_base::scientific);
  const bool negative = text.front() == '-';
  const std::size_t e = text.find('e');
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
    if (text[i] != '.') digits.push_back(text[i]);
  }
  return BigDecimal(negative, digits, std::stoi(text.substr(e + 1)));
}

}  // namespace

BigDecimal::BigDecimal(long long value) : BigDecimal(from_number(Number(value))) {}

BigDecimal::BigDecimal(bool negative, std::string_view digits, int exponent) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return;
  const std::size_t last = digits.find_last_not_of('0');
  digits_ = std::string(digits.substr(first, last - first + 1));
  exponent_ = exponent - static_cast<int>(first);
  negative_ = negative;
}

std::string BigDecimal::to_string() const {
  if (is_zero()) return "0";
  std::string out = negative_ ? "-" : "";
  const int count = static_cast<int>(digits_.size());
  if (exponent_ < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent_ - 1), '0');
    out += digits_;
  } else if (exponent_ + 1 >= count) {
    out += digits_;
    out.append(static_cast<std::size_t>(exponent_ + 1 - count), '0');
  } else {
    const auto integer = static_cast<std::size_t>(exponent_) + 1;
    out += digits_.substr(0, integer);
    out += '.';
    out += digits_.substr(integer);
  }
  return out;
}

BigDecimal operator+(const BigDecimal& a, const BigDecimal& b) { return from_number(to_number(a) + to_number(b)); }
BigDecimal operator-(const BigDecimal& a, const BigDecimal& b) { return from_number(to_number(a) - to_number(b)); }
BigDecimal operator*(const BigDecimal& a, const BigDecimal& b) { return from_number(to_number(a) * to_number(b)); }
BigDecimal operator/(const BigDecimal& a, const BigDecimal& b) { return from_number(to_number(a) / to_number(b)); }

BigDecimal BigDecimal::operator-() const {
  BigDecimal out = *this;
  out.negative_ = !is_zero() && !negative_;
  return out;
}

BigDecimal VAL(std::string_view text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) return BigDecimal();
  bool negative = false;
  if (text[at] == '-' || text[at] == '+') {
    negative = text[at] == '-';
    ++at;
  }
  std::string digits;
  int integer_digits = 0;
  bool point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits.push_back(c);
      integer_digits += point ? 0 : 1;
    } else {
      break;
    }
  }
  // More digits than the figures hold are rounded like any result.
  return from_number(to_number(BigDecimal(negative, digits, integer_digits - 1)));
}

}  // namespace catalogo
