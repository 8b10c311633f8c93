// Number pictures: TRANSFORM turns a number into the text a picture such as
// "999,999,999,999.99" gives it (digit positions, thousands commas, the decimal point,
// the minus sign, asterisks when the number does not fit). Works on the number's exact
// decimal digits, so no width of picture is limited by Decimal's 64 bits; nothing here
// touches the screen.
#pragma once

#include <string>
#include <string_view>

#include "platform/common/decimal.h"

namespace catalogo {

class BigDecimal;

// The number rounded half away from zero to the picture's decimals, right-aligned in its
// digit positions, leading positions blank, an integer part of zero shown as one 0, a comma
// shown only when a digit of the number stands directly left of it, the minus sign directly
// left of the first digit (in a comma's place when that is where it falls). A number that
// needs more integer positions than the picture has shows "*" in every digit and comma
// position; the point and the picture's other characters stay. Never fails.
std::string TRANSFORM(const Decimal& value, std::string_view picture);

// The same for an exact decimal of any size (the calculator's figures).
std::string TRANSFORM(const BigDecimal& value, std::string_view picture);

// The same for a double, taken as the shortest decimal that reads back as it (2.675 is
// 2.675, so it rounds to 2.68). A double that is not finite shows asterisks.
std::string TRANSFORM(double value, std::string_view picture);

}  // namespace catalogo
