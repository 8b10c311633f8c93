// An exact fixed-point number: the balances of the account table and the values that number
// pictures format. Holds units × 10^-scale in 64 bits, which covers 15 integer digits at
// 2 decimals (the table's balances) and 14 at 4.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace catalogo {

class Decimal {
 public:
  static constexpr int kMaxScale = 9;

  constexpr Decimal() = default;
  // REQUIRES: 0 <= scale <= kMaxScale.
  constexpr Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {}

  // Parses "[blanks][+|-]digits[.digits][blanks]" (a leading "." is allowed, as in ".5").
  // The scale is the number of decimals written. Nothing, or too many digits: nullopt.
  static std::optional<Decimal> parse(std::string_view text);

  // The double rounded half away from zero to `scale` decimals, taking the double as the
  // shortest decimal that reads back as it (so 2.675 rounds to 2.68). Nullopt when it
  // does not fit in 64 bits or is not finite.
  static std::optional<Decimal> from_double(double value, int scale);

  std::int64_t units() const { return units_; }
  int scale() const { return scale_; }
  bool is_zero() const { return units_ == 0; }
  bool is_negative() const { return units_ < 0; }
  double to_double() const;

  // Rounded half away from zero (or padded with zeros) to another scale. Nullopt on overflow.
  std::optional<Decimal> rescaled(int scale) const;

  // "-1234.56": a minus sign when negative, at least one integer digit, exactly `scale()`
  // decimals.
  std::string to_string() const;

  // Equal in value, whatever the scales.
  friend bool operator==(const Decimal& a, const Decimal& b);

 private:
  std::int64_t units_ = 0;
  int scale_ = 0;
};

}  // namespace catalogo
