// The server store's failures as the program's run-time errors: a dropped session becomes the
// retryable "Connection lost", a refusal by the server the error its SQLSTATE stands for
// (rights, widths, a missing table or column), in the store's shared numbers (store_errors.h).
#pragma once

#include <string_view>

#include "platform/errors/runtime_error.h"
#include "platform/store/postgres/session.h"

namespace catalogo::postgres {

// A write to `field` ("" for the deletion mark) of `table`: "Write not allowed" for missing
// rights or a read-only server, "Data width error" for a value the column or a check refuses,
// a retryable "Write error" for a deadlock or serialization failure, "Write error" otherwise.
RuntimeError pg_write_failure(const Failure& failure, std::string_view table, std::string_view field);

// A read or movement: "Read error".
RuntimeError pg_read_failure(const Failure& failure, std::string_view table);

// Opening `table`: "Open error", with the table missing, lacking a column, or not readable by
// this user told apart.
RuntimeError pg_open_failure(const Failure& failure, std::string_view table);

}  // namespace catalogo::postgres
