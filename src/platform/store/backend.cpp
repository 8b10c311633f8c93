#include "platform/store/backend.h"

namespace catalogo {

void TableStore::scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) {
  std::optional<Position> from;
  for (;;) {
    // A run goes on from the last record visited, which it gives again first.
    auto run = next_n(order, from, visibility, from ? kScanRun + 1 : kScanRun);
    const std::size_t skip = from && !run.empty() && run.front().recno == from->recno ? 1 : 0;
    for (std::size_t i = skip; i < run.size(); ++i) visit(run[i]);
    if (run.size() <= skip) return;
    from = Position{run.back().key, run.back().recno};
    if (static_cast<int>(run.size() - skip) < kScanRun) return;
  }
}

}  // namespace catalogo
