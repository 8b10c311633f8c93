// RAII: the cursor hidden while a component draws or runs its own input, its shape put back
// on every way out (exceptions included).
#pragma once

#include "platform/console/console.h"

namespace catalogo {

class HiddenCursor {
 public:
  explicit HiddenCursor(Console& console) : console_(console), shape_(console.SETCURSOR(kCursorNone)) {}
  ~HiddenCursor() { console_.SETCURSOR(shape_); }
  HiddenCursor(const HiddenCursor&) = delete;
  HiddenCursor& operator=(const HiddenCursor&) = delete;

 private:
  Console& console_;
  int shape_;
};

}  // namespace catalogo
