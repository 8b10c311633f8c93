// What the program needs of a terminal: show a console frame and deliver decoded key codes.
// Two implementations: the real tty (tty_terminal.h) and a virtual one for tests
// (virtual_terminal.h). Routines never reach a terminal directly; the keyboard does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/common/message.h"
#include "platform/console/frame.h"

namespace catalogo {

// The terminal is gone (hang-up, I/O error): the program must end.
class TerminalLost : public MessageError {
 public:
  using MessageError::MessageError;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Brings the display up to `frame`: writes only what changed since the last frame shown,
  // places and shapes the cursor. The frame's bells make no sound: the bell character is
  // silent on this console.
  // Throws TerminalLost when the terminal cannot be written.
  virtual void present(const Frame& frame) = 0;

  // The next key code (platform/terminal/key_codes.h), or nothing when none is waiting.
  // Never blocks. Throws TerminalLost when the terminal cannot be read.
  virtual std::optional<int> poll_key() = 0;

  // Sleeps until a key is waiting or `timeout` has passed; true when a key is waiting.
  // `kForever` waits with no deadline. Throws TerminalLost when the terminal cannot be read.
  virtual bool wait_key(std::chrono::milliseconds timeout) = 0;

  // Sounds a tone of `frequency` Hz for `length` as well as the terminal can (tone.h), and
  // returns without waiting for it to end. Throws TerminalLost when the terminal cannot be
  // written.
  virtual void tone(int frequency, std::chrono::milliseconds length) = 0;

  // Whether the terminal shows attributes `a` and `b` the same (a terminal without colours
  // shows many alike), so a highlight can be kept apart from what surrounds it.
  virtual bool looks_alike(std::uint8_t a, std::uint8_t b) const = 0;

  static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();
};

}  // namespace catalogo
