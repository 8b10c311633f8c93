#include "platform/store/postgres/errors.h"

#include <string>

#include "platform/store/store_errors.h"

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

RuntimeError pg_write_failure(const Failure& failure, std::string_view table, std::string_view field) {
  if (failure.connection_lost()) {
    return store_errors::connection_lost(table, failure.what());
  }
  // insufficient_privilege, read_only_sql_transaction (a standby or a read-only default)
  if (is(failure, {"42501", "25006"})) {
    return store_errors::write_not_allowed(table);
  }
  // string_data_right_truncation, numeric_value_out_of_range, check_violation, not_null_violation
  if (is(failure, {"22001", "22003", "23514", "23502"})) {
    return store_errors::data_width_error(table, field);
  }
  // invalid_text_representation: a number the column cannot read
  if (is(failure, {"22P02"})) {
    return store_errors::data_type_error(table, field);
  }
  // serialization_failure, deadlock_detected, lock_not_available: another writer was in the way
  if (is(failure, {"40001", "40P01", "55P03"})) {
    return store_errors::busy_write_error(table, failure.what());
  }
  return store_errors::write_error(table, store_errors::kWriteFailed, failure.what());
}

RuntimeError pg_read_failure(const Failure& failure, std::string_view table) {
  if (failure.connection_lost()) {
    return store_errors::connection_lost(table, failure.what());
  }
  return store_errors::read_error(table, store_errors::kReadFailed, failure.what());
}

RuntimeError pg_open_failure(const Failure& failure, std::string_view table) {
  if (failure.connection_lost()) {
    return store_errors::connection_lost(table, failure.what());
  }
  // undefined_table
  if (is(failure, {"42P01"})) {
    return store_errors::open_error(table, store_errors::kTableMissing, failure.what());
  }
  // undefined_column, undefined_function
  if (is(failure, {"42703", "42883"})) {
    return store_errors::open_error(table, store_errors::kBadSchema, failure.what());
  }
  if (is(failure, {"42501"})) {
    return store_errors::open_error(table, store_errors::kAccessDenied, failure.what());
  }
  return store_errors::open_error(table, store_errors::kReadFailed, failure.what());
}

}  // namespace catalogo::postgres
