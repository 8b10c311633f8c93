// The keyboard as the routines see it: INKEY polls without waiting, LASTKEY remembers the
// last key any input routine took, wait() lets a polling loop sleep until a key or a deadline
// so that an idle screen costs nothing. Before it looks for a key it shows the console on the
// terminal, so every screen is up to date whenever the program waits for the user.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/console/console.h"
#include "platform/terminal/terminal.h"

namespace catalogo {

class Keyboard {
 public:
  // REQUIRES: both outlive the keyboard.
  Keyboard(Terminal& terminal, const Console& console);

  // The code of the next waiting key (it becomes LASTKEY), or 0 at once when none waits.
  // After every 100 polls in a row that found nothing it first rests about 10 ms (waking
  // early for a key), so a loop of polls does not take the whole processor.
  int INKEY();

  // Blocks until a key comes; returns its code, which becomes LASTKEY.
  // Throws TerminalLost when the terminal goes away.
  int wait_key();

  // Sleeps until a key is waiting or `timeout` has passed; true when a key waits.
  // Takes no key.
  bool wait(std::chrono::milliseconds timeout);

  int LASTKEY() const { return last_key_; }

  // Whether the terminal shows the two attributes alike (terminal.h): for a component that
  // must keep its highlight apart.
  bool looks_alike(std::uint8_t a, std::uint8_t b) const { return terminal_.looks_alike(a, b); }

  // Shows the console on the terminal now.
  void show();

 private:
  Terminal& terminal_;
  const Console& console_;
  // A key read: the polls without one start again from nought and it becomes LASTKEY.
  int take(int key);

  int last_key_ = 0;
  int empty_polls_ = 0;  // polls in a row that found no key
};

}  // namespace catalogo
