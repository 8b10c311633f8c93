// The chart-of-accounts browse, the program's main loop (CATBROW). The browse shows the
// catalogue one account per row in a table browser, keeps the clock and the record-status
// indicator (ESTADO) up to date, and turns keys into movements or dialogs (browse_keys.h).
#pragma once

#include "platform/runtime/runtime.h"

namespace catalogo {

// Paints the browse screen over the main frame and runs the loop until Esc. Creates the
// shared variables OBJTBROWSE (std::shared_ptr<TBrowse>) and COL (TBColumn) for the
// routines it calls. REQUIRES: the catalogue is the current work area.
void CATBROW(Runtime& rt);

}  // namespace catalogo
