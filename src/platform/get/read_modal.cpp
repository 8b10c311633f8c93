#include "platform/get/read_modal.h"

#include "platform/input/wait.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

// Where a key sends the read.
enum class Step {
  kStay,    // an editing key, Ins, F1 or a key that does nothing
  kNext,    // the next field, or the end after the last (Enter)
  kDown,    // the next field, or a restart on the last
  kUp,      // the previous field, or a restart on the first
  kFirst,   // the first field
  kEnd,     // end the read, storing
  kCancel,  // Esc
};

Step step_of(int key) {
  switch (key) {
    case key::kEnter:
      return Step::kNext;
    case key::kDown:
    case key::kTab:
      return Step::kDown;
    case key::kUp:
    case key::kShiftTab:
      return Step::kUp;
    case key::kCtrlHome:
      return Step::kFirst;
    case key::kPgUp:
    case key::kPgDn:
    case key::kCtrlEnd:
      return Step::kEnd;
    case key::kEsc:
      return Step::kCancel;
    default:
      return Step::kStay;
  }
}

void show_insert_mode(Console& console, bool insert) {
  console.say(kInsertIndicatorRow, kInsertIndicatorCol, insert ? "Ins" : "   ");
}

}  // namespace

int READMODAL(Console& console, Keyboard& keyboard, Settings& settings, GetList& list) {
  bool& insert = settings.insert_mode;
  const int shape = console.SETCURSOR();
  int key = keyboard.LASTKEY();

  std::size_t current = 0;
  bool entering = !list.empty();
  while (current < list.size()) {
    Get& get = list[current];
    if (entering) {
      get.SETFOCUS();
      show_insert_mode(console, insert);
      entering = false;
    }
    console.SETPOS(get.ROW(), get.COL() + get.position());
    key = keyboard.wait_key();

    Step step = step_of(key);
    if (key == key::kIns) {
      insert = !insert;
      show_insert_mode(console, insert);
    } else if (key == key::kUntypable) {
      console.QQOUT("\a");  // a character no field can hold: refused, nothing entered
    } else if (run_key_handler(key)) {
      // F1: the help hook has run; the read goes on.
    } else if (step == Step::kStay && get.edit(key, insert)) {
      step = Step::kNext;
    }
    if (step == Step::kStay) continue;

    if (step == Step::kCancel) {  // not stored: the field shows its value as entered again
      get.KILLFOCUS();
      break;
    }
    get.ASSIGN();
    get.KILLFOCUS();
    entering = true;
    const bool last = current + 1 == list.size();
    switch (step) {
      case Step::kNext:
        ++current;  // past the last: the read ends
        break;
      case Step::kDown:
        if (!last) ++current;
        break;
      case Step::kUp:
        if (current > 0) --current;
        break;
      case Step::kFirst:
        current = 0;
        break;
      default:  // kEnd
        current = list.size();
        break;
    }
  }

  console.SETPOS(23, 0);
  console.SETCURSOR(shape);
  list.clear();
  return key;
}

}  // namespace catalogo
