/*
 * Serves one table of the server store over a shared Session: reading, walking, seeking, locking,
 * changing and adding records. Each method takes its statement text from sql_ or a constant,
 * passes values as text parameters, and decodes the rows with decode_record; a Failure is turned
 * into the store's error for the operation at hand. Record locks are advisory locks keyed by the
 * table's oid and the record number, mirrored in held_, and they count only while the session that
 * took them lives. write_fields and set_deleted need a lock taken first by try_lock or relock,
 * while save takes and releases its own within one pipeline.
 */
#include "platform/store/postgres/table.h"

#include <limits>

#include "platform/store/field_codec.h"
#include "platform/store/postgres/errors.h"
#include "platform/store/scan_pipe.h"
#include "platform/store/store_errors.h"

namespace catalogo::postgres {
namespace {

using store_errors::Operation;

// The two-key form: the table's lock space, then the record number. It answers false at once
// instead of waiting, and the lock belongs to the session, so it outlives a commit or rollback
// until it is released.
const std::string kTryLock = "SELECT pg_try_advisory_lock($1::int4, $2::int4)";
const std::string kUnlockAll = "SELECT pg_advisory_unlock_all()";
// Named strings rather than literals, because Session::Statement keeps only a pointer to its text
// and that text must outlive the call.
const std::string kBegin = "BEGIN";
const std::string kCommit = "COMMIT";
const std::string kRollback = "ROLLBACK";

// One row of a result (the first unless told).
class ResultRow final : public RecordRow {
 public:
  // Keeps a reference to the result, not a copy, so it must not outlive it; text() likewise
  // returns a view into the result's memory.
  explicit ResultRow(const Result& result, int row = 0) : result_(result), row_(row) {}
  std::int64_t integer(int column) const override { return result_.integer(row_, column); }
  bool flag(int column) const override { return result_.flag(row_, column); }
  std::string_view text(int column) const override { return result_.text(row_, column); }

 private:
  const Result& result_;
  int row_;
};

}  // namespace

// Checks the table against the server before any record is read. sql_ starts out built from the
// full definition, which is enough to ask for the oid, and is rebuilt once the real columns are
// known.
Table::Table(const TableDef& table, std::shared_ptr<Session> session, std::string origin)
    : table_(table),
      sql_(table_),
      session_(std::move(session)),
      origin_(std::move(origin)),
      lock_generation_(session_->generation()) {
  try {
    Result oid = session_->execute(sql_.table_oid_sql(), {sql_.table_name()});
    // A missing table may show as no row or as a NULL oid; both are reported as a missing table.
    if (oid.rows() == 0 || PQgetisnull(oid.get(), 0, 0)) {
      throw store_errors::open_error(
          table_.name, store_errors::kTableMissing,
          msg("the database has no table {1} (catalogo init makes it)", {sql_.table_name()}));
    }
    // An oid is 32 bits unsigned; the lock key's halves are signed, as the server's oid::int4 gives them.
    lock_space_ = std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(oid.integer(0, 0))));
    // The same row carries this login's two rights in columns 1 and 2.
    may_write_ = oid.flag(0, 1);
    may_add_ = oid.flag(0, 2);
    Result names = session_->execute(Schema::columns_sql(), {std::string(oid.text(0, 0))});
    std::vector<std::string> columns;
    columns.reserve(static_cast<std::size_t>(names.rows()));
    for (int row = 0; row < names.rows(); ++row) {
      columns.emplace_back(names.text(row, 0));
    }
    // From here on the statements know only the fields the database really has; stored_values
    // refuses writes to the others and append leaves them out.
    sql_ = Schema(table_, fields_present(table_, columns));
    // Run before the constructor returns, so a failure here is reported as an Open error and not
    // at the first read.
    session_->run(sql_.probe_sql());
  } catch (const Failure& failure) {
    throw failure_error(Operation::Open, table_.name, failure);
  }
}

// Shared by the single-record reads. No row gives nullopt, not an error. Order 0 goes by record
// number and has no key, so only an order above 0 tells decode_record to read one.
std::optional<StoredRecord> Table::read_one(const std::string& sql, const std::vector<Param>& params, int order) {
  try {
    Result result = session_->execute(sql, params);
    if (result.rows() == 0) {
      return std::nullopt;
    }
    return decode_record(table_, ResultRow(result), order > 0);
  } catch (const Failure& failure) {
    throw failure_error(Operation::Read, table_.name, failure);
  }
}

std::int64_t Table::record_count() {
  try {
    Result result = session_->execute(sql_.count_sql(), {});
    return result.rows() == 0 ? 0 : result.integer(0, 0);
  } catch (const Failure& failure) {
    throw failure_error(Operation::Read, table_.name, failure);
  }
}

std::optional<StoredRecord> Table::first(int order, Visibility visibility) {
  return read_one(sql_.move_sql(Move::First, order, visibility), {}, order);
}

std::optional<StoredRecord> Table::last(int order, Visibility visibility) {
  return read_one(sql_.move_sql(Move::Last, order, visibility), {}, order);
}

// In order 0 the record number alone is the position. Otherwise the key comes first and the number
// second, since records may share a key in an order that is not unique.
std::optional<StoredRecord> Table::next(int order, const Position& from, Visibility visibility) {
  if (order == 0) {
    return read_one(sql_.move_sql(Move::Next, 0, visibility), {std::to_string(from.recno)}, 0);
  }
  return read_one(sql_.move_sql(Move::Next, order, visibility), {from.key, std::to_string(from.recno)}, order);
}

std::optional<StoredRecord> Table::previous(int order, const Position& from, Visibility visibility) {
  if (order == 0) {
    return read_one(sql_.move_sql(Move::Previous, 0, visibility), {std::to_string(from.recno)}, 0);
  }
  return read_one(sql_.move_sql(Move::Previous, order, visibility), {from.key, std::to_string(from.recno)}, order);
}

// Picks between two statements: with a position it goes on from there, without one it starts at
// the end of the order. The parameters must match that choice: order 2 from key "ABC", record 7,
// count 20 sends "ABC", "7", "20"; with no position only "20" is sent.
std::vector<StoredRecord> Table::read_run(Move from_end, Move from_position, int order,
                                          const std::optional<Position>& from, Visibility visibility, int count) {
  std::vector<Param> params;
  if (from) {
    if (order > 0) {
      params.emplace_back(from->key);
    }
    params.emplace_back(std::to_string(from->recno));
  }
  params.emplace_back(std::to_string(count));
  return read_rows(sql_.move_sql(from ? from_position : from_end, order, visibility), params, order);
}

std::vector<StoredRecord> Table::read_rows(const std::string& sql, const std::vector<Param>& params, int order) {
  try {
    Result result = session_->execute(sql, params);
    std::vector<StoredRecord> records;
    records.reserve(static_cast<std::size_t>(result.rows()));
    for (int row = 0; row < result.rows(); ++row) {
      records.push_back(decode_record(table_, ResultRow(result, row), order > 0));
    }
    return records;
  } catch (const Failure& failure) {
    throw failure_error(Operation::Read, table_.name, failure);
  }
}

// Reads the rows around a position in one statement. The after side asks for one row more than the
// caller did: before 10 and after 20 send "10" and "21", while cut_window gets the unchanged
// counts.
WindowRead Table::window(int order, const Position& from, Visibility visibility, int before, int after) {
  std::vector<Param> params;
  if (order > 0) {
    params.emplace_back(from.key);
  }
  params.emplace_back(std::to_string(from.recno));
  params.emplace_back(std::to_string(before));
  params.emplace_back(std::to_string(after + 1));
  return cut_window(read_rows(sql_.move_sql(Move::Window, order, visibility), params, order), from, before, after);
}

std::vector<StoredRecord> Table::next_n(int order, const std::optional<Position>& from, Visibility visibility,
                                        int count) {
  return read_run(Move::Head, Move::Forward, order, from, visibility, count);
}

std::vector<StoredRecord> Table::previous_n(int order, const std::optional<Position>& from, Visibility visibility,
                                            int count) {
  return read_run(Move::Tail, Move::Backward, order, from, visibility, count);
}

void Table::scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) {
  // The rows decoded on the reading thread as the server sends them; a visitor that leaves
  // makes the reader leave the stream, which cancels the statement and drains it.
  struct Left {};
  pipelined_scan(
      [&](ScanSink& sink) {
        std::vector<StoredRecord> batch;
        try {
          // Left is not a Failure, so it passes the catch below untouched once the stream has
          // cancelled the statement.
          session_->stream(sql_.move_sql(Move::Scan, order, visibility), {}, [&](const Result& row) {
            batch.push_back(decode_record(table_, ResultRow(row), order > 0));
            if (batch.size() < static_cast<std::size_t>(kScanRun)) return;
            if (!sink.put(std::move(batch))) throw Left{};
            // The moved-from vector is set to empty explicitly, as a move alone does not promise
            // that.
            batch = {};
          });
        } catch (const Failure& failure) {
          throw failure_error(Operation::Read, table_.name, failure);
        }
        // Hands on the rows left over from the last full batch; if kScanRun were 100, 250 rows
        // would give two full batches and then 50. The answer is not needed, as no more rows
        // follow.
        sink.put(std::move(batch));
      },
      visit);
}

// Looks the value up by its key in the order. No row gives a SeekResult without a record.
SeekResult Table::seek(int order, std::string_view value, Visibility visibility) {
  const std::string& sql = sql_.move_sql(Move::Seek, order, visibility);
  try {
    Result result = session_->execute(sql, {seek_key(table_, order, value)});
    SeekResult seek;
    if (result.rows() == 0) {
      return seek;
    }
    seek.record = decode_record(table_, ResultRow(result), true);
    // The statement adds one column after the key, telling whether the found key begins with the
    // value sought.
    seek.prefix_match = result.flag(0, RecordRow::key_column(table_) + 1);
    return seek;
  } catch (const Failure& failure) {
    throw failure_error(Operation::Read, table_.name, failure);
  }
}

std::optional<StoredRecord> Table::fetch(std::int64_t recno, int order) {
  return read_one(sql_.fetch_sql(order), {std::to_string(recno)}, order);
}

// Gets the record and its neighbour in one round trip. Rows are told apart by number, not by
// place, so when the record itself is gone the row that came back still lands in next.
RecordAndNext Table::fetch_with_next(std::int64_t recno, int order, Visibility visibility) {
  RecordAndNext read;
  for (auto& record : read_rows(sql_.fetch_with_next_sql(order, visibility), {std::to_string(recno)}, order)) {
    (record.recno == recno ? read.record : read.next) = std::move(record);
  }
  return read;
}

// held_ may still list numbers from before a reconnect, so the set counts only while the locks are
// current.
bool Table::holds_lock(std::int64_t recno) const { return locks_current() && held_.contains(recno); }

bool Table::try_lock(std::int64_t recno) {
  // The server let the old session's locks go, so the numbers kept from it must not pass for held
  // ones.
  if (!locks_current()) {
    held_.clear();
  }
  if (held_.contains(recno)) {
    return true;  // advisory locks stack; one is enough
  }
  // The second half of the lock key is an int4: 2147483647 is the last number that can be locked,
  // and 2147483648 is refused without asking the server.
  if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  try {
    Result result = session_->execute(kTryLock, {lock_space_, std::to_string(recno)});
    // Ties held_ to the session that answered, so that a later reconnect makes it stale.
    lock_generation_ = session_->generation();
    if (!result.flag(0, 0)) {
      return false;
    }
    held_.insert(recno);
    return true;
  } catch (const Failure& failure) {
    throw failure_error(Operation::Lock, table_.name, failure);
  }
}

// pg_advisory_unlock_all drops every session-level advisory lock the session holds, not just one
// record's. After a reconnect there is nothing left to release, so only held_ is emptied; a
// session lost during the call counts as released too.
void Table::unlock_all() {
  if (!locks_current()) {
    held_.clear();
    return;
  }
  try {
    session_->execute(kUnlockAll, {});
    held_.clear();
  } catch (const Failure& failure) {
    if (failure.connection_lost()) {
      held_.clear();
      return;
    }
    throw failure_error(Operation::Lock, table_.name, failure);
  }
}

// Swaps whatever is held for a lock on one record and reads that record, in one round trip.
// Unlocking first also keeps a lock on the same record from stacking.
LockedRead Table::relock(std::int64_t recno, int order) {
  if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max()) {
    unlock_all();
    return {};
  }
  try {
    // Each statement of the pipeline sees what was committed before it ran: the read, what
    // the lock's last holder wrote.
    std::vector<Result> results = session_->execute_all({{&kUnlockAll, {}},
                                                         {&kTryLock, {lock_space_, std::to_string(recno)}},
                                                         {&sql_.fetch_sql(order), {std::to_string(recno)}}});
    held_.clear();
    lock_generation_ = session_->generation();
    // The read was sent without waiting for the lock's answer; when the lock was refused, its row
    // is ignored.
    if (!results[1].flag(0, 0)) {
      return {};
    }
    held_.insert(recno);
    // A lock can be had on a number without a record: the result is then locked with an empty
    // record.
    LockedRead read{true, std::nullopt};
    if (results[2].rows() > 0) {
      read.record = decode_record(table_, ResultRow(results[2]), order > 0);
    }
    return read;
  } catch (const Failure& failure) {
    throw failure_error(Operation::Lock, table_.name, failure);
  }
}

// Runs an update under a lock already held; without it, lock_required is thrown before anything is
// sent. The first three parameters are the record number, the expected revision and the origin,
// and the new values follow from the fourth on.
std::optional<std::int64_t> Table::update(const std::string& sql, std::int64_t recno, std::int64_t revision,
                                          std::vector<Param> values, std::string_view field) {
  if (!holds_lock(recno)) {
    throw store_errors::lock_required(table_.name);
  }
  try {
    std::vector<Param> params{std::to_string(recno), std::to_string(revision), origin_};
    for (auto& value : values) {
      params.push_back(std::move(value));
    }
    Result result = session_->execute(sql, params);
    if (result.rows() == 1) {
      return result.integer(0, 0);
    }
    // The update gave no row back, so a second read tells the two cases apart: a record that is
    // gone throws record_missing, one still there gives nullopt.
    Result still_there = session_->execute(sql_.fetch_sql(0), {std::to_string(recno)});
    if (still_there.rows() == 0) {
      throw store_errors::record_missing(table_.name, recno);
    }
    return std::nullopt;
  } catch (const Failure& failure) {
    static constexpr Right kUpdateRights[] = {{"UPDATE"}};
    throw failure_error(*session_, kUpdateRights, Operation::Write, table_.name, failure, field);
  }
}

// Appends to both lists and never clears them, so save can pass parameters already begun. Fields
// and values are added in step, because the update's text is built from the field list and must
// match the values.
void Table::stored_values(const std::vector<FieldWrite>& writes, std::vector<int>& fields,
                          std::vector<Param>& values) const {
  for (const auto& write : writes) {
    const FieldDef& def = table_.fields.at(static_cast<std::size_t>(write.field));
    if (!sql_.has_field(write.field)) {
      throw store_errors::unknown_field(table_.name, def.name);
    }
    std::string stored;
    value_to_store(def, write.value, stored);
    fields.push_back(write.field);
    values.emplace_back(std::move(stored));
  }
}

// A failed write can be pinned to a field only when exactly one was written; otherwise the name is
// empty.
std::string_view Table::named_field(const std::vector<int>& fields) const {
  return fields.size() == 1 ? std::string_view(table_.fields.at(static_cast<std::size_t>(fields[0])).name) : "";
}

std::optional<std::int64_t> Table::write_fields(std::int64_t recno, std::int64_t revision,
                                                const std::vector<FieldWrite>& writes) {
  std::vector<int> fields;
  std::vector<Param> values;
  stored_values(writes, fields, values);
  return update(sql_.update_fields_sql(fields), recno, revision, std::move(values), named_field(fields));
}

std::optional<std::int64_t> Table::set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) {
  return update(sql_.update_deleted_sql(), recno, revision, {deleted ? "true" : "false"}, "");
}

// Locks, writes, reads back, commits and unlocks in one pipeline, without needing a lock
// beforehand. The read runs inside the transaction after the update, so it shows the new values
// when the write was done and the stored ones when it was not.
Saved Table::save(std::int64_t recno, std::int64_t revision, const RecordChange& change, int order) {
  if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max()) {
    unlock_all();  // a number the lock key cannot hold is never locked
    return {false, false, fetch(recno, order), std::nullopt};
  }
  std::vector<int> fields;
  std::vector<Param> params{std::to_string(recno), std::to_string(revision), origin_};
  stored_values(change.fields, fields, params);
  // The deleted mark is sent only when no field is written. With one value "X" for record 7 at
  // revision 3 and next record 9 at revision 2, the parameters are "7", "3", origin, "X", lock
  // space, "9", "2".
  if (fields.empty()) {
    params.emplace_back(change.deleted ? "true" : "false");
  }
  params.emplace_back(lock_space_);
  std::optional<Visibility> next;
  if (change.next) {
    next = change.next->visibility;
    params.emplace_back(std::to_string(change.next->recno));
    params.emplace_back(std::to_string(change.next->revision));
  }
  // Keeps one text for each field list, order and visibility. Without a next record the order is
  // stored as -1, so all orders share one entry; the text must then not depend on the order.
  std::string& update = locked_updates_[{fields, next ? order : -1, next ? static_cast<int>(*next) : -1}];
  if (update.empty()) {
    update = sql_.locked_update_sql(fields, order, next);
  }
  const std::string number = std::to_string(recno);
  const std::string& read_back = next ? sql_.fetch_with_next_sql(order, *next) : sql_.fetch_sql(order);
  // The write commits before the lock goes, so the lock's next holder reads it.
  const std::vector<Session::Statement> statements{{&kBegin, {}},     {&kTryLock, {lock_space_, number}},
                                                   {&update, params}, {&read_back, {number}},
                                                   {&kCommit, {}},    {&kUnlockAll, {}}};
  try {
    // All six statements are sent without waiting for the lock's answer, so the update runs even
    // when the lock was refused; what it does then rests on its own text.
    std::vector<Result> results = session_->execute_all(statements);
    // The pipeline ended by unlocking everything, so locks held before the save are gone as well.
    held_.clear();
    lock_generation_ = session_->generation();
    Saved saved;
    saved.locked = results[1].flag(0, 0);
    saved.written = results[2].rows() == 1;
    for (int row = 0; row < results[3].rows(); ++row) {
      StoredRecord read = decode_record(table_, ResultRow(results[3], row), order > 0);
      (read.recno == recno ? saved.record : saved.next) = std::move(read);
    }
    return saved;
  } catch (const Failure& failure) {
    // The pipeline stopped at the failure: its transaction and its locks go now (a dropped
    // session has let them go with it).
    if (failure.connection_lost()) {
      held_.clear();
    } else {
      try {
        // A rollback does not release session-level advisory locks, hence the separate unlock.
        session_->execute_all({{&kRollback, {}}, {&kUnlockAll, {}}});
        held_.clear();
      } catch (const Failure&) {  // NOLINT(bugprone-empty-catch): the write's failure is the one to report
      }
    }
    static constexpr Right kUpdateRights[] = {{"UPDATE"}};
    throw failure_error(*session_, kUpdateRights, Operation::Write, table_.name, failure, named_field(fields));
  }
}

// Adds a record and returns it as stored, or nullopt when a unique key is already taken or the
// statement gives no row.
std::optional<StoredRecord> Table::append(const std::vector<FieldValue>& values, int order) {
  std::vector<Param> params;
  std::string stored;
  for (std::size_t field = 0; field < table_.fields.size(); ++field) {
    // The parameters are the fields the database has, then a key for each unique order, then the
    // origin. With three fields of which one is absent, and one unique order out of two, that
    // makes four.
    if (sql_.has_field(static_cast<int>(field))) {
      value_to_store(table_.fields[field], values.at(field), stored);
      params.emplace_back(stored);
    }
  }
  for (int key_order = 1; key_order <= static_cast<int>(table_.orders.size()); ++key_order) {
    if (table_.orders[static_cast<std::size_t>(key_order - 1)].unique) {
      params.emplace_back(order_key(table_, key_order, values));
    }
  }
  params.emplace_back(origin_);
  static constexpr Right kAppendRights[] = {{"SELECT"}, {"INSERT"}, {"UPDATE", true}};
  try {
    // Taken in a statement of its own, so the insert starts only once the lock is granted and sees
    // what the lock's earlier holder committed.
    session_->execute(Schema::lock_adds_sql(), {lock_space_});
  } catch (const Failure& failure) {
    throw failure_error(Operation::Lock, table_.name, failure);
  }
  std::optional<StoredRecord> added;
  try {
    Result result = session_->execute(sql_.append_sql(order), params);
    if (result.rows() == 1) {
      added = decode_record(table_, ResultRow(result), order > 0);
    }
  } catch (const Failure& failure) {
    // unique_violation: another program's row got there first.
    if (failure.sqlstate() != "23505") {
      // Released before the error is thrown, since the lock would otherwise stay with the session.
      release_adds();
      throw failure_error(*session_, kAppendRights, Operation::Write, table_.name, failure, "");
    }
  }
  release_adds();
  return added;
}

// Gives back the lock append took, using the same lock space.
void Table::release_adds() {
  try {
    session_->execute(Schema::unlock_adds_sql(), {lock_space_});
  } catch (const Failure& failure) {
    // A dropped session has let the lock go with it.
    if (!failure.connection_lost()) {
      throw failure_error(Operation::Lock, table_.name, failure);
    }
  }
}

}  // namespace catalogo::postgres
