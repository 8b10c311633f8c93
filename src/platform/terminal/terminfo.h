// What the terminfo database says about a terminal type, read once into plain fields: the
// renderer's abilities, the key strings for the decoder, and the strings that enter and leave
// the program's screen mode. The only place that includes <term.h> (whose macros would
// clash with ordinary names elsewhere); relies on ncurses' tinfo library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/message.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace catalogo {

// The terminal type is unknown to terminfo or cannot address the cursor.
class UnknownTerminal : public MessageError {
 public:
  using MessageError::MessageError;
};

struct TerminalDescription {
  TerminalAbilities abilities;
  std::vector<KeyString> keys;
  std::uint8_t backspace = 0x7f;      // what kbs names (0x7f or 0x08)
  bool has_backspace_string = false;  // kbs is one of those two bytes
  std::string smcup, rmcup;           // alternate screen
  std::string smkx, rmkx;             // keypad transmit mode (the key strings hold only in it)
  std::string rmam, smam;             // automatic margins off / on
  std::string cursor_style_reset;     // "Se": the terminal's own cursor shape
  bool linux_console = false;         // the type is the Linux console's ("linux", "linux-16color" …)
};

// Reads the description of terminal type `term` (e.g. "xterm-256color"). Padding marks
// ("$<5>") are removed from every string. Throws UnknownTerminal when terminfo has no such
// type or the type cannot place the cursor.
TerminalDescription describe_terminal(const std::string& term);

// A parameterised terminfo string with its parameters put in (tiparm); "" for "".
std::string expand(const std::string& format, int p1);
std::string expand(const std::string& format, int p1, int p2);

}  // namespace catalogo
