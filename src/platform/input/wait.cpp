/*
 * Gives the key loops one shared test for F1, and uses it in WAIT to swallow that key and wait
 * again.
 */
#include "platform/input/wait.h"

#include <string>

#include "platform/terminal/key_codes.h"

namespace catalogo {

bool run_key_handler(int key) { return key == key::kF1; }

int WAIT(Console& console, Keyboard& keyboard, std::string_view text) {
  console.QOUT(text);
  int key;
  do {
    key = keyboard.wait_key();
  } while (run_key_handler(key));
  if (key >= 32 && key <= 255) console.DEVOUT(std::string(1, static_cast<char>(key)));
  return key;
}

}  // namespace catalogo
