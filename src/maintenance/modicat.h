// MODICAT: the account edit. The description of the current account edited in place under
// its record lock, the four January figures beside it, and for a major account the type,
// subtype and nature chosen from three lists (with the two questions for Activo, Pasivo and
// Capital) and stored under the lock again. Relies on the entry field and read loop, the list
// picker, the prompt menu, SBOX, CENTRA, WARBOX and DIA_LINE.
#pragma once

#include <source_location>

#include "platform/runtime.h"

namespace catalogo {

// Edits the current record of the current work area (the catalogue). Every way out puts back
// the screen, the cursor shape and the colour setting it found; the account stays current.
// What the read loop stored in DESCRIPCIO stays stored when the dialog is left later on.
// An account another user holds is not edited: "Cuenta en uso por otro usuario" shows in a
// warning and nothing is changed; the same when the lock is refused as the classification is
// stored. The classification is written in one write (TIPO, SUBTIPO, NATURALEZA, and INFLA
// and CALCUL when the table has them) under the lock, so a description another user stored
// while this one chose stays, and then committed.
// REQUIRES: MAIN's palette is visible; the catalogue is the current work area.
void MODICAT(Runtime& rt, std::source_location from = std::source_location::current());

}  // namespace catalogo
