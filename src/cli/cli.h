// The command line: the program itself (no subcommand) and its subcommands, with the
// settings options that may stand before or after them. Returns the exit code.
#pragma once

namespace catalogo {

int run_cli(int argc, char** argv);

}  // namespace catalogo
