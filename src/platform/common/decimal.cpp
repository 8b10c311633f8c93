/*
 * Converts text and doubles to a 64-bit count of units at a decimal scale, and back. parse() and
 * from_double() both split the digits at the point, let units_of() accumulate the magnitude, and
 * put the sign on last. Changes of scale and comparisons stay in integers, using the power table.
 * A value that does not fit comes back as nullopt, never wrapped.
 */
#include "platform/common/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace catalogo {
namespace {

constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// True on overflow, when `out` has still been written with the wrapped product, so callers must
// give up the value.
bool mul_overflows(std::int64_t a, std::int64_t b, std::int64_t* out) { return __builtin_mul_overflow(a, b, out); }

// Digits of an unsigned decimal string, rounded half away from zero to `scale` decimals.
// `int_part` and `frac_part` hold only digits.
std::optional<std::int64_t> units_of(std::string_view int_part, std::string_view frac_part, int scale) {
  std::int64_t units = 0;
  auto push = [&units](char digit) {
    return !mul_overflows(units, 10, &units) && !__builtin_add_overflow(units, digit - '0', &units);
  };
  for (char c : int_part) {
    if (!push(c)) return std::nullopt;
  }
  // Missing decimals count as zeros: "1" and "5" at scale 3 give 1500.
  for (int i = 0; i < scale; ++i) {
    if (!push(i < static_cast<int>(frac_part.size()) ? frac_part[i] : '0')) return std::nullopt;
  }
  // The first dropped digit alone decides. Since the digits carry no sign, rounding up here is
  // away from zero: 2.675 at scale 2 gives 267, then 268.
  if (static_cast<int>(frac_part.size()) > scale && frac_part[scale] >= '5') {
    if (__builtin_add_overflow(units, 1, &units)) return std::nullopt;
  }
  return units;
}

// True for an empty string, which lets ".5" and "5." through; parse() itself refuses a number with
// both parts empty.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view text) {
  // Blanks round the number, as ALLTRIM takes them off (read in place: the stores hand over
  // millions of these).
  const auto first = text.find_first_not_of(' ');
  text =
      first == std::string_view::npos ? std::string_view{} : text.substr(first, text.find_last_not_of(' ') - first + 1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto point = text.find('.');
  std::string_view int_part = text.substr(0, point);
  std::string_view frac_part = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // The limit on decimals also keeps the scale within the ten entries of kPow10.
  if ((int_part.empty() && frac_part.empty()) || !all_digits(int_part) || !all_digits(frac_part) ||
      frac_part.size() > kMaxScale) {
    return std::nullopt;
  }
  int scale = static_cast<int>(frac_part.size());
  auto units = units_of(int_part, frac_part, scale);
  if (!units) return std::nullopt;
  return Decimal(negative ? -*units : *units, scale);
}

std::optional<Decimal> Decimal::from_double(double value, int scale) {
  if (!std::isfinite(value) || scale < 0 || scale > kMaxScale) return std::nullopt;
  char buffer[64];
  // fabs and the fixed format keep a sign and an exponent out of the text, as units_of() takes
  // digits only.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  std::string_view text(buffer, end - buffer);
  auto point = text.find('.');
  std::string_view int_part = text.substr(0, point);
  std::string_view frac_part = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  auto units = units_of(int_part, frac_part, scale);
  if (!units) return std::nullopt;
  return Decimal(std::signbit(value) ? -*units : *units, scale);
}

double Decimal::to_double() const { return static_cast<double>(units_) / static_cast<double>(kPow10[scale_]); }

std::optional<Decimal> Decimal::rescaled(int scale) const {
  if (scale < 0 || scale > kMaxScale) return std::nullopt;
  if (scale >= scale_) {
    std::int64_t units;
    if (mul_overflows(units_, kPow10[scale - scale_], &units)) return std::nullopt;
    return Decimal(units, scale);
  }
  // From scale 4 to 2 the divisor is 100: -12345 leaves -123 and drops 45, so it stays; -12350
  // drops 50 and becomes -124.
  const std::int64_t divisor = kPow10[scale_ - scale];
  std::int64_t quotient = units_ / divisor;
  std::int64_t remainder = units_ % divisor;
  // Half away from zero: round up the magnitude when the dropped part is at least half.
  const std::int64_t dropped = remainder < 0 ? -remainder : remainder;
  if (dropped * 2 >= divisor) quotient += units_ < 0 ? -1 : 1;
  return Decimal(quotient, scale);
}

std::string Decimal::to_string() const {
  // Work in unsigned so that the smallest int64 has a magnitude; digits written from the
  // right into a buffer wide enough for 20 digits, the point and the sign.
  const bool negative = units_ < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units_) : static_cast<std::uint64_t>(units_);
  char buffer[24];
  char* at = buffer + sizeof buffer;
  // Exactly scale_ digits are written, even once the magnitude is 0, and the do loop below adds at
  // least one more: 5 units at scale 2 give "0.05".
  for (int i = 0; i < scale_; ++i) {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (scale_ > 0) *--at = '.';
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--at = '-';
  return std::string(at, buffer + sizeof buffer);
}

bool operator==(const Decimal& a, const Decimal& b) {
  // Going to the larger scale never rounds: 1.5 and 1.50 both become 150. If one side overflows
  // there, the other, which fits, cannot be equal to it.
  const int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  auto ra = a.rescaled(scale);
  auto rb = b.rescaled(scale);
  if (!ra || !rb) return false;
  return ra->units_ == rb->units_;
}

}  // namespace catalogo
