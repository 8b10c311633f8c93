/*
 * Opens a PostgreSQL connection when the database setting starts with one of two URI schemes, and
 * otherwise a SQLite one, which alone receives the create flag.
 */
#include <string_view>

#include "platform/store/backend.h"
#include "platform/store/postgres_connection.h"
#include "platform/store/sqlite_connection.h"

namespace catalogo {
namespace {

bool names_server(std::string_view database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

}  // namespace

std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create) {
  if (names_server(settings.database)) return open_postgres_connection(settings);
  return open_sqlite_connection(settings, create);
}

}  // namespace catalogo
