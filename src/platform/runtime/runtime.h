// What every routine of the program is handed: the console it draws on, the keyboard, the
// terminal (for its tones), the clock, the variables and call chain, the program-wide
// settings, the table layer and the default error handler.
// main() builds one for the real terminal and stores; tests build one over the virtual
// terminal, a manual clock and a temporary database.
#pragma once

namespace catalogo {

class Console;
class Keyboard;
class Terminal;
class Clock;
class Variables;
class Workspace;
class ErrorHandler;
struct Settings;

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
