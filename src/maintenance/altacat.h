// ALTACAT: the new-account dialog ("Alta de cuenta", Ins on the browse). The number as four
// 4-digit segments and the description in one read; a refusal of the catalogue's rules
// (catalog/new_account.h) in a warning, after which the read goes on with what was typed; for
// a major account the edit's classification (its lists and questions, classify.h); then the
// account stored in one write and left current, or, refused there too, the read again with
// what was typed and the lists on what was chosen. Relies on the entry fields and read loop,
// SBOX, CENTRA and WARBOX.
#pragma once

#include <source_location>

#include "platform/runtime.h"

namespace catalogo {

// Adds an account to the current work area (the catalogue). Every way out puts back the
// screen, the cursor shape and the colour setting it found; Esc at any step stores nothing
// and leaves the current account as it was. A catalogue this user may only read is said so
// and nothing is asked. Stored, the new account is the current record; until then (a refusal
// in the write itself too: another user took the number meanwhile, say) the current account
// stays.
// REQUIRES: MAIN's palette is visible; the catalogue is the current work area, hiding
// deleted records.
void ALTACAT(Runtime& rt, std::source_location from = std::source_location::current());

}  // namespace catalogo
