// One open table of the embedded store: keyset navigation over the schema's partial indexes
// (both parts merged, the nearer taken, when marked records are shown), reads decoded at
// the store boundary, record locks in the table's lock file, and writes in BEGIN IMMEDIATE
// transactions checked against the record's revision. SQLite failures become RuntimeError
// here.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/store/backend.h"
#include "platform/store/sqlite/database.h"
#include "platform/store/sqlite/history.h"
#include "platform/store/sqlite/record_locks.h"
#include "platform/store/sqlite/schema.h"

namespace catalogo::sqlite {

// The columns the table of `schema` has; none when there is no such table. Throws Failure.
std::vector<std::string> column_names(Database& database, const Schema& schema);

class Table final : public TableStore {
 public:
  // Prepares every statement. Throws RuntimeError "Open error" when the table is missing,
  // lacks what the schema needs, or the database is held by another process. Its writes
  // reach the table's history (when it has one) as coming from `origin`.
  Table(std::shared_ptr<Database> database, const TableDef& table, const std::string& origin);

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
  // One statement over the whole order (Schema::scan_sql), stepped on the reading thread; an
  // order with its marked records goes by the runs.
  void scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) override;
  SeekResult seek(int order, std::string_view value, Visibility visibility) override;
  std::optional<StoredRecord> fetch(std::int64_t recno, int order) override;
  bool has_field(int field) const override { return schema_.has_field(field); }
  bool may_write() const override { return locks_ != nullptr; }
  bool may_add() const override { return locks_ != nullptr; }
  bool try_lock(std::int64_t recno) override;
  void unlock_all() override;
  LockedRead relock(std::int64_t recno, int order) override;
  bool holds_lock(std::int64_t recno) const override { return locks_ && locks_->holds(recno); }
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override;
  std::optional<std::int64_t> set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) override;
  // In one BEGIN IMMEDIATE transaction, so that the check of the unique keys and the insert
  // are one step for every writer of the file.
  std::optional<StoredRecord> append(const std::vector<FieldValue>& values, int order) override;
  void flush() override;

 private:
  struct Moves {
    std::unique_ptr<Statement> first, last, next, previous, seek;
    std::unique_ptr<Statement> head, tail, forward, backward, window;  // the runs, prepared on first use
  };
  using Pick = std::unique_ptr<Statement> Moves::*;

  std::optional<StoredRecord> read_one(Statement& statement, const std::string& key, std::int64_t recno);
  // The statement `pick` of `order` run over the visible part, and over the marked part too
  // when all records are shown, the nearer result in the direction of `forward` taken.
  std::optional<StoredRecord> move(int order, Visibility visibility, Pick pick, bool forward, const std::string& key,
                                   std::int64_t recno);
  // The run from `from` (or the first or last record) over the visible part, merged with the
  // marked part's when all records are shown.
  std::vector<StoredRecord> run(int order, Visibility visibility, bool forward, const std::optional<Position>& from,
                                int count);
  // Runs an update (of `field`, "" for the deletion mark or several fields) of a record read
  // at `revision`; `bind_values` binds ?3 ….
  std::optional<std::int64_t> update(Statement& statement, std::string_view field, std::int64_t recno,
                                     std::int64_t revision, const std::function<void(Statement::Use&)>& bind_values);
  template <class F>
  auto reading(F&& body) -> decltype(body());

  std::shared_ptr<Database> database_;
  TableDef table_;
  Schema schema_;
  std::vector<Moves> live_;  // by order number
  std::vector<Moves> marked_;
  std::vector<std::unique_ptr<Statement>> fetch_;
  std::unique_ptr<Statement> count_;
  std::unique_ptr<Statement> revision_;
  std::map<std::vector<int>, std::unique_ptr<Statement>>
      update_fields_;  // by the fields written, prepared on first use
  std::unique_ptr<Statement> update_deleted_;
  std::unique_ptr<Statement> append_;   // prepared on first use
  std::unique_ptr<RecordLocks> locks_;  // none on a read-only database
  std::unique_ptr<WriterMark> writer_;
};

}  // namespace catalogo::sqlite
