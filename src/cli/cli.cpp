#include "cli/cli.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace catalogo {

int run_cli(int argc, char** argv) {
  CLI::App app{"catalogo: catálogo de cuentas (chart of accounts) of the accounting system"};
  app.set_version_flag("--version", std::string("catalogo ") + CATALOGO_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  std::cerr << "catalogo: the screen program is not built yet\n";
  return 1;
}

}  // namespace catalogo
