// The palette: the shared variables COLOR1 … COLOR19 through which every screen names its
// colours ("&color5"). MAIN fills them once at start-up in its own activation, so every
// routine it calls sees them; relies on Variables.
#pragma once

#include "platform/runtime/variables.h"

namespace catalogo {

// Creates COLOR1 … COLOR19 as variables of the running routine: colour-setting entries as
// std::string, COLOR18 as the logical true (bool). REQUIRES: an activation is open.
void fill_palette(Variables& variables);

}  // namespace catalogo
