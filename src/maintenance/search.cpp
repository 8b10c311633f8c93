#include "maintenance/search.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/browser/tbrowse.h"
#include "platform/console/console.h"
#include "platform/console/saved_screen.h"
#include "platform/get/read_modal.h"
#include "platform/input/wait.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/template.h"
#include "platform/runtime/variables.h"
#include "platform/store/workspace.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/tone.h"
#include "screen/caja_s.h"
#include "screen/sbox.h"

namespace catalogo {
namespace {

constexpr int kMissTone = 130;  // Hz, one tick
constexpr int kHitTone = 600;   // Hz, half a tick (sounds as one)

// An entry field on a text of the dialog at (row, col), shown at once.
void add_field(Console& console, GetList& list, int row, int col, const char* name, std::string& text) {
  console.SETPOS(row, col);
  list.emplace_back(console, name, bind_text(text));
  list.back().DISPLAY();
}

// The cursor shown, the box in COLOR5 from (9, 8) to (11, right) with its shadow, COLOR5 in
// force and the dialog's text at (10, 10).
void open_box(Console& con, const Variables& vars, int right, std::string_view text) {
  con.SETCURSOR(kCursorNormal);
  const std::string box = expand_template("&color5", vars);
  SBOX(con, 9, 8, 11, right, box);
  con.SETCOLOR(box);
  con.say(10, 10, text);
}

// The cursor hidden, the order made controlling, and every column of the browse given the
// colour rule through COL and laid out again. Returns the browse (OBJTBROWSE). Already in
// that order, the browse keeps its columns and rows as they are: nothing to read again.
TBrowse& reorder(Runtime& rt, WorkArea& area, std::string_view order, const std::function<ColorPair()>& rule) {
  rt.console.SETCURSOR(kCursorNone);
  TBrowse& browser = rt.variables.slot<TBrowse>("OBJTBROWSE", rt.errors);
  if (area.INDEXORD() == area.definition().order_number(order)) return browser;
  area.ORDSETFOCUS(order);
  auto& col = rt.variables.slot<std::optional<TBColumn>>("COL", rt.errors);
  for (int n = 1; n <= browser.COLCOUNT(); ++n) {
    col = browser.GETCOLUMN(n);
    col->COLORBLOCK = rule;
    browser.SETCOLUMN(n, *col);
  }
  browser.CONFIGURE();
  return browser;
}

// SET SOFTSEEK ON for one look-up, OFF again however it ends.
class SoftSeekOn {
 public:
  explicit SoftSeekOn(StoreSettings& settings) : settings_(settings) { settings_.soft_seek = true; }
  ~SoftSeekOn() { settings_.soft_seek = false; }
  SoftSeekOn(const SoftSeekOn&) = delete;
  SoftSeekOn& operator=(const SoftSeekOn&) = delete;

 private:
  StoreSettings& settings_;
};

}  // namespace

std::function<ColorPair()> number_order_colours(const WorkArea& catcue) {
  return [&catcue] { return catcue.field_text("SUBCUENTA") == "0000" ? ColorPair{1, 2} : ColorPair{5, 2}; };
}

std::function<ColorPair()> description_order_colours() {
  return [] { return ColorPair{1, 2}; };
}

void BNUMCTA(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "BNUMCTA", from);
  Console& con = rt.console;
  Variables& vars = rt.variables;
  WorkArea& area = *rt.tables.current();

  std::string cta = "0000";
  std::string subcta = "0000";
  std::string ssubcta = "0000";
  std::string auxil = "0000";
  const SavedScreen saved(con);  // the screen image is BUSPANT
  open_box(con, vars, 46, "Buscar Cuenta : 0000-0000-0000-0000");
  GetList getlist;
  add_field(con, getlist, 10, 26, "cta", cta);
  add_field(con, getlist, 10, 31, "subcta", subcta);
  add_field(con, getlist, 10, 36, "ssubcta", ssubcta);
  add_field(con, getlist, 10, 41, "auxil", auxil);
  READMODAL(con, rt.keyboard, rt.settings, getlist);
  saved.restore_screen();
  if (rt.keyboard.LASTKEY() == key::kEsc) {
    saved.restore_cursor_and_colour();
    return;
  }

  TBrowse& browser = reorder(rt, area, "NUMCUENTA", number_order_colours(area));
  // A miss (soft or not) leaves the table on the account it was on.
  if (!browser.seek(cta + subcta + ssubcta + auxil, false)) {
    TONE(rt.terminal, kMissTone, 1);
    CAJA_S(con, 10, 10, "No Existe Cuenta", expand_template("&color7", vars));
    WAIT(con, rt.keyboard, "");
  } else {
    TONE(rt.terminal, kHitTone, 0.5);
    browser.REFRESHALL();
  }
  saved.restore();
}

void BNOMCTA(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "BNOMCTA", from);
  Console& con = rt.console;
  Variables& vars = rt.variables;
  WorkArea& area = *rt.tables.current();

  std::string cta(30, ' ');
  const SavedScreen saved(con);
  open_box(con, vars, 58, "Buscar Cuenta : ");
  GetList getlist;
  add_field(con, getlist, 10, 26, "cta", cta);
  READMODAL(con, rt.keyboard, rt.settings, getlist);
  if (rt.keyboard.LASTKEY() == key::kEsc) {
    saved.restore();
    return;
  }

  TBrowse& browser = reorder(rt, area, "NOMCTA", description_order_colours());
  {
    const SoftSeekOn soft(rt.tables.settings());
    browser.seek(cta, rt.tables.settings().soft_seek);
    browser.REFRESHALL();
  }
  saved.restore();
}

}  // namespace catalogo
