// Forwarding bases for doubles of the store's interfaces: each method hands the call to the
// wrapped store or connection, so that a double overrides only what it changes (a fault on
// one operation, a count of reconnections) and keeps up with the interfaces by itself; and
// WrappingConnection, the connection that puts such a double round every table it opens.
#pragma once

#include <memory>
#include <utility>

#include "platform/store/backend.h"

namespace catalogo {

class TableStoreWrapper : public TableStore {
 public:
  explicit TableStoreWrapper(std::unique_ptr<TableStore> target) : target_(std::move(target)) {}

  std::int64_t record_count() override { return target_->record_count(); }
  std::optional<StoredRecord> first(int order, Visibility visibility) override {
    return target_->first(order, visibility);
  }
  std::optional<StoredRecord> last(int order, Visibility visibility) override {
    return target_->last(order, visibility);
  }
  std::optional<StoredRecord> next(int order, const Position& from, Visibility visibility) override {
    return target_->next(order, from, visibility);
  }
  std::optional<StoredRecord> previous(int order, const Position& from, Visibility visibility) override {
    return target_->previous(order, from, visibility);
  }
  std::vector<StoredRecord> next_n(int order, const std::optional<Position>& from, Visibility visibility,
                                   int count) override {
    return target_->next_n(order, from, visibility, count);
  }
  std::vector<StoredRecord> previous_n(int order, const std::optional<Position>& from, Visibility visibility,
                                       int count) override {
    return target_->previous_n(order, from, visibility, count);
  }
  WindowRead window(int order, const Position& from, Visibility visibility, int before, int after) override {
    return target_->window(order, from, visibility, before, after);
  }
  void scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) override {
    target_->scan(order, visibility, visit);
  }
  SeekResult seek(int order, std::string_view value, Visibility visibility) override {
    return target_->seek(order, value, visibility);
  }
  std::optional<StoredRecord> fetch(std::int64_t recno, int order) override { return target_->fetch(recno, order); }
  RecordAndNext fetch_with_next(std::int64_t recno, int order, Visibility visibility) override {
    return target_->fetch_with_next(recno, order, visibility);
  }
  bool has_field(int field) const override { return target_->has_field(field); }
  bool may_write() const override { return target_->may_write(); }
  bool may_add() const override { return target_->may_add(); }
  bool try_lock(std::int64_t recno) override { return target_->try_lock(recno); }
  void unlock_all() override { target_->unlock_all(); }
  LockedRead relock(std::int64_t recno, int order) override { return target_->relock(recno, order); }
  bool holds_lock(std::int64_t recno) const override { return target_->holds_lock(recno); }
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override {
    return target_->write_fields(recno, revision, writes);
  }
  std::optional<std::int64_t> set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) override {
    return target_->set_deleted(recno, revision, deleted);
  }
  std::optional<StoredRecord> append(const std::vector<FieldValue>& values, int order) override {
    return target_->append(values, order);
  }
  void flush() override { target_->flush(); }
  // save is left to TableStore's, one operation after another through this double's own
  // methods, so a double that changes a write changes the saves' too.

 protected:
  TableStore& target() { return *target_; }

 private:
  std::unique_ptr<TableStore> target_;
};

class ConnectionWrapper : public Connection {
 public:
  explicit ConnectionWrapper(std::unique_ptr<Connection> target) : target_(std::move(target)) {}

  std::unique_ptr<TableStore> open_table(const TableDef& table) override { return target_->open_table(table); }
  void reconnect() override { target_->reconnect(); }
  void create_table(const TableDef& table) override { target_->create_table(table); }
  std::int64_t row_count(const TableDef& table) override { return target_->row_count(table); }
  void load(const TableDef& table, const std::function<bool(NewRecord&)>& next) override { target_->load(table, next); }
  Recount recount(const TableDef& table, bool repair) override { return target_->recount(table, repair); }
  std::optional<CompanyData> company() override { return target_->company(); }
  void create_company_table() override { target_->create_company_table(); }
  void write_company(const std::optional<std::string>& name, const std::optional<std::string>& rfc) override {
    target_->write_company(name, rfc);
  }
  std::vector<CompanyListing> companies(const TableDef& table) override { return target_->companies(table); }
  bool has_history(const TableDef& table) override { return target_->has_history(table); }
  void read_history(const TableDef& table, const HistoryFilter& filter,
                    const std::function<void(const HistoryEntry&)>& each) override {
    target_->read_history(table, filter, each);
  }
  void record_sending(const TableDef& table, int year, int month) override {
    target_->record_sending(table, year, month);
  }

 private:
  std::unique_ptr<Connection> target_;
};

// A connection that opens every table as a `Table` (a TableStoreWrapper made from the table
// opened and a `State&` it shares with the test: a count, the faults to raise) and forwards
// everything else.
template <class Table, class State>
class WrappingConnection : public ConnectionWrapper {
 public:
  WrappingConnection(std::unique_ptr<Connection> target, State& state)
      : ConnectionWrapper(std::move(target)), state_(state) {}
  std::unique_ptr<TableStore> open_table(const TableDef& table) override {
    return std::make_unique<Table>(ConnectionWrapper::open_table(table), state_);
  }

 protected:
  State& state() const { return state_; }

 private:
  State& state_;
};

}  // namespace catalogo
