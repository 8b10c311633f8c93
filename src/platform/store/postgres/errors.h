// The server store's failures as the program's run-time errors: each SQLSTATE sorted into
// the store's faults (store_errors.h), which both backends report alike; a dropped session
// is a lost connection whatever the statement.
#pragma once

#include <span>
#include <string_view>

#include "platform/errors/runtime_error.h"
#include "platform/store/postgres/session.h"
#include "platform/store/store_errors.h"

namespace catalogo::postgres {

// The store's fault a server failure stands for.
store_errors::Fault fault_of(const Failure& failure);

// The run-time error for a failure met by `operation` on `table` (writing `field`).
RuntimeError failure_error(store_errors::Operation operation, std::string_view table, const Failure& failure,
                           std::string_view field = "");

// A privilege a statement of the store needs on the table, or on its record-number sequence.
struct Right {
  const char* privilege;  // "INSERT"
  bool on_sequence = false;
};

// As failure_error; when the server refused the statement for want of a right, the detail
// names the role and those of `needed` that it lacks ("the role ana lacks INSERT on catcue"),
// asked of `session`. REQUIRES: no failed transaction is open on the session.
RuntimeError failure_error(Session& session, std::span<const Right> needed, store_errors::Operation operation,
                           std::string_view table, const Failure& failure, std::string_view field = "");

}  // namespace catalogo::postgres
