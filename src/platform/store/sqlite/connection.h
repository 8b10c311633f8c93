// The embedded store: one SQLite file on a local disk, shared by the processes of one host
// (WAL needs one host, so a network file system is refused). Opens tables, makes the schema
// for init and import, and bulk-loads records in one transaction.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/store/backend.h"

namespace catalogo::sqlite {

// Opens the database file `settings.database` (the user name and password are not used).
// With `create` the file is made when missing. Throws RuntimeError "Open error" when the file
// is missing (without `create`), is not a database, lies on a network file system or cannot
// be opened.
std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create);

// The name of a network file system type as statfs() gives it (f_type), or nothing for a
// local one.
std::optional<std::string> network_file_system_name(long file_system_type);

}  // namespace catalogo::sqlite
