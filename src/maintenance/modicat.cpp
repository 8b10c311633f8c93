// MODICAT, in the order the user meets it:
//   - the description: edit box, lock, entry field, figures, read loop, its write;
//   - the classification (classify.h);
//   - storing the choices under the lock, unless another user stored one meanwhile.
#include "maintenance/modicat.h"

#include <optional>
#include <string>
#include <string_view>

#include "catalog/catcue.h"
#include "maintenance/classify.h"
#include "maintenance/messages.h"
#include "platform/console/saved_screen.h"
#include "platform/get/get.h"
#include "platform/get/read_modal.h"
#include "platform/runtime/template.h"
#include "platform/terminal/key_codes.h"
#include "screen/sbox.h"
#include "screen/warbox.h"

namespace catalogo {
namespace {

constexpr std::string_view kPicture = "999,999,999,999.99";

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

class EditDialog {
 public:
  explicit EditDialog(Runtime& rt) : rt_(rt), con_(rt.console), area_(*rt.tables.current()) {}

  void run() {
    const WorkArea::OwnRefusals own(area_);  // a right taken away while the dialog is open
    if (!edit_description()) return;
    if (area_.field_text("SUBCUENTA") != kUnusedSegment) return;
    // What the lists start on, and what the record must still hold when the choice is stored.
    const Classification read = stored_classification(area_);
    area_.forget_read_back();  // the lists wait for the user: the browse reads the account after them
    const std::optional<Classification> chosen = choose_classification(rt_, read);
    if (!chosen) return;
    store(read, *chosen);
  }

 private:
  std::string colour(std::string_view name) const { return expand_template(name, rt_.variables); }
  void warn(std::string_view text, int row = 11) { WARBOX(con_, rt_.keyboard, row, 11, text, colour("&color7")); }
  // A save that did not go through: another user changed or deleted the account, or holds
  // its lock (taken while the lists were open, or after this user's went with a lost
  // connection), or the database refused this user's write (a right taken away since the
  // catalogue was opened).
  void warn_unwritten(WorkArea::Replaced outcome) {
    if (outcome == WorkArea::Replaced::Written || outcome == WorkArea::Replaced::Failed) return;
    area_.forget_read_back();  // the message waits for a key: the browse reads the account after it
    if (outcome == WorkArea::Replaced::InUse) {
      warn(kAccountInUse);
    } else if (outcome == WorkArea::Replaced::Refused) {
      warn(kReadOnlyCatalogue);
    } else {
      warn(area_.DELETED() ? kAccountDeleted : kAccountChanged);
    }
  }
  bool escaped() const { return rt_.keyboard.LASTKEY() == key::kEsc; }

  void show_figures() {
    for (const Figure& figure : kFigures) {
      con_.say(figure.row, 3, figure.label);
      con_.DEVOUTPICT(area_.field_number(figure.field), kPicture);
    }
  }

  // The lock taken and the record read again: false (and the user told) when another user
  // holds it, or deleted it meanwhile.
  bool lock() {
    if (!area_.RLOCK()) {
      warn(kAccountInUse);
      return false;
    }
    if (area_.DELETED()) {
      area_.DBUNLOCK();
      warn(kAccountDeleted);
      return false;
    }
    return true;
  }

  // The edit box and the description under the lock; false when the dialog ends here (a
  // catalogue this user may only read, the account in use or deleted, its description
  // changed by another user meanwhile, or Esc).
  bool edit_description() {
    con_.SETCURSOR(kCursorNormal);
    SBOX(con_, 10, 1, 16, 47, colour("&color5"));
    con_.SETCOLOR(colour("&color5"));
    if (!area_.may_write()) {
      con_.say(11, 3, "Descripci\xA2n : " + area_.field_text("DESCRIPCIO"));
      show_figures();
      con_.SETCURSOR(kCursorNone);
      warn(kReadOnlyCatalogue, 18);  // under the edit box, which stays in sight
      return false;
    }
    if (!lock()) return false;
    con_.say(11, 3, "Descripci\xA2n :");
    con_.SETPOS(11, 17);
    const std::string before = area_.field_text("DESCRIPCIO");
    std::string description = before;
    GetList getlist;
    getlist.emplace_back(con_, "descripcio", bind_text(description));
    getlist.back().DISPLAY();
    show_figures();
    READMODAL(con_, rt_.keyboard, rt_.settings, getlist);
    WorkArea::Replaced outcome = WorkArea::Replaced::Written;
    if (description == before) {
      area_.DBUNLOCK();
    } else {
      outcome = area_.save({{"DESCRIPCIO", description}});
    }
    con_.SETCURSOR(kCursorNone);
    warn_unwritten(outcome);
    return outcome == WorkArea::Replaced::Written && !escaped();
  }

  // Under the lock the save takes: nothing is written over a classification another user
  // stored while the lists were open, nor into an account deleted meanwhile.
  void store(const Classification& read, const Classification& chosen) {
    if (chosen == read) return;  // nothing new to write
    const auto outcome = area_.save(classification_fields(area_, chosen));
    warn_unwritten(outcome);
    if (outcome == WorkArea::Replaced::Written) rt_.tables.DBCOMMITALL();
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
