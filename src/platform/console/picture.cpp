#include "platform/console/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/common/big_decimal.h"

namespace catalogo {
namespace {

// Where a picture keeps its decimal point and how many decimals it has.
struct PictureLayout {
  std::size_t point;  // index of the decimal point, or picture.size() when there is none
  std::size_t decimals;
};

PictureLayout layout_of(std::string_view picture) {
  // The decimal point is a point that directly follows a digit position; any other point is
  // an ordinary character.
  for (std::size_t i = 1; i < picture.size(); ++i) {
    if (picture[i] == '.' && picture[i - 1] == '9') {
      std::size_t decimals = 0;
      for (std::size_t j = i + 1; j < picture.size(); ++j) {
        decimals += picture[j] == '9';
      }
      return {i, decimals};
    }
  }
  return {picture.size(), 0};
}

// A number as exact decimal digits. Worked on as text so that a picture's full width (15
// integer digits and 4 decimals) is never limited by a 64-bit fixed-point value.
struct Digits {
  bool negative = false;
  std::string integer;   // at least one digit, no leading zeros
  std::string fraction;  // exactly the picture's decimals once rounded
};

Digits digits_of(std::string_view text) {
  Digits d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  const auto point = text.find('.');
  d.integer = std::string(text.substr(0, point));
  if (point != std::string_view::npos) {
    d.fraction = std::string(text.substr(point + 1));
  }
  return d;
}

// Adds one to the last digit, carrying leftwards; false when it carried out of the first
// (the digits are then all '0').
bool add_one(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return true;
    }
    digits[i] = '0';
  }
  return false;
}

// Half away from zero: the magnitude goes up when the first dropped digit is 5 or more.
void round_to(Digits& d, std::size_t decimals) {
  if (d.fraction.size() <= decimals) {
    d.fraction.append(decimals - d.fraction.size(), '0');
  } else {
    const bool up = d.fraction[decimals] >= '5';
    d.fraction.resize(decimals);
    if (up && !add_one(d.fraction) && !add_one(d.integer)) {
      d.integer.insert(0, 1, '1');
    }
  }
}

void normalise(Digits& d) {
  const auto first = d.integer.find_first_not_of('0');
  d.integer = first == std::string::npos ? "0" : d.integer.substr(first);
  // A number that rounds to zero shows no sign.
  if (d.integer == "0" && d.fraction.find_first_not_of('0') == std::string::npos) {
    d.negative = false;
  }
}

// Every digit position and every comma of the integer part, and every digit position after
// the point, becomes an asterisk.
std::string overflow_text(std::string_view picture, const PictureLayout& layout) {
  std::string out(picture);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '9' || (out[i] == ',' && i < layout.point)) {
      out[i] = '*';
    }
  }
  return out;
}

std::string format(Digits d, std::string_view picture) {
  const PictureLayout layout = layout_of(picture);
  round_to(d, layout.decimals);
  normalise(d);

  std::string out(picture);
  // The integer part: digits right to left into the digit positions; `placed` marks the
  // positions that received a digit of the number.
  std::string placed(layout.point, '\0');
  std::size_t remaining = d.integer.size();
  std::optional<std::size_t> first_digit;
  for (std::size_t i = layout.point; i-- > 0;) {
    if (picture[i] != '9') {
      continue;
    }
    if (remaining > 0) {
      out[i] = d.integer[--remaining];
      placed[i] = 1;
      first_digit = i;
    } else {
      out[i] = ' ';
    }
  }
  // An integer part of zero needs no position in a picture that has none.
  const bool zero_without_room = d.integer == "0" && !first_digit;
  if (remaining > 0 && !zero_without_room) {
    return overflow_text(picture, layout);
  }
  for (std::size_t i = 0; i < layout.point; ++i) {
    if (picture[i] == ',') {
      out[i] = (i > 0 && placed[i - 1]) ? ',' : ' ';
    }
  }
  if (d.negative) {
    // The sign stands directly left of the first digit, in a digit position or a comma.
    const std::size_t start = first_digit.value_or(layout.point);
    if (start == 0 || (picture[start - 1] != '9' && picture[start - 1] != ',')) {
      return overflow_text(picture, layout);
    }
    out[start - 1] = '-';
  }
  std::size_t next_decimal = 0;
  for (std::size_t i = layout.point + 1; i < out.size(); ++i) {
    if (picture[i] == '9') {
      out[i] = d.fraction[next_decimal++];
    }
  }
  return out;
}

}  // namespace

std::string TRANSFORM(const Decimal& value, std::string_view picture) {
  return format(digits_of(value.to_string()), picture);
}

std::string TRANSFORM(const BigDecimal& value, std::string_view picture) {
  const PictureLayout layout = layout_of(picture);
  if (value.is_zero()) {
    return format(digits_of("0"), picture);
  }
  // Bounded before it is written out: a number with more integer digits than the picture
  // has digit positions cannot fit, and one below 10^-(decimals + 1) rounds to zero.
  const auto positions = static_cast<int>(std::count(picture.begin(), picture.begin() + layout.point, '9'));
  if (value.exponent() >= positions) {
    return overflow_text(picture, layout);
  }
  if (value.exponent() < -static_cast<int>(layout.decimals) - 1) {
    return format(digits_of("0"), picture);
  }
  return format(digits_of(value.to_string()), picture);
}

std::string TRANSFORM(double value, std::string_view picture) {
  if (!std::isfinite(value)) {
    return overflow_text(picture, layout_of(picture));
  }
  // The shortest decimal that reads back as the double; the largest double takes 309
  // integer digits.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) {
    return overflow_text(picture, layout_of(picture));
  }
  return format(digits_of(std::string_view(buffer, static_cast<std::size_t>(end - buffer))), picture);
}

}  // namespace catalogo
