/*
 * Runs the reader on a second thread and the visitor on the caller's, with a bounded Handoff
 * between them; the reader is joined on every way out.
 */
#include "platform/store/scan_pipe.h"

#include <exception>
#include <thread>

#include "platform/common/handoff.h"

namespace catalogo {
namespace {

constexpr std::size_t kWaiting = 2;  // batches between the threads

class Pipe final : public ScanSink {
 public:
  bool put(std::vector<StoredRecord>&& batch) override { return batches.put(std::move(batch)); }

  Handoff<std::vector<StoredRecord>> batches{kWaiting};
  std::exception_ptr failure;  // the reader's, set before it closes `batches`
};

}  // namespace

void pipelined_scan(const std::function<void(ScanSink&)>& read, const std::function<void(const StoredRecord&)>& visit) {
  Pipe pipe;
  std::thread reader([&] {
    try {
      read(pipe);
    } catch (...) {
      pipe.failure = std::current_exception();
    }
    pipe.batches.close();
  });
  try {
    while (auto batch = pipe.batches.take()) {
      for (const StoredRecord& record : *batch) visit(record);
    }
  } catch (...) {
    // Must precede join(): a reader waiting in put() would otherwise never return.
    pipe.batches.leave();
    reader.join();
    throw;
  }
  // Joining first ensures the reader has finished with pipe before failure is read.
  reader.join();
  if (pipe.failure) std::rethrow_exception(pipe.failure);
}

}  // namespace catalogo
