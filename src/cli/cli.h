// The command line: the program itself (no subcommand) and the subcommands init, import,
// export, update, check, history, company, companies and serve, with the settings options that
// may stand before or after them. Returns the exit code: 0 on success, otherwise non-zero after
// one line on the error stream (never the password).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/settings.h"
#include "platform/clock/clock.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/connection_settings.h"

namespace catalogo {

// What a run of the command line reaches outside itself: the program and every subcommand
// open the database through `connector`.
struct CliContext {
  SettingsEnvironment environment;
  const Clock& clock;  // the date an exported DBF table carries
  std::ostream& out;
  std::ostream& err;
  Connector connector = open_connection;
};

// The process's own environment and standard streams.
int run_cli(int argc, char** argv);

// `arguments` without the program's name.
int run_cli(const std::vector<std::string>& arguments, CliContext& context);

}  // namespace catalogo
