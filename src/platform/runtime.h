// What every routine of the program is handed: the console it draws on, the keyboard, the
// terminal (for its tones), the clock, the variables and call chain, the program-wide
// settings, the table layer and the default error handler. It names the whole platform, so
// it sits above every part of it (in the platform's interface library) and no part of the
// platform includes it.
// main() builds one for the real terminal and stores; tests build one over the virtual
// terminal, a manual clock and a temporary database.
#pragma once

#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/errors/error_handler.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/variables.h"
#include "platform/store/workspace.h"
#include "platform/terminal/terminal.h"

namespace catalogo {

struct Runtime {
  Console& console;
  Keyboard& keyboard;
  Terminal& terminal;
  const Clock& clock;
  Variables& variables;
  Settings& settings;
  Workspace& tables;
  ErrorHandler& errors;
};

}  // namespace catalogo
