// The browse's key table: what each key code does in CATBROW, one row per key. A movement has
// the row being left read again and then moves the browser; a dialog runs and, when it may
// have changed the current account, has its row read again, and when it may have added one,
// every row and the count. A dialog joins the browse with
// one row here. Keys the table does not name do nothing.
#pragma once

#include <source_location>
#include <span>

#include "platform/browser/tbrowse.h"
#include "platform/runtime.h"

namespace catalogo {

struct BrowseKey {
  int code = 0;
  bool leaves = false;                // ends the browse
  void (TBrowse::*move)() = nullptr;  // REFRESHCURRENT, then this movement
  // This routine, called from the browse's statement given, then REFRESHCURRENT when
  // refresh_after; when it may have added a record (regrows), REFRESHALL and "Total de
  // Cuentas" written again.
  void (*dialog)(Runtime&, std::source_location) = nullptr;
  bool refresh_after = false;
  bool regrows = false;
};

std::span<const BrowseKey> browse_keys();

// F10: the calculator as the browse opens it, naming no variable; what it returns is not
// looked at.
void open_calculator(Runtime& rt, std::source_location from);

// The row for a key code, or nullptr when the table does not name it.
const BrowseKey* find_browse_key(int code);

}  // namespace catalogo
