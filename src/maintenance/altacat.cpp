// ALTACAT, in the order the user meets it: the box and the read of the number and the
// description (again after each refusal), the classification for a major account, the add.
#include "maintenance/altacat.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/new_account.h"
#include "maintenance/classify.h"
#include "maintenance/messages.h"
#include "platform/console/saved_screen.h"
#include "platform/get/get.h"
#include "platform/get/read_modal.h"
#include "platform/runtime/template.h"
#include "platform/terminal/key_codes.h"
#include "screen/centra.h"
#include "screen/sbox.h"
#include "screen/warbox.h"

namespace catalogo {
namespace {

// The box stands where the edit's does, so the classification's lists and questions fall on
// it as they do there.
constexpr int kTop = 10;
constexpr int kLeft = 1;
constexpr int kBottom = 14;
constexpr int kRight = 47;
constexpr int kNumberRow = 12;
constexpr int kDescriptionRow = 13;
constexpr int kFieldCol = 17;
constexpr int kDescriptionWidth = 30;

class AddDialog {
 public:
  explicit AddDialog(Runtime& rt) : rt_(rt), con_(rt.console), area_(*rt.tables.current()), under_(rt.console) {
    account_.segments.fill(std::string(kUnusedSegment));
    account_.description = std::string(kDescriptionWidth, ' ');
  }

  void run() {
    if (!area_.may_add()) {
      con_.SETCURSOR(kCursorNone);
      refuse(kReadOnlyCatalogue);
      return;
    }
    // Every refusal, before the lists or in the write itself (another user took the number
    // meanwhile, or the right to add was taken away, say), brings the fields back as typed
    // and the lists on what was chosen.
    const WorkArea::OwnRefusals own(area_);
    Classification chosen;
    for (;;) {
      if (!read_number_and_description()) return;
      if (const auto fault = unclassified_fault(area_, account_.segments, account_.description)) {
        refuse(*fault);
        continue;
      }
      const bool major = account_.segments[1] == kUnusedSegment;
      if (major) {
        const std::optional<Classification> answer = choose_classification(rt_, chosen);
        if (!answer) return;
        chosen = *answer;
      }
      classify(major ? chosen : Classification{});
      const AddOutcome outcome = add_account(area_, account_);
      if (outcome.added) return;
      if (outcome.refusal) refuse(*outcome.refusal);
    }
  }

 private:
  std::string colour(std::string_view name) const { return expand_template(name, rt_.variables); }
  void classify(const Classification& classification) {
    account_.tipo = classification.type;
    account_.subtipo = classification.subtype;
    account_.naturaleza = classification.nature;
    account_.infla = classification.infla;
    account_.calcul = classification.calcul;
  }
  void refuse(std::string_view why) { WARBOX(con_, rt_.keyboard, 11, 11, why, colour("&color7")); }

  // The box, on what the dialog found (not on the classification's box of a write refused),
  // and one read of the five fields, the number's segments digits only; false on Esc.
  bool read_number_and_description() {
    under_.restore_screen();
    con_.SETCURSOR(kCursorNormal);
    SBOX(con_, kTop, kLeft, kBottom, kRight, colour("&color5"));
    con_.SETCOLOR(colour("&color5"));
    CENTRA(con_, "Alta de cuenta", kTop + 1, kLeft + 1, kRight - 1);
    con_.say(kNumberRow, 3, "Cuenta      : 0000-0000-0000-0000");
    con_.say(kDescriptionRow, 3, "Descripci\xA2n :");
    GetList getlist;
    static constexpr std::array<const char*, 4> kNames = {"cta", "subcta", "ssubcta", "auxil"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      con_.SETPOS(kNumberRow, kFieldCol + static_cast<int>(i) * 5);
      getlist.emplace_back(con_, kNames[i], bind_text(account_.segments[i]), Accepts::Digits);
      getlist.back().DISPLAY();
    }
    con_.SETPOS(kDescriptionRow, kFieldCol);
    getlist.emplace_back(con_, "descripcio", bind_text(account_.description));
    getlist.back().DISPLAY();
    READMODAL(con_, rt_.keyboard, rt_.settings, getlist);
    con_.SETCURSOR(kCursorNone);
    return rt_.keyboard.LASTKEY() != key::kEsc;
  }

  Runtime& rt_;
  Console& con_;
  WorkArea& area_;
  const SavedScreen under_;
  NewAccount account_;
};

}  // namespace

void ALTACAT(Runtime& rt, std::source_location from) {
  Variables::Activation activation(rt.variables, "ALTACAT", from);
  const ScreenGuard saved(rt.console);
  AddDialog(rt).run();
}

}  // namespace catalogo
