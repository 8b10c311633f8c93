/*
 * Paints the browse screen, builds a table browser over the current work area and then loops until
 * a key leaves. Each pass settles the display, polls one key, redraws the clock and the record
 * status, and only then acts on the key. Movements and dialogs change the browser or the table,
 * and the next pass shows the result. The browser and the column variable live in named slots,
 * through which the called routines reach them.
 */
#include "app/catbrow.h"

#include <optional>
#include <string>
#include <string_view>

#include "app/browse_keys.h"
#include "app/pant.h"
#include "maintenance/estado.h"
#include "maintenance/search.h"
#include "platform/browser/tbrowse.h"
#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/template.h"
#include "platform/runtime/variables.h"
#include "platform/store/workspace.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

constexpr std::string_view kTitle = " Consultas al Cat\xA0logo de Cuentas ";
//       Cuenta       │        Descripción        │   Tipo   │  Subtipo │  Nat.
constexpr std::string_view kHeader =
    "      Cuenta       \xB3        Descripci\xA2n        \xB3   Tipo   \xB3  Subtipo \xB3  Nat.";
// █ ←↕→ Mueve █ <Esc>Salir █ <Enter>Edita █ <Del>Borra █ <F2>Número █ <F3>Descr. █
constexpr std::string_view kKeyLine =
    "\xDB \x1B\x12\x1A Mueve \xDB <Esc>Salir \xDB <Enter>Edita \xDB <Del>Borra \xDB <F2>N\xA3mero \xDB "
    "<F3>Descr. \xDB";

struct ColumnShape {
  const char* field;
  const char* separator;
  std::size_t shown;  // characters of the field shown; 0 for all
};

// The first four columns are joined by hyphens and read as one account number under the single
// Cuenta heading. The limit of 27 equals the width of the Descripción heading in kHeader, which
// keeps the later separators in line with it.
constexpr ColumnShape kColumns[] = {
    {"CUENTA", "", 0},          {"SUBCUENTA", "-", 0}, {"SSUBCUENTA", "-", 0}, {"AUXILIAR", "-", 0},
    {"DESCRIPCIO", "\xB3", 27}, {"TIPO", "\xB3", 0},   {"SUBTIPO", "\xB3", 0}, {"NATURALEZA", "\xB3", 0},
};

// "Total de Cuentas" in COLOR1: every record of the table, marked ones included.
void show_count(Runtime& rt, WorkArea& area) {
  // Sets its own colour because it is also called from the loop after a dialog, when another
  // colour may be in force.
  rt.console.SETCOLOR(expand_template("&color1", rt.variables));
  rt.console.say(5, 1, "Total de Cuentas: " + std::to_string(area.RECCOUNT()));
}

}  // namespace

void CATBROW(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "CATBROW", from);
  Console& con = rt.console;
  Variables& vars = rt.variables;

  PANT(rt);
  con.SETCOLOR(expand_template("&color2", vars));
  con.say(3, 3, kTitle);
  con.SETCOLOR(expand_template("&color2", vars));
  // Blanks the full row first, since the heading is only 76 characters long and would leave old
  // text at its right.
  con.say(6, 0, std::string(80, ' '));
  con.say(6, 0, kHeader);
  con.SETCOLOR(expand_template("&color4", vars));
  con.say(24, 0, std::string(80, ' '));
  con.say(24, 0, kKeyLine);

  WorkArea& area = *rt.tables.current();
  show_count(rt, area);

  area.ORDSETFOCUS(1);
  // The area must stand on a record before ESTADO shows the record's status.
  area.DBGOTOP();
  ESTADO(rt);

  WorkArea& catcue = rt.tables.area("CATCUE");
  TBrowse& browser = vars.create_slot<TBrowse>("OBJTBROWSE", con, area, 7, 0, 23, 79);
  // The column work variable: each column is built in it, then added; the searches fetch
  // each column into it, change its colour rule and put it back.
  auto& col = vars.create_slot<std::optional<TBColumn>>("COL");
  browser.COLORSPEC = expand_template("&color1,&color2,&color3,&color4,&color19", vars);
  browser.HEADSEP = "";
  browser.COLSEP = "";
  for (const ColumnShape& shape : kColumns) {
    const std::string field = shape.field;
    const std::size_t shown = shape.shown;
    // The block runs whenever the browser needs a cell and reads the record catcue is on at that
    // moment. The name and width are captured by value because they end with this pass of the
    // loop, while catcue is held by reference. A 40-character description comes out as its first
    // 27.
    col = TBColumn("", [&catcue, field, shown] {
      const std::string value = catcue.field_text(field);
      return shown ? value.substr(0, shown) : value;
    });
    col->COLSEP = shape.separator;
    col->COLORBLOCK = number_order_colours(catcue);
    browser.ADDCOLUMN(*col);
  }
  area.ORDSETFOCUS("NUMCUENTA");

  for (;;) {
    // Settles what the last pass asked for, so the edge flags tested below describe that movement.
    browser.FORCESTABLE();
    // Only polls; with no key it returns kNone and the waiting is done further down.
    const int key = rt.keyboard.INKEY();
    if (browser.HITBOTTOM || browser.HITTOP) {
      con.QQOUT("\x07");
      // Cleared after the beep, otherwise every later pass, even an idle one, would beep again.
      browser.HITBOTTOM = false;
      browser.HITTOP = false;
    }
    // Done before the key is handled, so the clock moves on during a run of keys as well as when
    // idle.
    con.SETCOLOR(expand_template("&color5", vars));
    con.say(1, 64, TIME_text(rt.clock.now().time));
    con.SETCOLOR(expand_template("&color1", vars));
    ESTADO(rt);

    if (key == key::kNone) {
      // Idle: sleep until a key comes or the clock reaches its next second.
      rt.keyboard.wait(until_next_second(rt.clock.now()));
      continue;
    }
    const BrowseKey* action = find_browse_key(key);
    if (!action) continue;
    if (action->leaves) return;
    if (action->move) {
      browser.REFRESHCURRENT();
      (browser.*(action->move))();
    }
    if (action->dialog) {
      action->dialog(rt, std::source_location::current());
      if (action->refresh_after) browser.REFRESHCURRENT();
      // After an insertion the rows on screen may have shifted, so refreshing the current one is
      // not enough, and RECCOUNT is read anew.
      if (action->regrows) {
        browser.REFRESHALL();
        show_count(rt, area);
      }
    }
  }
}

}  // namespace catalogo
