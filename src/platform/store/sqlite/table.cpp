/*
 * Serves one table by running prepared statements and decoding their rows into records. The
 * constructor has a fixed order: the locks, the check that the table exists, the schema narrowed
 * to the columns found, and then the statements, whose text depends on that schema. Single moves
 * go through move() and runs through run(); both query the visible and the marked rows separately
 * and put the answers in order here. Changes to a record go through update(), which wants the
 * record's lock held and the revision the caller read. An empty optional from a write means it
 * lost to other data, while failures are thrown.
 */
#include "platform/store/sqlite/table.h"

#include <system_error>

#include "platform/store/field_codec.h"
#include "platform/store/scan_pipe.h"
#include "platform/store/sqlite/lock_file_record.h"
#include "platform/store/store_errors.h"

namespace catalogo::sqlite {
namespace {

using store_errors::Fault;
using store_errors::Operation;

// Sorts by key, then by record number, so that records with equal keys still have one definite
// order: ("A", 9) comes before ("B", 2), and ("B", 2) before ("B", 5). The merges below rely on it
// agreeing with the order in which the statements give their rows.
bool before(const StoredRecord& a, const StoredRecord& b) { return a.key != b.key ? a.key < b.key : a.recno < b.recno; }

// A row of a read statement (record-number order gives '' as its key).
class UseRow final : public RecordRow {
 public:
  // Keeps a reference to the use, so a row must not outlive it; the callers build one as a
  // temporary for a single decode_record call.
  explicit UseRow(const Statement::Use& use) : use_(use) {}
  std::int64_t integer(int column) const override { return use_.integer(column); }
  bool flag(int column) const override { return use_.integer(column) != 0; }
  std::string_view text(int column) const override { return use_.text(column); }

 private:
  const Statement::Use& use_;
};

// Whether the database has the table. Its read ends here: a statement still stepping would
// keep a read transaction open, and a session holding one cannot wait for another's write
// (SQLite refuses it at once), as the lock-file record's write transaction must.
bool table_exists(Database& database, const Schema& schema) {
  Statement exists(database, schema.table_exists_sql());
  auto use = exists.use();
  use.bind(1, schema.table_name());
  return use.step() && use.integer(0) != 0;
}

}  // namespace

// Each name is copied into its own string before the next step, since a column's text in SQLite
// lasts only until the statement moves on.
std::vector<std::string> column_names(Database& database, const Schema& schema) {
  std::vector<std::string> columns;
  Statement names(database, schema.columns_sql());
  auto rows = names.use();
  rows.bind(1, schema.table_name());
  while (rows.step()) columns.emplace_back(rows.text(0));
  return columns;
}

// schema_ is built from the member table_, which is declared before it and so is ready by then.
// This first schema takes every field as present; that is enough for the table's name and the
// queries on its existence and columns.
Table::Table(std::shared_ptr<Database> database, const TableDef& table, const std::string& origin)
    : database_(std::move(database)), table_(table), schema_(table_) {
  const std::string lock_path = lock_file_path(database_->path(), schema_.table_name());
  try {
    // A read-only database takes no locks: nothing is written to it (its folder may be
    // read-only too).
    if (!database_->read_only()) locks_ = std::make_unique<RecordLocks>(lock_path, database_identity(*database_));
  } catch (const LockFileError& failure) {
    throw store_errors::open_error(table_.name, store_errors::kLockFileUnavailable, failure.message(),
                                   failure.code().value());
  }
  try {
    // Checked before the columns are read, because a missing table would merely give an empty list
    // of columns there instead of an error.
    if (!table_exists(*database_, schema_)) {
      throw store_errors::open_error(table_.name, store_errors::kTableMissing,
                                     msg("the database {1} has no table {2} (catalogo init makes it)",
                                         {shown_database_setting(database_->path()), schema_.table_name()}));
    }
    if (locks_) adopt_lock_file(*database_, schema_.table_name(), *locks_);
    // Must come before any statement below is prepared: SQLite refuses to prepare a statement that
    // names a column the table lacks, so an absent optional field would otherwise stop the table
    // from opening.
    schema_ = Schema(table_, fields_present(table_, column_names(*database_, schema_)));
    // An empty text gives a null pointer instead of a statement. The record-number order has no
    // seek text, so its seek entry stays null.
    auto prepare = [this](const std::string& sql) {
      return sql.empty() ? nullptr : std::make_unique<Statement>(*database_, sql);
    };
    // Runs from 0 up to and including the number of orders, so that the vectors can be indexed by
    // order number. With two orders there are three entries: 0 for record numbers, then 1 and 2.
    for (int order = 0; order <= static_cast<int>(table_.orders.size()); ++order) {
      for (Part part : {Part::Live, Part::Marked}) {
        const MoveSql& sql = schema_.move_sql(order, part);
        (part == Part::Live ? live_ : marked_)
            .push_back(Moves{prepare(sql.first), prepare(sql.last), prepare(sql.next), prepare(sql.previous),
                             prepare(sql.seek), nullptr, nullptr, nullptr, nullptr, nullptr});
      }
      fetch_.push_back(prepare(schema_.fetch_sql(order)));
    }
    count_ = prepare(schema_.count_sql());
    revision_ = prepare(schema_.revision_sql());
    update_deleted_ = prepare(schema_.update_deleted_sql());
    writer_ = std::make_unique<WriterMark>(*database_, table_, origin);
  } catch (const Failure& failure) {
    throw failure_error(Operation::Open, table_.name, failure);
  } catch (const LockFileError& failure) {
    throw store_errors::open_error(table_.name, store_errors::kLockFileUnavailable, failure.message(),
                                   failure.code().value());
  }
}

// Turns a Failure from the body into a read error naming the table; other exceptions pass through
// unchanged. The write methods call read_one directly, outside this wrapper, so that a failure in
// their own lookups is reported as a write error.
template <class F>
auto Table::reading(F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const Failure& failure) {
    throw failure_error(Operation::Read, table_.name, failure);
  }
}

std::optional<StoredRecord> Table::read_one(Statement& statement, const std::string& key, std::int64_t recno) {
  auto use = statement.use();
  // The count is the highest parameter number in the text, not how many are used. A statement with
  // none gets no binding, and one that uses just ?2 counts as 2, so binding ?1 as well is allowed.
  if (sqlite3_bind_parameter_count(statement.raw()) >= 1) use.bind(1, key);
  if (sqlite3_bind_parameter_count(statement.raw()) >= 2) use.bind(2, recno);
  if (!use.step()) return std::nullopt;
  return decode_record(table_, UseRow(use), /*with_key=*/true);
}

// Passing `forward` wrongly would not fail but would pick the farther record when both parts
// answer, so it has to match the direction of `pick`: true for first, next and seek, false for
// last and previous.
std::optional<StoredRecord> Table::move(int order, Visibility visibility, Pick pick, bool forward,
                                        const std::string& key, std::int64_t recno) {
  return reading([&]() -> std::optional<StoredRecord> {
    auto live = read_one(*(live_.at(static_cast<std::size_t>(order)).*pick), key, recno);
    if (visibility == Visibility::VisibleOnly) return live;
    auto marked = read_one(*(marked_.at(static_cast<std::size_t>(order)).*pick), key, recno);
    if (!live) return marked;
    if (!marked) return live;
    // Going forward the smaller wins, going backward the larger. With a live "B" and a marked "A",
    // before() is false: forward gives the marked "A", backward the live "B".
    return before(*live, *marked) == forward ? live : marked;
  });
}

std::vector<StoredRecord> Table::run(int order, Visibility visibility, bool forward,
                                     const std::optional<Position>& from, int count) {
  // The slot chosen here and the SQL text chosen next must follow the same conditions, since an
  // empty slot is filled from that text and then reused for later calls.
  const Pick pick = from ? (forward ? &Moves::forward : &Moves::backward) : (forward ? &Moves::head : &Moves::tail);
  const std::string MoveSql::*sql =
      from ? (forward ? &MoveSql::forward : &MoveSql::backward) : (forward ? &MoveSql::head : &MoveSql::tail);
  return reading([&] {
    auto part = [&](Part which) {
      auto& statement = (which == Part::Live ? live_ : marked_).at(static_cast<std::size_t>(order)).*pick;
      // Prepared inside reading(), so a failure to prepare is also reported as a read error. The
      // slot stays empty in that case and the next call tries again.
      if (!statement) statement = std::make_unique<Statement>(*database_, schema_.move_sql(order, which).*sql);
      std::vector<StoredRecord> records;
      auto use = statement->use();
      use.bind(1, from ? from->key : std::string()).bind(2, from ? from->recno : 0).bind(3, std::int64_t{count});
      while (use.step()) records.push_back(decode_record(table_, UseRow(use), /*with_key=*/true));
      return records;
    };
    std::vector<StoredRecord> live = part(Part::Live);
    if (visibility == Visibility::VisibleOnly) return live;
    std::vector<StoredRecord> marked = part(Part::Marked);
    std::vector<StoredRecord> merged;
    auto a = live.begin();
    auto b = marked.begin();
    // Each part was asked for `count` records, so the nearest `count` of both together are certain
    // to be among them. Forward with a count of 3 in record-number order, live 1, 4, 6 and marked
    // 2, 3, 9 give 1, 2, 3.
    while (static_cast<int>(merged.size()) < count && (a != live.end() || b != marked.end())) {
      // The loop condition leaves at least one side with records, so when the marked side is used
      // up the live one can be read. When the live side is used up this is false and the marked
      // one is taken.
      const bool take_live = b == marked.end() || (a != live.end() && before(*a, *b) == forward);
      merged.push_back(std::move(take_live ? *a++ : *b++));
    }
    return merged;
  });
}

std::vector<StoredRecord> Table::next_n(int order, const std::optional<Position>& from, Visibility visibility,
                                        int count) {
  return run(order, visibility, true, from, count);
}

std::vector<StoredRecord> Table::previous_n(int order, const std::optional<Position>& from, Visibility visibility,
                                            int count) {
  return run(order, visibility, false, from, count);
}

void Table::scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) {
  const std::string sql = schema_.scan_sql(order, visibility == Visibility::All);
  // No single statement covers an order together with its marked records, so the base class does
  // that scan.
  if (sql.empty()) {
    TableStore::scan(order, visibility, visit);
    return;
  }
  pipelined_scan(
      [&](ScanSink& sink) {
        // Wraps just the stepping and decoding. Whatever `visit` throws is not caught here and so
        // is not taken for a read failure.
        reading([&] {
          Statement statement(*database_, sql);
          auto use = statement.use();
          std::vector<StoredRecord> batch;
          for (;;) {
            batch.reserve(kScanRun);
            // The size is tested before the step: the other way round, a full batch would step
            // onto one more row and lose it.
            while (batch.size() < static_cast<std::size_t>(kScanRun) && use.step()) {
              batch.push_back(decode_record(table_, UseRow(use), /*with_key=*/order > 0));
            }
            // Worked out before the batch is moved away, when its size can still be relied on. A
            // short batch marks the end; if the rows fill the last batch exactly, one more round
            // puts an empty batch and stops. A false from put() ends the scan early.
            const bool last = batch.size() < static_cast<std::size_t>(kScanRun);
            if (!sink.put(std::move(batch)) || last) return;
            batch = {};
          }
        });
      },
      visit);
}

// The parameter `before` hides the comparison function of the same name in this method. The rows
// of both parts are simply appended one after the other, so `records` is not in order until
// cut_window has dealt with it.
WindowRead Table::window(int order, const Position& from, Visibility visibility, int before, int after) {
  return reading([&] {
    std::vector<StoredRecord> records;
    auto part = [&](Part which) {
      auto& statement = (which == Part::Live ? live_ : marked_).at(static_cast<std::size_t>(order)).window;
      if (!statement) statement = std::make_unique<Statement>(*database_, schema_.move_sql(order, which).window);
      auto use = statement->use();
      // ?4 counts the records at or after the position, that position's own record included, hence
      // the one added. For 5 before and 10 after, each part is asked for 5 and 11, and both parts
      // together may give up to 32 records for cut_window to reduce.
      use.bind(1, from.key).bind(2, from.recno).bind(3, std::int64_t{before}).bind(4, std::int64_t{after} + 1);
      while (use.step()) records.push_back(decode_record(table_, UseRow(use), /*with_key=*/true));
    };
    part(Part::Live);
    if (visibility == Visibility::All) part(Part::Marked);
    return cut_window(std::move(records), from, before, after);
  });
}

// A counter without a row reads as 0 and is not an error.
std::int64_t Table::record_count() {
  return reading([&] {
    auto use = count_->use();
    return use.step() ? use.integer(0) : std::int64_t{0};
  });
}

std::optional<StoredRecord> Table::first(int order, Visibility visibility) {
  return move(order, visibility, &Moves::first, true, "", 0);
}

std::optional<StoredRecord> Table::last(int order, Visibility visibility) {
  return move(order, visibility, &Moves::last, false, "", 0);
}

std::optional<StoredRecord> Table::next(int order, const Position& from, Visibility visibility) {
  return move(order, visibility, &Moves::next, true, from.key, from.recno);
}

std::optional<StoredRecord> Table::previous(int order, const Position& from, Visibility visibility) {
  return move(order, visibility, &Moves::previous, false, from.key, from.recno);
}

// The record found is returned even when its key does not begin with the sought one; prefix_match
// tells the two cases apart. For a key of "AB", a record at "ABC" gives true and one at "AD"
// false. An empty key matches whatever record is found.
SeekResult Table::seek(int order, std::string_view value, Visibility visibility) {
  const std::string key = seek_key(table_, order, value);
  SeekResult result;
  result.record = move(order, visibility, &Moves::seek, true, key, 0);
  result.prefix_match = result.record && result.record->key.starts_with(key);
  return result;
}

std::optional<StoredRecord> Table::fetch(std::int64_t recno, int order) {
  return reading([&] { return read_one(*fetch_.at(static_cast<std::size_t>(order)), "", recno); });
}

// False means that the lock was not obtained, which the caller can expect and handle; a read-only
// database or a failing lock file throws instead.
bool Table::try_lock(std::int64_t recno) {
  if (!locks_) throw store_errors::write_not_allowed(table_.name, msg("the database file is read-only to this user"));
  try {
    return locks_->try_lock(recno);
  } catch (const LockFileError& failure) {
    throw store_errors::fault_error(Fault::Other, Operation::Lock, table_.name, "", failure.message(),
                                    failure.code().value());
  }
}

void Table::unlock_all() {
  if (!locks_) return;
  try {
    locks_->unlock_all();
  } catch (const LockFileError& failure) {
    throw store_errors::fault_error(Fault::Other, Operation::Lock, table_.name, "", failure.message(),
                                    failure.code().value());
  }
}

// Earlier locks are dropped first and are not taken again if the new one is refused, so the caller
// may end up with none. The record is read after its lock is held, so that the caller starts from
// its present contents. A lock gained on a record that no longer exists gives true with no record.
LockedRead Table::relock(std::int64_t recno, int order) {
  unlock_all();
  if (!try_lock(recno)) return {};
  return {true, fetch(recno, order)};
}

std::optional<std::int64_t> Table::update(Statement& statement, std::string_view field, std::int64_t recno,
                                          std::int64_t revision,
                                          const std::function<void(Statement::Use&)>& bind_values) {
  if (!locks_) throw store_errors::write_not_allowed(table_.name, msg("the database file is read-only to this user"));
  // The lock and the revision guard different things: the lock has to be held before any
  // transaction starts, and the revision in the statement's WHERE catches a row changed by a
  // writer that did not use the locks.
  if (!locks_->holds(recno)) throw store_errors::lock_required(table_.name);
  try {
    WriteTransaction transaction(*database_);
    writer_->mark();
    {
      // The use is confined to this block so that the statement has ended before the outcome is
      // examined and the transaction committed.
      auto use = statement.use();
      use.bind(1, recno).bind(2, revision);
      bind_values(use);
      use.step();
    }
    // No row changed means that the revision moved on or that the record is gone, and this second
    // query tells which. If the caller read revision 7 and the row is now at 8, the row is found
    // and the result is empty; if there is no row, an error is thrown. Both ways out skip the
    // commit.
    if (database_->changes() == 0) {
      auto use = revision_->use();
      use.bind(1, recno);
      if (use.step()) return std::nullopt;
      throw store_errors::record_missing(table_.name, recno);
    }
    writer_->unmark();
    transaction.commit();
  } catch (const Failure& failure) {
    throw failure_error(Operation::Write, table_.name, failure, field);
  }
  // The statement itself sets the revision to ?2 + 1, so the new value is known without reading it
  // back: a write at 7 returns 8, which the caller can pass with its next write.
  return revision + 1;
}

// Every value is checked and converted before the transaction starts, so an unknown field refuses
// the whole set and leaves the row as it was.
std::optional<std::int64_t> Table::write_fields(std::int64_t recno, std::int64_t revision,
                                                const std::vector<FieldWrite>& writes) {
  std::vector<int> fields;
  std::vector<std::string> stored(writes.size());
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const FieldDef& def = table_.fields.at(static_cast<std::size_t>(writes[i].field));
    if (!schema_.has_field(writes[i].field)) throw store_errors::unknown_field(table_.name, def.name);
    value_to_store(def, writes[i].value, stored[i]);
    fields.push_back(writes[i].field);
  }
  // The cache key is the list of fields in the order given, because the parameters follow that
  // order: {2, 5} and {5, 2} are two statements. If preparing fails, the entry stays null and is
  // tried again next time.
  auto& statement = update_fields_[fields];
  if (!statement) {
    try {
      statement = std::make_unique<Statement>(*database_, schema_.update_fields_sql(fields));
    } catch (const Failure& failure) {
      throw failure_error(Operation::Write, table_.name, failure);
    }
  }
  // A refusal names the field when there is one to name.
  const std::string_view field =
      writes.size() == 1 ? std::string_view(table_.fields.at(static_cast<std::size_t>(fields[0])).name) : "";
  return update(*statement, field, recno, revision, [&](Statement::Use& use) {
    // ?1 and ?2 are taken by the record number and the revision, so the first value goes to ?3,
    // the second to ?4.
    for (std::size_t i = 0; i < stored.size(); ++i) use.bind(static_cast<int>(i) + 3, stored[i]);
  });
}

std::optional<std::int64_t> Table::set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) {
  return update(*update_deleted_, "", recno, revision,
                [&](Statement::Use& use) { use.bind(3, std::int64_t{deleted ? 1 : 0}); });
}

// An empty result means that a unique key is already taken, found either by the search below or by
// the index when the row is inserted.
std::optional<StoredRecord> Table::append(const std::vector<FieldValue>& values, int order) {
  if (!locks_) throw store_errors::write_not_allowed(table_.name, msg("the database file is read-only to this user"));
  try {
    if (!append_) append_ = std::make_unique<Statement>(*database_, schema_.append_sql());
    WriteTransaction transaction(*database_);
    writer_->mark();
    const int orders = static_cast<int>(table_.orders.size());
    std::vector<std::string> keys;
    for (int key_order = 1; key_order <= orders; ++key_order) {
      // A key is made for every order, unique or not, since the insert stores them all. Orders are
      // numbered from 1 but kept from index 0, so order 1 is orders[0].
      keys.push_back(order_key(table_, key_order, values));
      if (!table_.orders[static_cast<std::size_t>(key_order - 1)].unique) continue;
      // Searches the visible records alone, so a marked record with the same key does not stand in
      // the way. The seek may land on a later key, which is why the keys are compared in full:
      // finding "AB1" while looking for "AB" is no clash.
      auto holder = read_one(*live_.at(static_cast<std::size_t>(key_order)).seek, keys.back(), 0);
      if (holder && holder->key == keys.back()) return std::nullopt;
    }
    std::int64_t recno = 0;
    {
      auto use = append_->use();
      int parameter = 1;
      std::string stored;
      for (std::size_t field = 0; field < table_.fields.size(); ++field) {
        // Fields the table lacks take no parameter number, while `values` is still indexed by
        // field. With three fields, the second absent, and two orders, ?1 and ?2 are the first and
        // third fields and ?3 and ?4 the keys.
        if (!schema_.has_field(static_cast<int>(field))) continue;
        value_to_store(table_.fields[field], values.at(field), stored);
        use.bind(parameter++, stored);
      }
      for (const auto& key : keys) use.bind(parameter++, key);
      use.step();
      // Read while the statement still stands on the row it gave back, before the use ends.
      recno = use.integer(0);
    }
    // Read back before the commit, while this transaction still keeps other writers out, so the
    // caller gets the record as this insert stored it, with its key in the order asked for.
    auto record = read_one(*fetch_.at(static_cast<std::size_t>(order)), "", recno);
    writer_->unmark();
    transaction.commit();
    return record;
  } catch (const Failure& failure) {
    // Another program's row got there first: the unique index refused this one.
    if (failure.code() == SQLITE_CONSTRAINT_UNIQUE) return std::nullopt;
    throw failure_error(Operation::Write, table_.name, failure);
  }
}

void Table::flush() {
  try {
    // Commits are on disk already (synchronous=FULL); this also moves them from the log
    // into the database file, as far as no reader holds them.
    database_->execute("PRAGMA wal_checkpoint(PASSIVE)");
  } catch (const Failure& failure) {
    // A busy database only postpones the checkpoint, so it is no error here. The primary code is
    // compared so that SQLite's extended forms of busy count as well.
    if (failure.primary() != SQLITE_BUSY) throw failure_error(Operation::Write, table_.name, failure);
  }
}

}  // namespace catalogo::sqlite
