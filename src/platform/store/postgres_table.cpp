/*
 * Serves one table to the store over a PostgreSQL session. A movement or a fetch runs one
 * statement and turns its first row into a record; writes pass through update(), which insists on
 * this handle's lock and on the revision the caller read. The constructor comes first in more than
 * name: it derives the lock key and rebuilds the SQL for the columns found in the table. held_
 * counts only while the session that granted its locks lives on. A PgFailure from a statement
 * leaves as a store error naming the table.
 */
#include "platform/store/postgres_table.h"

#include <limits>

#include "platform/store/field_codec.h"
#include "platform/store/postgres_errors.h"
#include "platform/store/store_errors.h"

namespace catalogo {

// The initialisers of sql_ and lock_generation_ read the members table_ and session_, so those two
// must stay declared ahead of them; by then the session parameter has been moved from.
PgTableStore::PgTableStore(const TableDef& table, std::shared_ptr<PgSession> session)
    : table_(table), sql_(table_), session_(std::move(session)), lock_generation_(session_->generation()) {
  try {
    // The oid is used twice: as text to list the columns, and as a signed number for the lock key,
    // where 3000000000 becomes -1294967296.
    PgResult oid = session_->execute(sql_.table_oid(), {sql_.quoted_name()});
    if (oid.rows() == 0 || PQgetisnull(oid.get(), 0, 0)) {
      throw store_errors::open_error(table_.name, store_errors::kTableMissing,
                                     "the database has no table " + sql_.quoted_name() + " (catalogo init makes it)");
    }
    // An oid is 32 bits unsigned; the lock key's halves are signed, as the server's oid::int4 gives them.
    lock_space_ = std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(oid.integer(0, 0))));
    PgResult names = session_->execute(PgTableSql::columns(), {std::string(oid.text(0, 0))});
    std::vector<std::string> columns;
    columns.reserve(static_cast<std::size_t>(names.rows()));
    for (int row = 0; row < names.rows(); ++row) {
      columns.emplace_back(names.text(row, 0));
    }
    // Replaces the SQL built from the definition alone. The probe must follow, so that what it
    // tries is the SQL the other methods will use.
    sql_ = PgTableSql(table_, fields_present(table_, columns));
    session_->run(sql_.probe());
  } catch (const PgFailure& failure) {
    throw pg_open_failure(failure, table_.name);
  }
}

// Reads row 0 only, so callers check rows() first.
StoredRecord PgTableStore::decode(const PgResult& result, int order) const {
  StoredRecord record;
  record.recno = result.integer(0, PgTableSql::kRecno);
  record.deleted = result.flag(0, PgTableSql::kDeleted);
  record.revision = result.integer(0, PgTableSql::kRevision);
  record.values.reserve(table_.fields.size());
  // The column advances once for each field of the definition, so a statement must yield a column
  // even for a field the table lacks, or later values would shift.
  int column = PgTableSql::kFirstField;
  for (const auto& field : table_.fields) {
    const auto text = result.text(0, column++);
    if (field.type == FieldType::Character) {
      record.values.emplace_back(text_from_store(text, field.width));
    } else {
      record.values.emplace_back(decimal_from_store(text, field.decimals));
    }
  }
  // Order 0 goes by record number and has no key column to read.
  if (order > 0) {
    record.key = std::string(result.text(0, sql_.key_column()));
  }
  return record;
}

// No row is an ordinary answer, such as moving past the last record, and gives nullopt; only a
// failed statement throws.
std::optional<StoredRecord> PgTableStore::read_one(const std::string& sql, const std::vector<PgParam>& params,
                                                   int order) {
  try {
    PgResult result = session_->execute(sql, params);
    if (result.rows() == 0) {
      return std::nullopt;
    }
    return decode(result, order);
  } catch (const PgFailure& failure) {
    throw pg_read_failure(failure, table_.name);
  }
}

std::int64_t PgTableStore::record_count() {
  try {
    PgResult result = session_->execute(sql_.record_count(), {});
    return result.rows() == 0 ? 0 : result.integer(0, 0);
  } catch (const PgFailure& failure) {
    throw pg_read_failure(failure, table_.name);
  }
}

std::optional<StoredRecord> PgTableStore::first(int order, Visibility visibility) {
  return read_one(sql_.move(PgMove::First, order, visibility), {}, order);
}

std::optional<StoredRecord> PgTableStore::last(int order, Visibility visibility) {
  return read_one(sql_.move(PgMove::Last, order, visibility), {}, order);
}

std::optional<StoredRecord> PgTableStore::next(int order, const Position& from, Visibility visibility) {
  if (order == 0) {
    return read_one(sql_.move(PgMove::Next, 0, visibility), {std::to_string(from.recno)}, 0);
  }
  // The position is the pair of key and recno: the key alone could not tell apart records that
  // share it.
  return read_one(sql_.move(PgMove::Next, order, visibility), {from.key, std::to_string(from.recno)}, order);
}

std::optional<StoredRecord> PgTableStore::previous(int order, const Position& from, Visibility visibility) {
  if (order == 0) {
    return read_one(sql_.move(PgMove::Previous, 0, visibility), {std::to_string(from.recno)}, 0);
  }
  return read_one(sql_.move(PgMove::Previous, order, visibility), {from.key, std::to_string(from.recno)}, order);
}

SeekResult PgTableStore::seek(int order, std::string_view value, Visibility visibility) {
  const std::string& sql = sql_.move(PgMove::Seek, order, visibility);
  try {
    PgResult result = session_->execute(sql, {seek_key(table_, order, value)});
    SeekResult seek;
    if (result.rows() == 0) {
      return seek;
    }
    seek.record = decode(result, order);
    // The match flag is the column right after the key. With no row at all, the result went back
    // above with no record set.
    seek.prefix_match = result.flag(0, sql_.key_column() + 1);
    return seek;
  } catch (const PgFailure& failure) {
    throw pg_read_failure(failure, table_.name);
  }
}

std::optional<StoredRecord> PgTableStore::fetch(std::int64_t recno, int order) {
  return read_one(sql_.fetch(order), {std::to_string(recno)}, order);
}

bool PgTableStore::holds_lock(std::int64_t recno) const { return locks_current() && held_.contains(recno); }

bool PgTableStore::try_lock(std::int64_t recno) {
  // Locks of a dropped session are gone on the server, so their numbers must not satisfy the test
  // below.
  if (!locks_current()) {
    held_.clear();
  }
  if (held_.contains(recno)) {
    return true;  // advisory locks stack; one is enough
  }
  // The key's second half is an int4: 2147483647 can be locked, 2147483648 cannot. The caller gets
  // the same false as for a lock held elsewhere.
  if (recno < 1 || recno > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  try {
    // The try form returns at once instead of waiting for another session to let go.
    PgResult result =
        session_->execute("SELECT pg_try_advisory_lock($1::int4, $2::int4)", {lock_space_, std::to_string(recno)});
    lock_generation_ = session_->generation();
    if (!result.flag(0, 0)) {
      return false;
    }
    held_.insert(recno);
    return true;
  } catch (const PgFailure& failure) {
    throw pg_read_failure(failure, table_.name);
  }
}

void PgTableStore::unlock_all() {
  if (!locks_current()) {
    held_.clear();
    return;
  }
  try {
    // Frees every advisory lock of the session, not just those in held_, so handles sharing a
    // session would lose each other's locks.
    session_->execute("SELECT pg_advisory_unlock_all()", {});
    held_.clear();
  } catch (const PgFailure& failure) {
    // A lost connection has released the locks already, so this counts as success. After another
    // failure held_ stays as it was, since the locks may still stand.
    if (failure.connection_lost()) {
      held_.clear();
      return;
    }
    throw pg_read_failure(failure, table_.name);
  }
}

// The SQL must take value, recno and revision in that order and return one integer for the row it
// changed.
std::int64_t PgTableStore::update(const std::string& sql, std::int64_t recno, std::int64_t revision, std::string value,
                                  std::string_view field) {
  if (!holds_lock(recno)) {
    throw store_errors::lock_required(table_.name);
  }
  try {
    PgResult result = session_->execute(sql, {std::move(value), std::to_string(recno), std::to_string(revision)});
    if (result.rows() == 1) {
      return result.integer(0, 0);
    }
    // No row changed means the record is gone or its revision has moved on, and this second read
    // tells which. A record read at revision 5 and now at 6 is still found, so the caller gets the
    // lock error, as its copy is stale.
    PgResult still_there = session_->execute(sql_.fetch(0), {std::to_string(recno)});
    if (still_there.rows() == 0) {
      throw store_errors::write_error(table_.name, store_errors::kRecordMissing,
                                      "record " + std::to_string(recno) + " is no longer in the table");
    }
    throw store_errors::lock_required(table_.name);
  } catch (const PgFailure& failure) {
    throw pg_write_failure(failure, table_.name, field);
  }
}

std::int64_t PgTableStore::write_field(std::int64_t recno, std::int64_t revision, int field, const FieldValue& value) {
  if (!sql_.has_field(field)) {
    throw store_errors::unknown_field(table_.name, table_.fields.at(static_cast<std::size_t>(field)).name);
  }
  // Fitting comes before the store form, and std::get relies on it having left the alternative
  // that suits the field's type.
  const FieldValue fitted = fit_to_field(table_, field, value);
  const FieldDef& def = table_.fields.at(static_cast<std::size_t>(field));
  std::string stored = def.type == FieldType::Character ? text_to_store(std::get<std::string>(fitted), def.width)
                                                        : decimal_to_store(std::get<Decimal>(fitted), def.decimals);
  return update(sql_.write(field), recno, revision, std::move(stored), def.name);
}

// The mark passes the same lock and revision checks as a field; the empty name is there because no
// field is being written.
std::int64_t PgTableStore::set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) {
  return update(sql_.set_deleted(), recno, revision, deleted ? "true" : "false", "");
}

}  // namespace catalogo
