// A second user in a process of its own, for the lock tests: opens the catalogue of the
// database named on the command line, locks record RECNO and says so on standard output
// ("locked" or "refused"), then holds the lock until standard input reaches its end (or the
// process is killed), releases it and says "released".
//   store_lock_holder DATABASE RECNO
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "catalog/catcue.h"
#include "platform/errors/error_handler.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/workspace.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: store_lock_holder DATABASE RECNO\n";
    return 2;
  }
  try {
    catalogo::RethrowErrorHandler errors;
    catalogo::Workspace workspace(errors, catalogo::open_connection);
    workspace.register_table(catalogo::catcue_table());
    if (!workspace.connect({argv[1], "", ""})) {
      std::cout << "unreachable" << std::endl;
      return 1;
    }
    workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
    catalogo::WorkArea& area = workspace.area("CATCUE");
    area.DBGOTO(std::atoll(argv[2]));
    std::cout << (area.RLOCK() ? "locked" : "refused") << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    area.DBUNLOCK();
    std::cout << "released" << std::endl;
    return 0;
  } catch (const catalogo::RuntimeError& error) {
    std::cout << "error " << error.what() << std::endl;
    return 1;
  }
}
