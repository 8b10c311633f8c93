// ESTADO, the record-status indicator of the browse: whether the current record is marked as
// deleted. The browse writes it on every pass and the deletion dialog when it ends.
#pragma once

#include "platform/runtime.h"

namespace catalogo {

// Writes "< Borrada >" or " < Activa >" at row 5, column 63 in the current colour, as the
// current record of the current work area is marked as deleted or not.
void ESTADO(Runtime& rt);

}  // namespace catalogo
