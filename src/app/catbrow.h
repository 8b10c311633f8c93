// The chart-of-accounts browse, the program's main loop (CATBROW). The browse shows the
// catalogue one account per row in a table browser, keeps the clock and the record-status
// indicator (ESTADO) up to date, and turns keys into movements or dialogs (browse_keys.h).
#pragma once

#include <source_location>

#include "platform/runtime.h"

namespace catalogo {

// Paints the browse screen over the main frame and runs the loop until Esc. Creates the
// typed slots OBJTBROWSE (a TBrowse) and COL (a std::optional<TBColumn>) for the routines it
// calls (Variables::slot). REQUIRES: the catalogue is the current work area.
void CATBROW(Runtime& rt, std::source_location from = std::source_location::current());

}  // namespace catalogo
