// The screen program as the command line starts it: the real terminal, the console, the
// keyboard, the system clock, the table layer with the default error handler, then PRIMERO
// and MAIN. The terminal is given back on every way out before anything is printed.
#pragma once

#include <string>

#include "platform/store/connection_settings.h"

namespace catalogo {

// Runs the program on the database the settings name, connecting with `connector`; returns
// the exit code (1 after Quit in the error handler, 2 when there is no terminal to run on).
// When the catalogue held no accounts, `empty_hint` (how to start one) is written to
// standard error once the terminal is given back.
int run_program(const ConnectionSettings& settings, const Connector& connector, const std::string& empty_hint = "");

}  // namespace catalogo
