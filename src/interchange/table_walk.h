// Every record of an open table in one order, one at a time (keyset steps: nothing loads
// the whole table), for the commands that read a table through: export, check, the SAT
// catalogue and import's duplicate check.
#pragma once

#include <functional>

#include "platform/store/backend.h"

namespace catalogo {

// Runs `visit` on each record of `order` (0: record-number order) that `visibility` shows.
inline void walk_table(TableStore& store, int order, Visibility visibility,
                       const std::function<void(const StoredRecord&)>& visit) {
  for (auto record = store.first(order, visibility); record;
       record = store.next(order, {record->key, record->recno}, visibility)) {
    visit(*record);
  }
}

}  // namespace catalogo
