// One open table of the server store, on a server session of its own, so that its record
// locks are this handle's (two handles conflict as two users would). Movements are
// keyset queries (one record, or a run of them) over the partial indexes of schema.h; record locks are
// session advisory locks keyed (the table's oid, recno), which the server drops with the
// session, so a dead or disconnected holder frees them at once. Writes are single
// autocommitted UPDATEs checked against the record's revision; a dialog's save is one
// pipeline whose transaction commits before the lock is let go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/store/backend.h"
#include "platform/store/postgres/schema.h"
#include "platform/store/postgres/session.h"

namespace catalogo::postgres {

class Table final : public TableStore {
 public:
  // Throws RuntimeError "Open error" when the table is missing, lacks a column or key the
  // store needs, or this user may not read it; "Connection lost" when the session is down.
  // Its writes reach the table's history as coming from `origin` (empty: "externo").
  Table(const TableDef& table, std::shared_ptr<Session> session, std::string origin);

  std::int64_t record_count() override;
  WindowRead window(int order, const Position& from, Visibility visibility, int before, int after) override;
  std::optional<StoredRecord> first(int order, Visibility visibility) override;
  std::optional<StoredRecord> last(int order, Visibility visibility) override;
  std::optional<StoredRecord> next(int order, const Position& from, Visibility visibility) override;
  std::optional<StoredRecord> previous(int order, const Position& from, Visibility visibility) override;
  std::vector<StoredRecord> next_n(int order, const std::optional<Position>& from, Visibility visibility,
                                   int count) override;
  std::vector<StoredRecord> previous_n(int order, const std::optional<Position>& from, Visibility visibility,
                                       int count) override;
  // One statement, its rows decoded as the server sends them; an error or a lost session part
  // way throws as every read does, after the records already handed on.
  void scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) override;
  SeekResult seek(int order, std::string_view value, Visibility visibility) override;
  std::optional<StoredRecord> fetch(std::int64_t recno, int order) override;
  // One statement: the record, then the first after it.
  RecordAndNext fetch_with_next(std::int64_t recno, int order, Visibility visibility) override;
  bool has_field(int field) const override { return sql_.has_field(field); }
  // A record number beyond the lock key's 31 bits cannot be locked: false.
  bool try_lock(std::int64_t recno) override;
  bool may_write() const override { return may_write_; }
  bool may_add() const override { return may_add_; }
  // On a session that has dropped there is nothing left to release.
  void unlock_all() override;
  // The release, the lock and the read in one pipeline.
  LockedRead relock(std::int64_t recno, int order) override;
  bool holds_lock(std::int64_t recno) const override;
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override;
  std::optional<std::int64_t> set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) override;
  // The lock, the write, the read back, the commit and the release in one pipeline.
  Saved save(std::int64_t recno, std::int64_t revision, const RecordChange& change, int order) override;
  // The check and the insert are one statement, run under the adds' advisory lock.
  std::optional<StoredRecord> append(const std::vector<FieldValue>& values, int order) override;
  // Every write is committed and durable when it returns; nothing is left to flush.
  void flush() override {}

 private:
  std::optional<StoredRecord> read_one(const std::string& sql, const std::vector<Param>& params, int order);
  // The run `from_end` (from the first or last record) or `from_position` asks for.
  // Every row the statement gives, as records (with their keys in an order).
  std::vector<StoredRecord> read_rows(const std::string& sql, const std::vector<Param>& params, int order);
  std::vector<StoredRecord> read_run(Move from_end, Move from_position, int order, const std::optional<Position>& from,
                                     Visibility visibility, int count);
  // Runs an update ($1 recno, $2 revision, then `values`) of a record read at `revision`.
  std::optional<std::int64_t> update(const std::string& sql, std::int64_t recno, std::int64_t revision,
                                     std::vector<Param> values, std::string_view field);
  // The writes' fields and their values as the table stores them (appended to both);
  // throws "Field does not exist" for a field the table lacks.
  void stored_values(const std::vector<FieldWrite>& writes, std::vector<int>& fields, std::vector<Param>& values) const;
  // The field a refusal names: the one written, when there is one.
  std::string_view named_field(const std::vector<int>& fields) const;
  // Lets the adds' advisory lock go.
  void release_adds();
  // The locks taken before the session last reconnected are gone.
  bool locks_current() const { return session_->healthy() && lock_generation_ == session_->generation(); }

  TableDef table_;
  Schema sql_;
  std::shared_ptr<Session> session_;
  std::string origin_;
  std::string lock_space_;  // the table's oid as a 32-bit key, the first half of every lock key
  std::set<std::int64_t> held_;
  // By the fields written ({} the mark), and the order and visibility of the next record's
  // guard (-1 for none).
  std::map<std::tuple<std::vector<int>, int, int>, std::string> locked_updates_;
  std::uint64_t lock_generation_ = 0;
  bool may_write_ = true;  // the role's UPDATE right on the table
  bool may_add_ = true;    // its INSERT right
};

}  // namespace catalogo::postgres
