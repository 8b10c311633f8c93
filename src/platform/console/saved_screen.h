// What a dialog finds when it opens and puts back on its ways out: the image of the whole
// screen, the cursor shape and the colour setting. Relies only on the console.
//
// The three are independent parts of the console and no key is read while they are put
// back, so the order among them cannot be seen: restore() puts back the screen, then the
// cursor shape, then the colour setting, and a caller that wrote them back in another order
// uses it all the same. What a caller can see is what it does between the parts (an order
// set, a look-up, a message drawn on the screen put back): such a caller puts back each part
// with its own call, at the point where it did before.
#pragma once

#include <string>

#include "platform/console/console.h"

namespace catalogo {

class SavedScreen {
 public:
  // Takes the image of the whole screen, the cursor shape and the colour setting; changes
  // nothing.
  explicit SavedScreen(Console& console)
      : console_(console),
        image_(console.SAVESCREEN(0, 0, console.MAXROW(), console.MAXCOL())),
        cursor_(console.SETCURSOR()),
        colour_(console.SETCOLOR()) {}
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;

  // Each may be called any number of times; the cursor's position is not touched.
  void restore_screen() const { console_.RESTSCREEN(0, 0, console_.MAXROW(), console_.MAXCOL(), image_); }
  void restore_cursor_and_colour() const {
    console_.SETCURSOR(cursor_);
    console_.SETCOLOR(colour_);
  }
  void restore() const {
    restore_screen();
    restore_cursor_and_colour();
  }

 private:
  Console& console_;
  std::string image_;
  int cursor_;
  std::string colour_;
};

// A SavedScreen put back whole (restore()) however the scope is left, exceptions included.
class ScreenGuard {
 public:
  explicit ScreenGuard(Console& console) : saved_(console) {}
  ~ScreenGuard() { saved_.restore(); }
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  SavedScreen saved_;
};

}  // namespace catalogo
