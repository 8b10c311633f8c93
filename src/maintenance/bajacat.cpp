#include "maintenance/bajacat.h"

#include <string>
#include <string_view>

#include "catalog/catcue.h"
#include "maintenance/estado.h"
#include "maintenance/messages.h"
#include "platform/console/console.h"
#include "platform/console/saved_screen.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/template.h"
#include "platform/runtime/variables.h"
#include "platform/store/workspace.h"
#include "platform/terminal/key_codes.h"
#include "screen/dia_line.h"
#include "screen/sbox.h"
#include "screen/warbox.h"

namespace catalogo {
namespace {

constexpr std::string_view kMajorWithSubaccounts = "Cuenta de Mayor con Subcuentas";
constexpr std::string_view kSubaccountWithChildren = "Sub-cuenta con Sub-Subcuentas";
constexpr std::string_view kSubSubaccountWithAuxiliaries = "Sub-subcuenta con auxiliares";
constexpr std::string_view kHasMovements = "Cuenta con movimientos, no procede la baja";
constexpr std::string_view kQuestion = "\xA8 Desea darla de Baja ?";

struct Segments {
  std::string cuenta, subcuenta, ssubcuenta, auxiliar;
};

template <class Record>
Segments segments_of(const Record& record) {
  return {record.field_text("CUENTA"), record.field_text("SUBCUENTA"), record.field_text("SSUBCUENTA"),
          record.field_text("AUXILIAR")};
}

// The refusal for subordinates: the next visible record in account-number order shares the
// account's segments down to its level. Whole segments are compared; past the last account
// the next record's segments are blank and match nothing.
std::string_view subordinate_refusal(const WorkArea& area, const WorkArea::After& next_record) {
  const Segments self = segments_of(area);
  const Segments next = segments_of(next_record);
  if (next.cuenta != self.cuenta) return {};
  if (self.subcuenta == kUnusedSegment) return kMajorWithSubaccounts;
  if (next.subcuenta != self.subcuenta) return {};
  if (self.ssubcuenta == kUnusedSegment) return kSubaccountWithChildren;
  if (next.ssubcuenta != self.ssubcuenta) return {};
  if (self.auxiliar == kUnusedSegment) return kSubSubaccountWithAuxiliaries;
  return {};
}

bool has_movements(const WorkArea& area) {
  for (std::string_view field : balance_fields()) {
    if (!area.field_number(field).is_zero()) return true;
  }
  return false;
}

}  // namespace

void BAJACAT(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "BAJACAT", from);
  Console& con = rt.console;
  WorkArea& area = *rt.tables.current();
  const std::string colour = expand_template("&color7", rt.variables);
  auto warn = [&](std::string_view message) { WARBOX(con, rt.keyboard, 11, 11, message, colour); };

  const int order = area.INDEXORD();
  const SavedScreen saved(con);
  // Every way out: the screen, the order, then the cursor shape and the colour setting.
  auto restore = [&] {
    saved.restore_screen();
    area.ORDSETFOCUS(order);
    saved.restore_cursor_and_colour();
  };
  con.SETCURSOR(kCursorNone);
  if (!area.may_write()) {
    warn(kReadOnlyCatalogue);
    saved.restore_cursor_and_colour();
    return;
  }
  area.ORDSETFOCUS(kOrderNumcuenta);
  const WorkArea::OwnRefusals own(area);  // a right taken away since the catalogue was opened

  // The account as stored now and the one after it, in one read, for both checks.
  WorkArea::After next = area.read_with_next();
  const std::string_view subordinates = subordinate_refusal(area, next);
  if (!subordinates.empty()) warn(subordinates);
  if (rt.keyboard.LASTKEY() == key::kEsc) {
    restore();
    return;
  }
  if (subordinates.empty()) {
    if (has_movements(area)) {
      warn(kHasMovements);
    } else {
      SBOX(con, 15, 10, 19, 51, colour);
      con.SETCOLOR(colour);
      con.say(16, 12, "Cuenta :" + area.field_text("DESCRIPCIO"));
      const bool yes = DIA_LINE(con, rt.keyboard, 18, 12, kQuestion);
      if (rt.keyboard.LASTKEY() == key::kEsc) {
        restore();
        return;
      }
      // " No " leaves every record as it is and the account current: nothing to do.
      if (yes) {
        // The checks hold again under the lock the mark takes: it is made only while the
        // account and the one after it are as they were read, else both are judged again as
        // stored now (another user may have deleted the account, or added a subaccount or a
        // movement since the question).
        std::string_view refusal = area.DELETED() ? kAccountDeleted : std::string_view{};
        while (refusal.empty()) {
          const auto outcome = area.mark_deleted(next);
          if (outcome == WorkArea::Replaced::Written || outcome == WorkArea::Replaced::Failed) break;
          if (outcome == WorkArea::Replaced::Refused) {
            refusal = kReadOnlyCatalogue;
          } else if (outcome == WorkArea::Replaced::InUse) {
            refusal = kAccountInUse;
          } else if (area.DELETED()) {
            refusal = kAccountDeleted;
          } else {
            refusal = subordinate_refusal(area, next);
            if (refusal.empty() && has_movements(area)) refusal = kHasMovements;
          }
        }
        if (!refusal.empty()) {
          area.forget_read_back();  // the message waits for a key: the browse reads the account after it
          warn(refusal);
        }
      }
    }
  }
  restore();
  ESTADO(rt);
}

}  // namespace catalogo
