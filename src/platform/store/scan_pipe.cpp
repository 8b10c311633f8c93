#include "platform/store/scan_pipe.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace catalogo {
namespace {

constexpr std::size_t kWaiting = 2;  // batches between the threads

class Pipe final : public ScanSink {
 public:
  bool put(std::vector<StoredRecord>&& batch) override {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return left_ || batches_.size() < kWaiting; });
    if (left_) return false;
    batches_.push_back(std::move(batch));
    hold.unlock();
    changed_.notify_all();
    return true;
  }

  // The reader's end: after its last batch, with its failure if it failed.
  void close(std::exception_ptr failure) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      closed_ = true;
      failure_ = std::move(failure);
    }
    changed_.notify_all();
  }

  // The next batch; nullopt once the reader has closed and every batch is taken.
  std::optional<std::vector<StoredRecord>> take() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return closed_ || !batches_.empty(); });
    if (batches_.empty()) return std::nullopt;
    std::vector<StoredRecord> batch = std::move(batches_.front());
    batches_.pop_front();
    hold.unlock();
    changed_.notify_all();
    return batch;
  }

  // The visitor has left: the reader's next put() says so and nothing more is kept.
  void leave() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      left_ = true;
      batches_.clear();
    }
    changed_.notify_all();
  }

  std::exception_ptr failure() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return failure_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<StoredRecord>> batches_;
  bool closed_ = false;
  bool left_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void pipelined_scan(const std::function<void(ScanSink&)>& read, const std::function<void(const StoredRecord&)>& visit) {
  Pipe pipe;
  std::thread reader([&] {
    std::exception_ptr failure;
    try {
      read(pipe);
    } catch (...) {
      failure = std::current_exception();
    }
    pipe.close(failure);
  });
  try {
    while (auto batch = pipe.take()) {
      for (const StoredRecord& record : *batch) visit(record);
    }
  } catch (...) {
    pipe.leave();
    reader.join();
    throw;
  }
  reader.join();
  if (auto failure = pipe.failure()) std::rethrow_exception(failure);
}

}  // namespace catalogo
