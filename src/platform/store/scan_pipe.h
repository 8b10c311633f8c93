// The bulk scan's two threads: a store's reading (stepping its statement, decoding the rows)
// on a thread of its own, handing batches of records to the caller's thread, which visits
// them, so that the store's work and the visitor's (formatting, checking, writing) overlap.
// At most two batches wait between them: memory stays a few batches whatever the table.
// Relies on the standard thread library only.
#pragma once

#include <functional>
#include <vector>

#include "platform/store/backend.h"

namespace catalogo {

// What the reading thread hands its records to. put() waits while two batches wait already;
// false when the visitor has left (it threw): the reader then stops, returning or throwing
// (whatever it throws then goes nowhere).
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  virtual bool put(std::vector<StoredRecord>&& batch) = 0;
};

// Runs `read` on another thread and hands every record it puts to `visit` here, in the order
// put. A failure of `read` is thrown here after the records put before it are visited (a scan
// that fails part way is an error, never a short scan); a failure of `visit` is thrown here
// once `read` has stopped.
void pipelined_scan(const std::function<void(ScanSink&)>& read, const std::function<void(const StoredRecord&)>& visit);

}  // namespace catalogo
