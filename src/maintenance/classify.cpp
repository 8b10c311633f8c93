// The classification, in the order the user meets it: the lists' entries, made from the
// catalogue's classification values; the box and the three lists; the two questions.
#include "maintenance/classify.h"

#include <string_view>

#include "platform/achoice/achoice.h"
#include "platform/common/trim.h"
#include "platform/menu/prompt_menu.h"
#include "platform/runtime/template.h"
#include "platform/terminal/key_codes.h"
#include "screen/centra.h"
#include "screen/dia_line.h"
#include "screen/sbox.h"

namespace catalogo {
namespace {

constexpr char kRule = '\xC4';  // ─

// A list entry: `lead` blanks, the value, blanks up to `width`.
std::string entry(int lead, std::string_view value, int width) {
  std::string text(static_cast<std::size_t>(lead), ' ');
  text += value;
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// The entry (1 …) holding `value` without its blanks; 1 when none does.
int entry_of(const std::vector<std::string>& entries, std::string_view value) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!value.empty() && ALLTRIM(entries[i]) == value) return static_cast<int>(i) + 1;
  }
  return 1;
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

class ClassificationDialog {
 public:
  explicit ClassificationDialog(Runtime& rt) : rt_(rt), con_(rt.console) {}

  std::optional<Classification> run(const Classification& current) {
    con_.SETCOLOR(colour("&color6"));
    SBOX(con_, 6, 42, 10, 70, colour("&color6"));
    con_.say(7, 44, "Tipo       :");
    con_.say(8, 44, "Sub Tipo   :");
    con_.say(9, 44, "Naturaleza :");

    const std::vector<std::string> types = type_entries();
    const std::string type_image = con_.SAVESCREEN(13, 26, 22, 40);
    const int type = pick(13, 26, 21, 38, "Tipo", 27, types, entry_of(types, current.type));
    if (type == 0) return std::nullopt;
    Classification chosen;
    chosen.type = ALLTRIM(types[static_cast<std::size_t>(type - 1)]);
    con_.SETCOLOR(colour("&color6"));
    con_.say(7, 56, types[static_cast<std::size_t>(type - 1)]);

    const std::vector<std::string> subtypes = subtype_entries(account_types()[static_cast<std::size_t>(type - 1)]);
    const int n = static_cast<int>(subtypes.size());
    const std::string subtype_image = con_.SAVESCREEN(15, 38, 19 + n, 53);
    const int subtype = pick(15, 38, 18 + n, 51, " Sub Tipo", 39, subtypes, entry_of(subtypes, current.subtype));
    if (subtype == 0) return std::nullopt;
    chosen.subtype = ALLTRIM(subtypes[static_cast<std::size_t>(subtype - 1)]);
    con_.SETCOLOR(colour("&color6"));
    con_.say(8, 56, subtypes[static_cast<std::size_t>(subtype - 1)]);

    const std::vector<std::string> natures = nature_entries();
    const std::string nature_image = con_.SAVESCREEN(18, 51, 24, 66);
    const int nature = pick(18, 51, 23, 64, "Naturaleza", 53, natures, entry_of(natures, current.nature));
    if (nature == 0) return std::nullopt;
    chosen.nature = ALLTRIM(natures[static_cast<std::size_t>(nature - 1)]);
    con_.SETCOLOR(colour("&color6"));
    con_.say(9, 56, RTRIM(natures[static_cast<std::size_t>(nature - 1)]));

    con_.RESTSCREEN(18, 51, 24, 66, nature_image);
    con_.RESTSCREEN(15, 38, 19 + n, 53, subtype_image);
    con_.RESTSCREEN(13, 26, 22, 40, type_image);

    if (chosen.type == "Activo" || chosen.type == "Pasivo" || chosen.type == "Capital") {
      if (!ask_questions(current, chosen)) return std::nullopt;
    }
    return chosen;
  }

 private:
  std::string colour(std::string_view name) const { return expand_template(name, rt_.variables); }
  bool escaped() const { return rt_.keyboard.LASTKEY() == key::kEsc; }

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

  // The inflation question and, after " Sí ", the way of calculating the balance, each
  // starting on `current`'s answer when it has one; false on Esc.
  // Questions never answered (the stored INFLA is neither answer) start on " Sí " and
  // " Promedio "; taking what they start on with Enter (no letter typed) on an unchanged
  // type, subtype and nature is no answer, and the answers stay as stored: walking through
  // the edit changes nothing.
  bool ask_questions(const Classification& current, Classification& chosen) {
    const bool never_answered = current.infla != kInflaYes && current.infla != kInflaNo;
    const bool same_lists =
        chosen.type == current.type && chosen.subtype == current.subtype && chosen.nature == current.nature;
    bool as_offered = never_answered && same_lists;

    SBOX(con_, 16, 13, 19, 66, colour("&color5"));
    con_.SETCOLOR(colour("&color5,&color2"));
    const bool yes_first = current.infla != kInflaNo;
    const bool infla = DIA_LINE(con_, rt_.keyboard, 17, 15, "\xA8 Para componente inflacionario ?", yes_first);
    if (escaped()) return false;
    as_offered = as_offered && infla == yes_first && !typed_a_letter();
    chosen.infla = infla ? kInflaYes : kInflaNo;
    if (infla) {
      con_.say(18, 15, "\xA8 Forma de calculo del saldo ?");
      PromptMenu menu(con_, rt_.keyboard);
      menu.ATPROMPT(18, 47, " Promedio ");
      menu.ATPROMPT(18, 58, " Diario ");
      const int first = current.calcul == kCalculDaily ? kCalculDaily : kCalculAverage;
      std::optional<int> calcul = first;
      menu.MENUTO(calcul);
      if (escaped()) return false;
      as_offered = as_offered && *calcul == first && !typed_a_letter();
      chosen.calcul = *calcul;
    }
    if (as_offered) {
      chosen.infla = current.infla;
      chosen.calcul = current.calcul;
    }
    return true;
  }

  // The last key was a character (S, N, P, D choose at once), not Enter or a page key.
  bool typed_a_letter() const {
    const int key = rt_.keyboard.LASTKEY();
    return key >= 32 && key <= 255;
  }

  Runtime& rt_;
  Console& con_;
};

}  // namespace

Classification stored_classification(const WorkArea& area) {
  Classification stored{ALLTRIM(area.field_text("TIPO")), ALLTRIM(area.field_text("SUBTIPO")),
                        ALLTRIM(area.field_text("NATURALEZA"))};
  if (area.FIELDPOS(kInfla) != 0) stored.infla = area.field_text(kInfla);
  if (area.FIELDPOS(kCalcul) != 0) stored.calcul = static_cast<int>(area.field_number(kCalcul).units());
  return stored;
}

std::vector<WorkArea::Assignment> classification_fields(const WorkArea& area, const Classification& chosen) {
  std::vector<WorkArea::Assignment> fields = {
      {"TIPO", chosen.type}, {"SUBTIPO", chosen.subtype}, {"NATURALEZA", chosen.nature}};
  if (area.FIELDPOS(kInfla) != 0) fields.push_back({kInfla, chosen.infla});
  if (area.FIELDPOS(kCalcul) != 0) fields.push_back({kCalcul, Decimal(chosen.calcul, 0)});
  return fields;
}

std::optional<Classification> choose_classification(Runtime& rt, const Classification& current) {
  return ClassificationDialog(rt).run(current);
}

}  // namespace catalogo
