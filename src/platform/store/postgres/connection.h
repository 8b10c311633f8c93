// The server store: a Connection to a PostgreSQL database named by a "postgresql://" URI,
// logged in with the user and password of the connection settings (or libpq's .pgpass).
// The first table opened shares the connection's server session; every further one gets a
// session of its own, so that each handle's record locks are its own.
#pragma once

#include <memory>

#include "platform/store/backend.h"

namespace catalogo::postgres {

// Logs in. Throws RuntimeError "Open error" (kind Open) when the server cannot be reached or
// refuses the login; no message holds the password.
std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings);

}  // namespace catalogo::postgres
