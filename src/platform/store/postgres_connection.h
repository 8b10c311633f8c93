// The server store: a Connection to a PostgreSQL database named by a "postgresql://" URI,
// logged in with the user and password of the connection settings (or libpq's .pgpass).
// Every table opened gets a server session of its own; creating and loading tables use the
// connection's own session.
#pragma once

#include <memory>

#include "platform/store/backend.h"

namespace catalogo {

// Logs in. Throws RuntimeError "Open error" (kind Open) when the server cannot be reached or
// refuses the login; no message holds the password.
std::unique_ptr<Connection> open_postgres_connection(const ConnectionSettings& settings);

}  // namespace catalogo
