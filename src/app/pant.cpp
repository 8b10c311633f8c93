/*
 * Paints the fixed surroundings of the screen: a cleared background, the legend on row 24 and two
 * adjoining boxes on rows 0 to 4. PANT reads the company name and working date from the program's
 * variables and the time from the clock. Later steps draw over earlier ones, so their order
 * matters.
 */
#include "app/pant.h"

#include <string_view>

#include "platform/clock/clock.h"
#include "platform/common/trim.h"
#include "platform/console/console.h"
#include "platform/runtime/template.h"
#include "platform/runtime/variables.h"
#include "screen/centra.h"

namespace catalogo {
namespace {

constexpr std::string_view kTitle = "Sistema de Contabilidad Norvaldi Ver. Profesional 2.0";
// █ ←↕→ Mueve Opción █ ◄┘ Selecciona █ <Esc>Salir █ <F1>Ayuda █ <F10>Calculadora █
constexpr std::string_view kLegend =
    "\xDB \x1B\x12\x1A Mueve Opci\xA2n \xDB \x11\xD9 Selecciona \xDB <Esc>Salir \xDB <F1>Ayuda \xDB "
    "<F10>Calculadora \xDB";

}  // namespace

std::string NOMDIA(const Date& date) {
  // The accented letters are code page 437 bytes. The Saturday literal is split because b, a and d
  // are hexadecimal digits and would be read as part of the escape.
  static const struct {
    const char* english;
    const char* spanish;
  } kDays[] = {{"Sunday", "Domingo"},
               {"Monday", "Lunes"},
               {"Tuesday", "Martes"},
               {"Wednesday", "Mi\x82rcoles"},
               {"Thursday", "Jueves"},
               {"Friday", "Viernes"},
               {"Saturday",
                "S\xA0"
                "bado"}};
  const std::string english = CDOW(date);
  for (const auto& day : kDays) {
    if (english == day.english) return day.spanish;
  }
  // A name that matches no row gives an empty text, not an error.
  return "";
}

std::string NOMDIA(Runtime& rt) { return NOMDIA(rt.clock.now().date); }

void PANT(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "PANT", from);
  Console& con = rt.console;
  const std::string nomemp = rt.variables.value<std::string>("NOMEMP", rt.errors);
  const Date fwork = rt.variables.value<Date>("FWORK", rt.errors);

  con.SETCOLOR(expand_template("&color1,&color2", rt.variables));
  con.SCROLL();
  con.SETPOS(0, 0);

  con.SETCOLOR(expand_template("&color4", rt.variables));
  con.say(24, 0, std::string(80, ' '));
  con.say(24, 0, kLegend);

  con.SETCOLOR(expand_template("&color5", rt.variables));
  con.SCROLL(0, 0, 4, 79);
  con.SETPOS(0, 0);
  con.DISPBOX(0, 0, 4, 57, 2);
  CENTRA(con, kTitle, 1, 1, 56);
  con.say(2, 3, " EMPRESA :");

  con.SETCOLOR("/W");
  // Trailing blanks are cut so that the white background covers just the name.
  con.say(2, 13, RTRIM(nomemp));

  con.SETCOLOR(expand_template("&color5", rt.variables));
  // Starts at column 57, where the first box ends, so the two share one vertical edge.
  con.DISPBOX(0, 57, 4, 79, 2);
  CENTRA(con, TIME_text(rt.clock.now().time), 1, 58, 78);
  // The day and date come from FWORK, the time above from the clock, so the box need not show
  // today.
  CENTRA(con, NOMDIA(fwork), 2, 58, 78);
  CENTRA(con, DTOC(fwork), 3, 58, 78);
  // Joins the shared edge to the bottom and top borders; it must follow both boxes, whose corners
  // would overwrite it.
  con.say(4, 57, "\xCA");
  con.say(0, 57, "\xCB");

  con.SETCOLOR(expand_template("&color1", rt.variables));
}

}  // namespace catalogo
