/*
 * Paints the current record's deletion flag as a fixed-width label.
 */
#include "maintenance/estado.h"

#include "platform/console/console.h"
#include "platform/store/workspace.h"

namespace catalogo {

void ESTADO(Runtime& rt) {
  const WorkArea* area = rt.tables.current();
  // No open table counts as active; both texts are 11 wide, so either fully overwrites the other.
  rt.console.say(5, 63, area && area->DELETED() ? "< Borrada >" : " < Activa >");
}

}  // namespace catalogo
