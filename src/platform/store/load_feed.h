// The records of a load, pulled from the caller's source on a thread of their own and turned
// into the texts the store writes (every value checked against its field, nothing cut; the
// keys of every order made for a store that does not make them itself), so that reading and converting overlap with the
// database's writing. The source is called from the feed's thread only, one call at a time, with the same NewRecord
// each time. Relies on field_codec for the conversions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/backend.h"

namespace catalogo {

struct StoredRow {
  std::int64_t recno = 0;  // 0: the next number
  bool deleted = false;
  std::vector<std::string> texts;  // one per field (as value_to_store gives it), then the keys of the orders
};

class LoadFeed {
 public:
  struct Batch {
    std::vector<StoredRow> rows;
    std::size_t used = 0;  // rows[0 … used) hold records
  };

  // Starts reading; each row gets the keys of orders 1 … after its fields when `with_keys`.
  // REQUIRES: `table` and `next` outlive the feed.
  LoadFeed(const TableDef& table, const std::function<bool(NewRecord&)>& next, bool with_keys);
  // Stops reading (after the source's call in progress) and waits for the thread.
  ~LoadFeed();
  LoadFeed(const LoadFeed&) = delete;
  LoadFeed& operator=(const LoadFeed&) = delete;

  // Replaces `batch` with the next records read; false when the source has ended. Rethrows
  // what the source threw, or the RuntimeError of a value that does not fit ("Data width
  // error", "Data type error"), checked just after the source gave that record; records
  // of the batch in progress are dropped then (a load fails as a whole).
  bool take(Batch& batch);

 private:
  void read();
  void convert(const NewRecord& record, StoredRow& row) const;

  const TableDef& table_;
  const std::function<bool(NewRecord&)>& next_;
  bool with_keys_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> ready_;
  std::vector<Batch> spare_;  // taken batches given back, their strings' room reused
  bool ended_ = false;
  std::atomic<bool> stopping_{false};  // read between the source's calls without the mutex
  std::exception_ptr failure_;
  std::thread reader_;
};

}  // namespace catalogo
