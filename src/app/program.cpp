/*
 * Builds the objects the screen program runs on, passes them on together as one Runtime, and turns
 * each way the run can end into a report and an exit code. PRIMERO prepares the session and MAIN
 * runs it; their exceptions are caught here and go through finish, as a normal end does.
 */
#include "app/program.h"

#include <iostream>

#include "app/startup.h"
#include "catalog/catcue.h"
#include "interchange/messages.h"
#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/input/default_error_handler.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/variables.h"
#include "platform/store/workspace.h"
#include "platform/terminal/tty_terminal.h"
#include "screen/sbox.h"

namespace catalogo {

int run_program(const ConnectionSettings& settings, const Connector& connector, const std::string& empty_hint) {
  std::unique_ptr<TtyTerminal> tty;
  try {
    tty = TtyTerminal::open();
  } catch (const NoTerminal& e) {
    std::cerr << "catalogo: " << tr(e.message()) << "\n";
    // Nothing has been opened yet, so this exit needs no finish.
    return 2;
  }
  Console console;
  Keyboard keyboard(*tty, console);
  SystemClock clock;
  Variables variables;
  // Each object uses those above it, and they are destroyed in reverse, so this order must be
  // kept.
  DefaultErrorHandler errors(console, keyboard, variables, clock, ErrorLog::for_process(), SBOX);
  Workspace tables(errors, connector);
  tables.register_table(catcue_table());
  Settings program_settings;
  Runtime rt{console, keyboard, *tty, clock, variables, program_settings, tables, errors};

  // Whatever ends the run, the tables close and the terminal comes back before the report.
  auto finish = [&](const std::string& report, int code) {
    // Works on locals declared outside the try block, so the handlers can still use them.
    tables.close_all();
    tty->restore();
    std::cerr << report;
    return code;
  };
  try {
    PRIMERO(rt, settings);
    const bool empty = MAIN(rt) == MainEnd::NoAccounts;
    keyboard.show();
    if (empty) return finish(empty_hint, 0);
  } catch (const ProgramQuit& quit) {
    return finish(tr(quit.message()), quit.exit_code());
  } catch (const MessageError& e) {  // a lost terminal (TerminalLost) among them
    return finish("catalogo: " + tr(e.message()) + "\n", 1);
  } catch (const std::exception& e) {
    // Text from other exceptions is printed as it stands, without going through tr.
    return finish(std::string("catalogo: ") + e.what() + "\n", 1);
  }
  return finish("", 0);
}

}  // namespace catalogo
