// The program's beginning and end: PRIMERO (hidden deleted records, the table layer's driver
// settings, the connection and its one-line report), MAIN (the shared variables, the
// calculator's state included, the shared open of the catalogue, then the empty-catalogue
// notice or the browse, then the final clear) and NO_HAY_CUENTAS (the empty-catalogue notice).
#pragma once

#include <source_location>

#include "platform/runtime.h"
#include "platform/store/connection_settings.h"

namespace catalogo {

// Runs once, before MAIN. Connecting with `settings`; either way the program goes on.
void PRIMERO(Runtime& rt, const ConnectionSettings& settings,
             std::source_location from = std::source_location::current());

// The program's entry routine; returns when the program is to end, telling whether it ended
// after the empty-catalogue notice.
enum class MainEnd { Browsed, NoAccounts };
MainEnd MAIN(Runtime& rt, std::source_location from = std::source_location::current());

// Shows the empty-catalogue notice and waits for a key other than F1; leaves the screen, the
// colour setting and the cursor shape as it found them.
void NO_HAY_CUENTAS(Runtime& rt, std::source_location from = std::source_location::current());

}  // namespace catalogo
