#include "maintenance/estado.h"

#include "platform/console/console.h"
#include "platform/store/workspace.h"

namespace catalogo {

void ESTADO(Runtime& rt) {
  const WorkArea* area = rt.tables.current();
  rt.console.DEVPOS(5, 63);
  rt.console.DEVOUT(area && area->DELETED() ? "< Borrada >" : " < Activa >");
}

}  // namespace catalogo
