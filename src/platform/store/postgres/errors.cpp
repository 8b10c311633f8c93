/*
 * Turns a failed statement into the program's run-time error. fault_of() sorts the SQLSTATE into a
 * fault, and the plain failure_error() joins that with the operation, table, field and server
 * message. The overload that takes a Session handles a refusal for want of a privilege: it asks
 * the server which of the needed rights the role holds and names the lacking ones, and passes
 * other failures to the plain one.
 */
#include "platform/store/postgres/errors.h"

#include <initializer_list>
#include <string>

#include "platform/store/table_def.h"

namespace catalogo::postgres {
namespace {

bool is(const Failure& failure, std::initializer_list<std::string_view> states) {
  for (auto state : states) {
    if (failure.sqlstate() == state) {
      return true;
    }
  }
  return false;
}

}  // namespace

store_errors::Fault fault_of(const Failure& failure) {
  using store_errors::Fault;
  // Comes first, so that a lost session wins over whatever SQLSTATE the failure carries.
  if (failure.connection_lost()) {
    return Fault::ConnectionLost;
  }
  // serialization_failure, deadlock_detected, lock_not_available: another writer was in the way
  if (is(failure, {"40001", "40P01", "55P03"})) {
    return Fault::Busy;
  }
  // insufficient_privilege, read_only_sql_transaction (a standby or a read-only default)
  if (is(failure, {"42501", "25006"})) {
    return Fault::Refused;
  }
  // string_data_right_truncation, numeric_value_out_of_range, check_violation, not_null_violation
  if (is(failure, {"22001", "22003", "23514", "23502"})) {
    return Fault::ValueTooWide;
  }
  // invalid_text_representation: a number the column cannot read
  if (is(failure, {"22P02"})) {
    return Fault::ValueOfWrongType;
  }
  // undefined_table
  if (is(failure, {"42P01"})) {
    return Fault::TableMissing;
  }
  // undefined_column, undefined_function
  if (is(failure, {"42703", "42883"})) {
    return Fault::SchemaMismatch;
  }
  // SQLSTATEs outside the lists end here, a unique violation (23505) for one; the server's message
  // then tells what happened.
  return Fault::Other;
}

RuntimeError failure_error(store_errors::Operation operation, std::string_view table, const Failure& failure,
                           std::string_view field) {
  return store_errors::fault_error(fault_of(failure), operation, table, field, failure.message());
}

RuntimeError failure_error(Session& session, std::span<const Right> needed, store_errors::Operation operation,
                           std::string_view table, const Failure& failure, std::string_view field) {
  // insufficient_privilege; a read-only server refuses with its own words
  if (failure.sqlstate() != "42501") return failure_error(operation, table, failure, field);
  const std::string relation = sql_name(table);
  // Column 0 is the role and column i + 1 answers needed[i], so with two rights the answers are in
  // columns 1 and 2. The table name is bound as $1, but each privilege goes into the statement's
  // text and must be a plain privilege word.
  std::string sql = "SELECT current_user";
  for (const Right& right : needed) {
    sql += right.on_sequence ? ", has_sequence_privilege(pg_get_serial_sequence($1, 'recno'), '"
                             : ", has_table_privilege($1, '";
    sql += std::string(right.privilege) + "')";
  }
  // Stays the detail when the query below fails or finds no right lacking, as when the refusal
  // concerned another object.
  Message detail = failure.message();
  try {
    const Result held = session.execute(sql, {relation});
    Message lacking;
    for (std::size_t i = 0; i < needed.size(); ++i) {
      if (held.flag(0, static_cast<int>(i) + 1)) continue;
      if (!lacking.empty()) lacking = lacking + Message(", ");
      lacking = lacking + msg("{1} on {2}", {std::string(needed[i].privilege),
                                             relation + (needed[i].on_sequence ? "_recno_seq" : "")});
    }
    if (!lacking.empty()) detail = msg("the role {1} lacks {2}", {std::string(held.text(0, 0)), lacking});
  } catch (const Failure&) {
    // The server's own words stand.
  }
  return store_errors::fault_error(store_errors::Fault::Refused, operation, table, field, std::move(detail));
}

}  // namespace catalogo::postgres
