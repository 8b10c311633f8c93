// The server store: a Connection to a PostgreSQL database named by a "postgresql://" URI
// (or a libpq keyword/value string),
// logged in with the user and password of the connection settings (or libpq's .pgpass).
// The first table opened shares the connection's server session; every further one gets a
// session of its own, so that each handle's record locks are its own.
#pragma once

#include <memory>
#include <string_view>

#include "platform/store/backend.h"

namespace catalogo::postgres {

// Whether the database setting names the server store rather than a file: a URI of
// either scheme in any case, or a keyword/value string libpq accepts.
bool names_server(std::string_view database);

// Logs in, in the company's schema when the settings name one (made first with `create`).
// Throws RuntimeError "Open error" (kind Open) when the server cannot be reached or refuses
// the login, or the company is missing or not this login's to use; no message holds the
// password.
std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create = false);

}  // namespace catalogo::postgres
