// What every dialog puts back on its way out, however it leaves: the whole screen, then the
// cursor shape, then the colour setting, as they were when it opened. Relies only on the
// console.
#pragma once

#include <string>

#include "platform/console/console.h"

namespace catalogo {

class SavedScreen {
 public:
  // Saves the image of the whole screen, the cursor shape and the colour setting.
  explicit SavedScreen(Console& console)
      : console_(console),
        image_(console.SAVESCREEN(0, 0, console.MAXROW(), console.MAXCOL())),
        cursor_(console.SETCURSOR()),
        colour_(console.SETCOLOR()) {}
  ~SavedScreen() {
    console_.RESTSCREEN(0, 0, console_.MAXROW(), console_.MAXCOL(), image_);
    console_.SETCURSOR(cursor_);
    console_.SETCOLOR(colour_);
  }
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;

 private:
  Console& console_;
  std::string image_;
  int cursor_;
  std::string colour_;
};

}  // namespace catalogo
