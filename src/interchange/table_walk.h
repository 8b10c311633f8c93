// Every record of an open table in one order, for the commands that read a table through:
// export, check, the SAT catalogue and import's duplicate check. Keyset runs of many records
// per read (one statement each, one round trip on the server) keep the table out of memory
// and the cost per record near the database's own.
#pragma once

#include <functional>

#include "platform/store/backend.h"

namespace catalogo {

// Records per read: large enough that a statement's cost (and a server's round trip) is
// spread over many records, small enough that a run stays a few megabytes.
inline constexpr int kWalkRun = 2000;

// Runs `visit` on each record of `order` (0: record-number order) that `visibility` shows.
inline void walk_table(TableStore& store, int order, Visibility visibility,
                       const std::function<void(const StoredRecord&)>& visit) {
  std::optional<Position> from;
  for (;;) {
    // A run goes on from the last record visited, which it gives again first.
    auto run = store.next_n(order, from, visibility, from ? kWalkRun + 1 : kWalkRun);
    const std::size_t skip = from && !run.empty() && run.front().recno == from->recno ? 1 : 0;
    for (std::size_t i = skip; i < run.size(); ++i) visit(run[i]);
    if (run.size() <= skip) return;
    from = Position{run.back().key, run.back().recno};
    if (static_cast<int>(run.size() - skip) < kWalkRun) return;
  }
}

}  // namespace catalogo
