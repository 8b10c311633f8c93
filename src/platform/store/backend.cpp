/*
 * Supplies the default scan, paired read and save, built from a store's own single operations.
 * scan feeds runs from next_n through a pipe to the visitor; save works under the record's lock
 * and reads the result back through the paired read.
 */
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
          // The anchor may be gone or hidden by now; then the first record is new and must be
          // kept.
          const std::size_t skip = from && !run.empty() && run.front().recno == from->recno ? 1 : 0;
          if (run.size() <= skip) return;
          // A full run after the anchor is 2001 records less 1, so 2000 and not the last; 1999 new
          // ones mean the order has ended.
          const bool last = static_cast<int>(run.size() - skip) < kScanRun;
          // The position is copied before put moves the run away.
          from = Position{run.back().key, run.back().recno};
          if (skip == 1) run.erase(run.begin());
          if (!sink.put(std::move(run)) || last) return;
        }
      },
      visit);
}

RecordAndNext TableStore::fetch_with_next(std::int64_t recno, int order, Visibility visibility) {
  RecordAndNext read{fetch(recno, order), std::nullopt};
  if (read.record) read.next = next(order, Position{read.record->key, recno}, visibility);
  return read;
}

Saved TableStore::save(std::int64_t recno, std::int64_t revision, const RecordChange& change, int order) {
  Saved saved;
  try {
    saved.locked = try_lock(recno);
    bool still = saved.locked;
    if (still && change.next) {
      // The record after it, read under the lock before the write, must be the one read before.
      const RecordAndNext now = fetch_with_next(recno, order, change.next->visibility);
      // With no record after it now, the change goes ahead only if none was expected, which recno
      // 0 says.
      still = now.next ? now.next->recno == change.next->recno && now.next->revision == change.next->revision
                       : change.next->recno == 0;
    }
    if (still) {
      const auto written = change.fields.empty() ? set_deleted(recno, revision, change.deleted)
                                                 : write_fields(recno, revision, change.fields);
      // No revision back means the record had changed since it was read, and nothing was written.
      saved.written = written.has_value();
    }
    // The read back is done even when nothing was locked or written, so the caller gets the
    // current record. It comes before the unlock, so a lock held here still covers it.
    if (change.next) {
      RecordAndNext read = fetch_with_next(recno, order, change.next->visibility);
      saved.record = std::move(read.record);
      saved.next = std::move(read.next);
    } else {
      saved.record = fetch(recno, order);
    }
  } catch (...) {
    // A failing unlock is swallowed so that the rethrow below passes on the first error.
    try {
      unlock_all();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the save's own failure is the one to report
    }
    throw;
  }
  unlock_all();
  return saved;
}

}  // namespace catalogo
