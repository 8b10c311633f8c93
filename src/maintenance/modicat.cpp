// MODICAT, in the order the user meets it:
//   - the lists' entries, made from the catalogue's classification values;
//   - the description: edit box, lock, entry field, figures, read loop;
//   - the classification: box, three lists, the two questions;
//   - storing the choices under the lock.
#include "maintenance/modicat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catcue.h"
#include "maintenance/messages.h"
#include "platform/achoice/achoice.h"
#include "platform/common/trim.h"
#include "platform/console/saved_screen.h"
#include "platform/get/get.h"
#include "platform/get/read_modal.h"
#include "platform/menu/prompt_menu.h"
#include "platform/runtime/template.h"
#include "platform/terminal/key_codes.h"
#include "screen/centra.h"
#include "screen/dia_line.h"
#include "screen/sbox.h"
#include "screen/warbox.h"

namespace catalogo {
namespace {

constexpr std::string_view kPicture = "999,999,999,999.99";
constexpr char kRule = '\xC4';  // ─

// The four figures: row, label, and the name of the field shown (looked up by name).
struct Figure {
  int row;
  std::string_view label;
  std::string_view field;
};
constexpr Figure kFigures[] = {
    {12, "Saldo Anterior         : ", "iniene"},
    {13, "Movimientos Deudores   : ", "carene"},
    {14, "Movimientos Acreedores : ", "aboene"},
    {15, "Saldo Actual           : ", "inifeb"},
};

// A list entry: `lead` blanks, the value, blanks up to `width`.
std::string entry(int lead, std::string_view value, int width) {
  std::string text(static_cast<std::size_t>(lead), ' ');
  text += value;
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// TIP: " Activo    " … " Orden     " (11 characters).
std::vector<std::string> type_entries() {
  std::vector<std::string> entries;
  for (const AccountType& type : account_types()) entries.push_back(entry(1, type.name, 11));
  return entries;
}

// STIP of a type: " Fijo       " … (12 characters).
std::vector<std::string> subtype_entries(const AccountType& type) {
  std::vector<std::string> entries;
  for (std::string_view subtype : type.subtypes) entries.push_back(entry(1, subtype, 12));
  return entries;
}

// NAT: "  Deudora   ", "  Acreedora " (12 characters).
std::vector<std::string> nature_entries() {
  std::vector<std::string> entries;
  for (std::string_view nature : account_natures()) entries.push_back(entry(2, nature, 12));
  return entries;
}

class EditDialog {
 public:
  explicit EditDialog(Runtime& rt) : rt_(rt), con_(rt.console), area_(*rt.tables.current()) {}

  void run() {
    if (!edit_description()) return;
    if (area_.field_text("SUBCUENTA") != kUnusedSegment) return;
    const std::optional<Classification> chosen = choose_classification();
    if (!chosen) return;
    store(*chosen);
  }

 private:
  struct Classification {
    std::string type;  // the entries chosen, with their blanks
    std::string subtype;
    std::string nature;
    std::string_view infla = kInflaNotAsked;
    int calcul = kCalculNotAsked;
  };

  std::string colour(std::string_view name) const { return expand_template(name, rt_.variables); }
  void in_use() { WARBOX(con_, rt_.keyboard, 11, 11, kAccountInUse, colour("&color7")); }
  bool escaped() const { return rt_.keyboard.LASTKEY() == key::kEsc; }

  // The edit box and the description under the lock; false when the dialog ends here (the
  // account in use, or Esc).
  bool edit_description() {
    con_.SETCURSOR(kCursorNormal);
    SBOX(con_, 10, 1, 16, 47, colour("&color5"));
    con_.SETCOLOR(colour("&color5"));
    if (!area_.RLOCK()) {
      in_use();
      return false;
    }
    con_.say(11, 3, "Descripci\xA2n :");
    con_.SETPOS(11, 17);
    GetList getlist;
    getlist.emplace_back(con_, "descripcio", bind_field(area_, "descripcio"));
    getlist.back().DISPLAY();
    for (const Figure& figure : kFigures) {
      con_.say(figure.row, 3, figure.label);
      con_.DEVOUTPICT(area_.field_number(figure.field), kPicture);
    }
    READMODAL(con_, rt_.keyboard, rt_.settings, getlist);
    area_.DBUNLOCK();
    con_.SETCURSOR(kCursorNone);
    return !escaped();
  }

  // A list in a box of its own: the heading on the box's first inside row in COLOR8, a rule
  // under it, the entries below. Returns the entry chosen (1 …) or 0.
  int pick(int top, int left, int bottom, int right, std::string_view heading, int heading_left,
           const std::vector<std::string>& entries, int start) {
    const int width = right - left - 1;
    SBOX(con_, top, left, bottom, right, colour("&color6"));
    con_.SETCOLOR(colour("&color8"));
    con_.say(top + 1, left + 1, std::string(static_cast<std::size_t>(width), ' '));
    CENTRA(con_, heading, top + 1, heading_left, right - 1);
    con_.SETCOLOR(colour("&color6,&color9"));
    con_.say(top + 2, left + 1, std::string(static_cast<std::size_t>(width), kRule));
    const int first = top + 3;
    return ACHOICE(con_, rt_.keyboard, first, left + 1, first + static_cast<int>(entries.size()) - 1, right - 1,
                   entries, start);
  }

  // The classification box, the three lists and the questions; nothing when abandoned.
  std::optional<Classification> choose_classification() {
    con_.SETCOLOR(colour("&color6"));
    SBOX(con_, 6, 42, 10, 70, colour("&color6"));
    con_.say(7, 44, "Tipo       :");
    con_.say(8, 44, "Sub Tipo   :");
    con_.say(9, 44, "Naturaleza :");

    const std::vector<std::string> types = type_entries();
    const std::string type_image = con_.SAVESCREEN(13, 26, 22, 40);
    int start = 1;
    if (const AccountType* stored = stored_type(area_.field_text("TIPO"))) {
      start = static_cast<int>(stored - account_types().data()) + 1;
    }
    const int type = pick(13, 26, 21, 38, "Tipo", 27, types, start);
    if (type == 0) return std::nullopt;
    Classification chosen;
    chosen.type = types[static_cast<std::size_t>(type - 1)];
    con_.SETCOLOR(colour("&color6"));
    con_.say(7, 56, chosen.type);

    const std::vector<std::string> subtypes = subtype_entries(account_types()[static_cast<std::size_t>(type - 1)]);
    const int n = static_cast<int>(subtypes.size());
    const std::string subtype_image = con_.SAVESCREEN(15, 38, 19 + n, 53);
    const int subtype = pick(15, 38, 18 + n, 51, " Sub Tipo", 39, subtypes, 1);
    if (subtype == 0) return std::nullopt;
    chosen.subtype = subtypes[static_cast<std::size_t>(subtype - 1)];
    con_.SETCOLOR(colour("&color6"));
    con_.say(8, 56, chosen.subtype);

    const std::vector<std::string> natures = nature_entries();
    const std::string nature_image = con_.SAVESCREEN(18, 51, 24, 66);
    const int nature = pick(18, 51, 23, 64, "Naturaleza", 53, natures, 1);
    if (nature == 0) return std::nullopt;
    chosen.nature = natures[static_cast<std::size_t>(nature - 1)];
    con_.SETCOLOR(colour("&color6"));
    con_.say(9, 56, RTRIM(chosen.nature));

    con_.RESTSCREEN(18, 51, 24, 66, nature_image);
    con_.RESTSCREEN(15, 38, 19 + n, 53, subtype_image);
    con_.RESTSCREEN(13, 26, 22, 40, type_image);

    const std::string type_name = ALLTRIM(chosen.type);
    if (type_name == "Activo" || type_name == "Pasivo" || type_name == "Capital") {
      if (!ask_questions(chosen)) return std::nullopt;
    }
    return chosen;
  }

  // The inflation question and, after " Sí ", the way of calculating the balance; false on Esc.
  bool ask_questions(Classification& chosen) {
    SBOX(con_, 16, 13, 19, 66, colour("&color5"));
    con_.SETCOLOR(colour("&color5,&color2"));
    const bool infla = DIA_LINE(con_, rt_.keyboard, 17, 15, "\xA8 Para componente inflacionario ?");
    if (escaped()) return false;
    chosen.infla = infla ? kInflaYes : kInflaNo;
    if (!infla) return true;
    con_.say(18, 15, "\xA8 Forma de calculo del saldo ?");
    PromptMenu menu(con_, rt_.keyboard);
    menu.ATPROMPT(18, 47, " Promedio ");
    menu.ATPROMPT(18, 58, " Diario ");
    std::optional<int> calcul = kCalculAverage;
    menu.MENUTO(calcul);
    if (escaped()) return false;
    chosen.calcul = *calcul;
    return true;
  }

  // Only the classification fields (and the answers, where the table has them) are written,
  // so what another user stored in the record meanwhile stays.
  void store(const Classification& chosen) {
    if (!area_.RLOCK()) {
      in_use();
      return;
    }
    std::vector<WorkArea::Assignment> fields = {
        {"TIPO", ALLTRIM(chosen.type)}, {"SUBTIPO", ALLTRIM(chosen.subtype)}, {"NATURALEZA", ALLTRIM(chosen.nature)}};
    if (area_.FIELDPOS(kInfla) != 0) fields.push_back({kInfla, std::string(chosen.infla)});
    if (area_.FIELDPOS(kCalcul) != 0) fields.push_back({kCalcul, Decimal(chosen.calcul, 0)});
    area_.REPLACE(fields);
    area_.DBUNLOCK();
    rt_.tables.DBCOMMITALL();
  }

  Runtime& rt_;
  Console& con_;
  WorkArea& area_;
};

}  // namespace

void MODICAT(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "MODICAT", from);
  const ScreenGuard saved(rt.console);
  EditDialog(rt).run();
}

}  // namespace catalogo
