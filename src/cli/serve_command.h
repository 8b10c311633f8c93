// `catalogo serve`: the web front started from the command line, its faults worded in the
// user's language. The settings options the server was given go on to every program it runs,
// file paths made absolute (the programs run in their users' home folders).
#pragma once

#include "cli/cli.h"
#include "cli/settings.h"
#include "web/serve.h"

namespace catalogo {

// Serves until SIGTERM or SIGINT; returns the exit code (1 after one line on the error
// stream when it cannot serve).
int run_serve_command(web::ServeOptions options, const CommandLineSettings& settings, CliContext& context);

}  // namespace catalogo
