/*
 * Centres text between two columns; 5 characters across 0 to 79 start at 37.
 */
#include "screen/centra.h"

namespace catalogo {

void CENTRA(Console& console, std::string_view text, int row, int left, int right) {
  const int half = static_cast<int>(text.size()) / 2;
  const int offset = (right - left) / 2 - half;
  console.say(row, left + offset, text);
}

}  // namespace catalogo
