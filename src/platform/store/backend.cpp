#include "platform/store/backend.h"

#include "platform/store/scan_pipe.h"

namespace catalogo {

void TableStore::scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) {
  pipelined_scan(
      [&](ScanSink& sink) {
        std::optional<Position> from;
        for (;;) {
          // A run goes on from the last record put, which it gives again first.
          auto run = next_n(order, from, visibility, from ? kScanRun + 1 : kScanRun);
          const std::size_t skip = from && !run.empty() && run.front().recno == from->recno ? 1 : 0;
          if (run.size() <= skip) return;
          const bool last = static_cast<int>(run.size() - skip) < kScanRun;
          from = Position{run.back().key, run.back().recno};
          if (skip == 1) run.erase(run.begin());
          if (!sink.put(std::move(run)) || last) return;
        }
      },
      visit);
}

}  // namespace catalogo
