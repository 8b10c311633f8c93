#include "app/startup.h"

#include <string>

#include "app/catbrow.h"
#include "calculator/calc2.h"
#include "catalog/company.h"
#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/console/saved_screen.h"
#include "platform/input/wait.h"
#include "platform/runtime/template.h"
#include "platform/runtime/variables.h"
#include "platform/store/workspace.h"
#include "screen/centra.h"
#include "screen/palette.h"
#include "screen/sbox.h"

namespace catalogo {

void PRIMERO(Runtime& rt, const ConnectionSettings& settings, std::source_location from) {
  Variables::Activation activation(rt.variables, "PRIMERO", from);
  rt.tables.settings().hide_deleted = true;
  rt.console.SCROLL();
  rt.console.SETPOS(0, 0);
  // There is no table driver, server type, table type or rights option to set: the
  // connector chosen in main() opens the store the database setting names, every table of
  // it alike, and both stores always apply the database's own rights.
  const bool connected = rt.tables.connect(settings);
  WAIT(rt.console, rt.keyboard, connected ? "Conectado con ADS remoto" : "no se pudo conectar con ADS");
}

MainEnd MAIN(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "MAIN", from);
  Variables& vars = rt.variables;
  Console& con = rt.console;

  fill_palette(vars);
  create_calculator_state(vars);
  con.SETCOLOR(expand_template("&color1", vars));
  vars.create("NOMEMP", std::string(kDefaultCompanyName));
  vars.create("FWORK", rt.clock.now().date);
  con.SCROLL();
  con.SETPOS(0, 0);
  vars.create("CALIAS", std::string("CATCUE"));
  const std::string alias = vars.value<std::string>("CALIAS", rt.errors);
  rt.tables.DBUSEAREA(true, "", "CATCUE", alias, true, false);
  // The catalogue's own company, once its database is open; the default name otherwise.
  vars.assign("NOMEMP", company_from(rt.tables.company()).name);
  WorkArea& catalogue = rt.tables.select(alias);
  catalogue.ORDSETFOCUS("NUMCUENTA");
  if (catalogue.RECCOUNT() == 0) {
    NO_HAY_CUENTAS(rt);
    return MainEnd::NoAccounts;
  }
  CATBROW(rt);
  con.SETCOLOR("W/N");
  con.SCROLL();
  con.SETPOS(0, 0);
  return MainEnd::Browsed;
}

void NO_HAY_CUENTAS(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "NO_HAY_CUENTAS", from);
  Console& con = rt.console;
  const SavedScreen saved(con);
  con.SETCURSOR(kCursorNone);

  con.QQOUT("\x07");
  const std::string color7 = expand_template("&color7", rt.variables);
  con.SETCOLOR(color7);
  SBOX(con, 13, 23, 18, 52, color7);
  con.SETCOLOR(expand_template("&color17", rt.variables));
  CENTRA(con, "\xAD  E R R O R  !", 14, 24, 51);
  con.SETCOLOR(color7);
  CENTRA(con, " No hay cuentas registradas", 16, 24, 51);
  CENTRA(con, "Presione <Enter>", 17, 24, 51);
  WAIT(con, rt.keyboard, "");

  saved.restore();
}

}  // namespace catalogo
