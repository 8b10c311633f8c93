#include "platform/store/postgres/errors.h"

#include <initializer_list>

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
  return Fault::Other;
}

RuntimeError failure_error(store_errors::Operation operation, std::string_view table, const Failure& failure,
                           std::string_view field) {
  return store_errors::fault_error(fault_of(failure), operation, table, field, failure.what());
}

}  // namespace catalogo::postgres
