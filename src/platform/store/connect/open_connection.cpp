/*
 * Picks the backend for a database setting and opens the connection through it. The checks run in
 * a fixed order: a setting the PostgreSQL side recognises goes there at once, one that merely
 * resembles a server setting is refused, and what remains is taken as the path of a SQLite file.
 */
#include "platform/store/connect/open_connection.h"

#include <string_view>

#include "platform/store/postgres/connection.h"
#include "platform/store/sqlite/connection.h"
#include "platform/store/store_errors.h"

namespace catalogo {

bool names_server_store(std::string_view database) { return postgres::names_server(database); }

std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create) {
  if (names_server_store(settings.database)) return postgres::open_connection(settings, create);
  // A mistyped server setting would otherwise become a file of that name, password and all.
  if (looks_like_server_setting(settings.database)) {
    throw store_errors::connection_error(
        store_errors::kDatabaseUnreachable,
        msg("the database setting \"{1}\" looks like a server setting (\"://\", key=value, user:password@) "
            "but libpq cannot read it; no file of that name was made",
            {shown_database_setting(settings.database)}));
  }
  // Server settings have already returned above, so a company that gets this far belongs to an
  // embedded store and is refused.
  if (!settings.company.empty()) {
    throw store_errors::connection_error(
        store_errors::kDatabaseUnreachable,
        msg("the company setting names a schema of a server database; on the embedded "
            "store a company is a file of its own: name it with the database setting"));
  }
  return sqlite::open_connection(settings, create);
}

}  // namespace catalogo
