// The connector: which backend a database setting names, and the connection to it. The one
// place that knows both backends (sqlite/, postgres/); the program hands open_connection to
// its workspace as its Connector, and the bulk commands receive it the same way.
#pragma once

#include <memory>
#include <string_view>

#include "platform/store/backend.h"

namespace catalogo {

// Whether the database setting names the server store rather than a file.
bool names_server_store(std::string_view database);

// Opens the database the settings name. With `create`, an embedded store's file is made
// when missing (init and import), and so is the server store's company schema; without it
// a missing file or company is a failed connection. A company the login may not use is
// refused naming it (kAccessDenied), and so is a company setting on the embedded store.
// Throws RuntimeError (kind Open) when the database cannot be reached or refuses the login.
std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create);

}  // namespace catalogo
