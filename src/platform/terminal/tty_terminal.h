// The real terminal on standard input and output: raw mode, the alternate screen, keypad
// transmit mode, frames drawn through renderer.h, keys read through key_decoder.h. It gives
// the terminal back as it found it on every way out: restore(), the destructor, exit(), and
// every signal that ends the process (a prebuilt string written with write() plus tcsetattr
// in the handler, then the signal raised again). Relies on POSIX termios and poll, terminfo.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/common/message.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminfo.h"

namespace catalogo {

// The screen program cannot run here: standard input or output is not a terminal, or the
// terminal type is unusable. Nothing was written to either.
class NoTerminal : public MessageError {
 public:
  using MessageError::MessageError;
};

struct TtyOptions {
  // How long the start of an escape sequence waits for the rest before a lone Esc is taken.
  std::chrono::milliseconds esc_timeout{25};
};

class TtyTerminal final : public Terminal {
 public:
  // Takes over the terminal on standard input and output (TERM names its type; NO_COLOR, set and
  // not empty, turns its colours off). Throws
  // NoTerminal when either is not a terminal, the type is unknown, or another TtyTerminal is
  // in use; it then writes nothing.
  static std::unique_ptr<TtyTerminal> open(TtyOptions options = {});

  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;
  ~TtyTerminal() override;

  // While the terminal is smaller than 80×25 a one-line notice stands instead of the screen
  // and keys typed are dropped; once it is large enough the screen is drawn whole again, at
  // the top-left. After restore() it does nothing.
  void present(const Frame& frame) override;
  // Throw TerminalLost on hang-up or read error, and after restore().
  std::optional<int> poll_key() override;
  bool wait_key(std::chrono::milliseconds timeout) override;
  // Writes the tone's bytes (tone.h) at once; after restore() it does nothing.
  void tone(int frequency, std::chrono::milliseconds length) override;
  // By the renderer's rule for this terminal's abilities (renderer.h).
  bool looks_alike(std::uint8_t a, std::uint8_t b) const override;

  // Gives the terminal back now: the normal screen, the modes found at start, the cursor as
  // the terminal shows it by default. Idempotent; the destructor calls it.
  void restore();

 private:
  TtyTerminal(TerminalDescription description, TtyOptions options);

  void handle_signals();
  void take_size();
  void show_notice();
  void read_input();
  std::optional<int> next_key();
  void write_all(const std::string& bytes);

  TerminalDescription description_;
  KeyInput input_;
  Frame shown_;   // what the terminal shows (when not small)
  Frame wanted_;  // the last frame presented
  bool screen_unknown_ = true;
  bool small_ = false;
  bool restored_ = false;
  std::optional<int> ready_;
};

}  // namespace catalogo
