// BAJACAT, the deletion of an account from the browse: it refuses an account that has a
// visible subordinate account or any movement, asks for confirmation and sets the deletion
// mark under the record lock. Relies on WARBOX, DIA_LINE and SBOX for the screens and on the
// catalogue's orders and balance fields.
#pragma once

#include <source_location>

#include "platform/runtime.h"

namespace catalogo {

// Works on the current record of the current work area (the catalogue). The subordinate and
// movement checks run in account-number order; a refusal is a warning at row 11, column 11
// in COLOR7. The confirmation "¿ Desea darla de Baja ?" under "Cuenta :" and the description
// marks the account on " Sí " after the checks are made again under its lock; when another
// user holds the lock, nothing is marked and "Cuenta en uso por otro usuario" says so.
// " No " changes nothing. On every way out the account is current again and the colour
// setting, the cursor shape, the controlling order and the screen are those found at entry;
// Esc on a subordinate warning or at the question leaves at once, every other end writes
// ESTADO.
void BAJACAT(Runtime& rt, std::source_location from = std::source_location::current());

}  // namespace catalogo
