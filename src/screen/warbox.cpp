#include "screen/warbox.h"

#include <string>

#include "platform/input/wait.h"
#include "screen/caja_s.h"

namespace catalogo {

void WARBOX(Console& console, Keyboard& keyboard, int row, int column, std::string_view text, std::string_view colour) {
  const std::string saved_colour = console.SETCOLOR();
  const std::string screen = console.SAVESCREEN(0, 0, console.MAXROW(), console.MAXCOL());
  console.QQOUT("\x07");
  console.SETCOLOR(colour);
  CAJA_S(console, row, column, text, colour);
  WAIT(console, keyboard, "");
  console.SETCOLOR(saved_colour);
  console.RESTSCREEN(0, 0, console.MAXROW(), console.MAXCOL(), screen);
}

}  // namespace catalogo
