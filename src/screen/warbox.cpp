/*
 * Holds a boxed warning and its wait for a key between saving the screen and restoring it.
 */
#include "screen/warbox.h"

#include "platform/console/saved_screen.h"
#include "platform/input/wait.h"
#include "screen/caja_s.h"

namespace catalogo {

void WARBOX(Console& console, Keyboard& keyboard, int row, int column, std::string_view text, std::string_view colour) {
  // Taken before SETCOLOR, so that the caller's colour is the one restored.
  const SavedScreen saved(console);
  console.QQOUT("\x07");
  console.SETCOLOR(colour);
  CAJA_S(console, row, column, text, colour);
  WAIT(console, keyboard, "");
  saved.restore();
}

}  // namespace catalogo
