/*
 * A reader thread pulls records from the source, converts them and queues them in batches, while
 * the consumer drains the queue through take(). Batches circulate: take() hands the previous one
 * back as a spare and read() refills it, so row and string storage is reused. One mutex and one
 * condition variable serve both sides: the reader waits while the queue is full, the consumer
 * while it is empty.
 */
#include "platform/store/load_feed.h"

#include "platform/store/field_codec.h"
#include "platform/store/store_errors.h"

namespace catalogo {
namespace {

constexpr std::size_t kRowsPerBatch = 256;
constexpr std::size_t kBatchesAhead = 8;

}  // namespace

// reader_ is declared last, so the thread starts once the members it uses are initialised.
LoadFeed::LoadFeed(const TableDef& table, const std::function<bool(NewRecord&)>& next, bool with_keys)
    : table_(table), next_(next), with_keys_(with_keys), reader_([this] { read(); }) {}

LoadFeed::~LoadFeed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that read() cannot test its wait condition, miss the change and then
    // sleep through the notification.
    stopping_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

void LoadFeed::convert(const NewRecord& record, StoredRow& row) const {
  if (record.values.size() != table_.fields.size()) {
    throw store_errors::write_error(table_.name, store_errors::kWriteFailed,
                                    msg("a record to load has {1} values for {2} fields",
                                        {std::to_string(record.values.size()), std::to_string(table_.fields.size())}));
  }
  const std::size_t fields = table_.fields.size();
  row.recno = record.recno;
  row.deleted = record.deleted;
  // With 3 fields and 2 orders, with_keys_ gives 5 texts: the keys of orders 1 and 2 land at
  // indexes 3 and 4.
  row.texts.resize(fields + (with_keys_ ? table_.orders.size() : 0));
  for (std::size_t i = 0; i < fields; ++i) {
    check_load_value(table_, static_cast<int>(i), record.values[i]);
    value_to_store(table_.fields[i], record.values[i], row.texts[i]);
  }
  if (!with_keys_) return;
  for (std::size_t order = 1; order <= table_.orders.size(); ++order) {
    row.texts[fields + order - 1] = order_key(table_, static_cast<int>(order), record.values);
  }
}

void LoadFeed::read() {
  try {
    NewRecord record;
    for (bool more = true; more;) {
      Batch batch;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
          batch = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      batch.rows.resize(kRowsPerBatch);
      batch.used = 0;
      // A source of 512 records gives batches of 256, 256 and 0, since its end shows only on the
      // next call; take() returns true for the empty one too.
      while (batch.used < kRowsPerBatch && !stopping_ && (more = next_(record))) {
        convert(record, batch.rows[batch.used++]);
      }
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || ready_.size() < kBatchesAhead; });
      if (stopping_) return;
      ready_.push_back(std::move(batch));
      changed_.notify_all();
    }
  } catch (...) {
    // This lock ends with the handler, before the mutex is locked again below; std::mutex cannot
    // be locked twice by one thread.
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

bool LoadFeed::take(Batch& batch) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!batch.rows.empty()) spare_.push_back(std::move(batch));
  batch = Batch{};
  changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
  // Batches already queued go out first; a failure is rethrown only once the queue is empty.
  if (!ready_.empty()) {
    batch = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return true;
  }
  if (failure_) std::rethrow_exception(failure_);
  return false;
}

}  // namespace catalogo
