#include <string_view>

#include "platform/store/backend.h"
#include "platform/store/postgres/connection.h"
#include "platform/store/sqlite/connection.h"

namespace catalogo {
namespace {

bool names_server(std::string_view database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

}  // namespace

std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create) {
  if (names_server(settings.database)) return postgres::open_connection(settings);
  return sqlite::open_connection(settings, create);
}

}  // namespace catalogo
