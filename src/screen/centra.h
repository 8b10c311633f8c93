// CENTRA: a text centred between two columns, the way the titles and headings are placed.
// Relies on the console's positioned output.
#pragma once

#include <string_view>

#include "platform/console/console.h"

namespace catalogo {

// Writes `text` on `row` in the standard colour, starting at
// left + (right - left) / 2 - length / 2 (both divisions truncated), so a text of odd
// length n starts where one of n - 1 does. A text wider than the span starts left of
// `left`; cells off the screen are dropped.
void CENTRA(Console& console, std::string_view text, int row, int left, int right);

}  // namespace catalogo
