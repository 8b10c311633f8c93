// A double of the store for the statement-count tests: it writes down every call that
// reaches the database, in order, so that a test can count a key's statements and see which
// reads they were.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/store_wrappers.h"

namespace catalogo::testing {

// Writes down each statement a store is asked for, every call that reaches the database:
// "window B A" (B records before a place and A after it), "head N" / "tail N" (from the first
// or last record), "fetch", "count"; every other one (the writes and the save too) by its name.
class RecordingStore final : public TableStoreWrapper {
 public:
  RecordingStore(std::unique_ptr<TableStore> target, std::vector<std::string>& log)
      : TableStoreWrapper(std::move(target)), log_(log) {}
  std::int64_t record_count() override { return note("count"), TableStoreWrapper::record_count(); }
  std::optional<StoredRecord> first(int order, Visibility v) override {
    return note("first"), TableStoreWrapper::first(order, v);
  }
  std::optional<StoredRecord> last(int order, Visibility v) override {
    return note("last"), TableStoreWrapper::last(order, v);
  }
  std::optional<StoredRecord> next(int order, const Position& from, Visibility v) override {
    return note("next"), TableStoreWrapper::next(order, from, v);
  }
  std::optional<StoredRecord> previous(int order, const Position& from, Visibility v) override {
    return note("previous"), TableStoreWrapper::previous(order, from, v);
  }
  std::vector<StoredRecord> next_n(int order, const std::optional<Position>& from, Visibility v, int n) override {
    return note((from ? "next " : "head ") + std::to_string(n)), TableStoreWrapper::next_n(order, from, v, n);
  }
  std::vector<StoredRecord> previous_n(int order, const std::optional<Position>& from, Visibility v, int n) override {
    return note((from ? "previous " : "tail ") + std::to_string(n)), TableStoreWrapper::previous_n(order, from, v, n);
  }
  WindowRead window(int order, const Position& from, Visibility v, int before, int after) override {
    return note("window " + std::to_string(before) + " " + std::to_string(after)),
           TableStoreWrapper::window(order, from, v, before, after);
  }
  SeekResult seek(int order, std::string_view value, Visibility v) override {
    return note("seek"), TableStoreWrapper::seek(order, value, v);
  }
  std::optional<StoredRecord> fetch(std::int64_t recno, int order) override {
    return note("fetch"), TableStoreWrapper::fetch(recno, order);
  }
  RecordAndNext fetch_with_next(std::int64_t recno, int order, Visibility v) override {
    return note("fetch_with_next"), TableStoreWrapper::fetch_with_next(recno, order, v);
  }
  bool try_lock(std::int64_t recno) override { return note("try_lock"), TableStoreWrapper::try_lock(recno); }
  void unlock_all() override {
    note("unlock_all");
    TableStoreWrapper::unlock_all();
  }
  LockedRead relock(std::int64_t recno, int order) override {
    return note("relock"), TableStoreWrapper::relock(recno, order);
  }
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override {
    return note("write_fields"), TableStoreWrapper::write_fields(recno, revision, writes);
  }
  std::optional<std::int64_t> set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) override {
    return note("set_deleted"), TableStoreWrapper::set_deleted(recno, revision, deleted);
  }
  // The store's own save (one pipeline on the server), as one call.
  Saved save(std::int64_t recno, std::int64_t revision, const RecordChange& change, int order) override {
    return note("save"), target().save(recno, revision, change, order);
  }
  std::optional<StoredRecord> append(const std::vector<FieldValue>& values, int order) override {
    return note("append"), TableStoreWrapper::append(values, order);
  }

 private:
  int note(std::string read) {
    log_.push_back(std::move(read));
    return 0;
  }
  std::vector<std::string>& log_;
};

using RecordingConnection = WrappingConnection<RecordingStore, std::vector<std::string>>;

}  // namespace catalogo::testing
