#include "platform/console/picture.h"

#include <cstdint>
#include <optional>

namespace catalogo {
namespace {

// Where a picture keeps its decimal point and how many decimals it has.
struct PictureLayout {
  std::size_t point;  // index of the decimal point, or picture.size() when there is none
  int decimals;
};

PictureLayout layout_of(std::string_view picture) {
  // The decimal point is a point that directly follows a digit position; any other point is
  // an ordinary character.
  for (std::size_t i = 1; i < picture.size(); ++i) {
    if (picture[i] == '.' && picture[i - 1] == '9') {
      int decimals = 0;
      for (std::size_t j = i + 1; j < picture.size(); ++j) decimals += picture[j] == '9';
      return {i, decimals};
    }
  }
  return {picture.size(), 0};
}

// Every digit position and every comma of the integer part, and every digit position after
// the point, becomes an asterisk.
std::string overflow_text(std::string_view picture, const PictureLayout& layout) {
  std::string out(picture);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '9' || (out[i] == ',' && i < layout.point)) out[i] = '*';
  }
  return out;
}

std::string transform_rounded(const Decimal& rounded, std::string_view picture, const PictureLayout& layout) {
  const bool negative = rounded.is_negative();
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(rounded.units())
                                           : static_cast<std::uint64_t>(rounded.units());
  std::uint64_t scale_factor = 1;
  for (int i = 0; i < layout.decimals; ++i) scale_factor *= 10;
  const std::string int_digits = std::to_string(magnitude / scale_factor);
  std::string frac_digits = std::to_string(magnitude % scale_factor);
  frac_digits.insert(0, static_cast<std::size_t>(layout.decimals) - frac_digits.size(), '0');
  if (layout.decimals == 0) frac_digits.clear();

  std::string out(picture);
  // The integer part: digits right to left into the digit positions; `placed` marks the
  // positions that received a digit of the number.
  std::string placed(layout.point, '\0');
  std::size_t remaining = int_digits.size();
  std::optional<std::size_t> first_digit;
  for (std::size_t i = layout.point; i-- > 0;) {
    if (picture[i] != '9') continue;
    if (remaining > 0) {
      out[i] = int_digits[--remaining];
      placed[i] = 1;
      first_digit = i;
    } else {
      out[i] = ' ';
    }
  }
  // An integer part of zero needs no position where the picture has none (".99").
  const bool zero_without_room = int_digits == "0" && !first_digit;
  if (remaining > 0 && !zero_without_room) return overflow_text(picture, layout);
  for (std::size_t i = 0; i < layout.point; ++i) {
    if (picture[i] == ',') out[i] = (i > 0 && placed[i - 1]) ? ',' : ' ';
  }
  if (negative) {
    // The sign stands directly left of the first digit, in a digit position or a comma.
    const std::size_t start = first_digit.value_or(layout.point);
    if (start == 0 || (picture[start - 1] != '9' && picture[start - 1] != ',')) {
      return overflow_text(picture, layout);
    }
    out[start - 1] = '-';
  }
  std::size_t next_decimal = 0;
  for (std::size_t i = layout.point + 1; i < out.size(); ++i) {
    if (picture[i] == '9') out[i] = frac_digits[next_decimal++];
  }
  return out;
}

}  // namespace

std::string TRANSFORM(const Decimal& value, std::string_view picture) {
  const PictureLayout layout = layout_of(picture);
  const auto rounded = value.rescaled(layout.decimals);
  if (!rounded) return overflow_text(picture, layout);
  return transform_rounded(*rounded, picture, layout);
}

std::string TRANSFORM(double value, std::string_view picture) {
  const PictureLayout layout = layout_of(picture);
  const auto decimal = Decimal::from_double(value, layout.decimals);
  if (!decimal) return overflow_text(picture, layout);
  return transform_rounded(*decimal, picture, layout);
}

}  // namespace catalogo
