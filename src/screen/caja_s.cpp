/*
 * Frames a text with SBOX, writes it inside and puts the colour setting back.
 */
#include "screen/caja_s.h"

#include <string>

#include "screen/sbox.h"

namespace catalogo {

void CAJA_S(Console& console, int row, int column, std::string_view text, std::string_view colour) {
  const std::string saved_colour = console.SETCOLOR();
  const int length = static_cast<int>(text.size());
  console.SETCOLOR(colour);
  // Five characters at column 10 get a box from column 8 to 16.
  SBOX(console, row - 1, column - 2, row + 1, column + length + 1, colour);
  console.say(row, column, text);
  console.SETCOLOR(saved_colour);
}

}  // namespace catalogo
