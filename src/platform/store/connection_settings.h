// What names a database and how the table layer connects to it: the connection settings,
// the shown form of the database setting, and `Connector`, the function a workspace opens
// its connections with. The connection itself is backend.h's; this header names it only, so
// that the program's start (app/) needs no more of the store than this.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace catalogo {

class Connection;  // backend.h

// Where the catalogue lives and who logs in. A "postgresql://" URI (or "postgres://", the
// scheme in any case) or a libpq keyword/value string ("host=… dbname=…") names the server
// store; anything else is the path of the embedded store's file.
struct ConnectionSettings {
  std::string database;  // may hold a password: shown only through shown_database_setting
  std::string user;
  std::string password;  // never logged or shown
  // The server store: the schema that holds this company's catalogue (one schema per
  // company), "" for the login's own search path. The embedded store refuses one: there a
  // company is a file of its own.
  std::string company{};
  // Read-only work (export, check): the database to read instead of `database`, a standby
  // or a multi-host URI with target_session_attrs=prefer-standby; "" reads `database`. The
  // store itself never looks at it (reading_settings in cli/settings.h does).
  std::string read_database{};
  // The longest the server store waits for the server to answer a statement; past it the
  // connection counts as lost.
  int answer_seconds = kDefaultAnswerSeconds;
  static constexpr int kDefaultAnswerSeconds = 15;
  // What the table's history records as the origin of this connection's changes
  // ("pantalla", "update", "import" …); empty: "externo", as for another program.
  std::string origin{};
};

// The database setting as a message or the log may show it: a password it carries (a URI's
// "user:password@", a "password=" parameter or keyword) written as "***".
std::string shown_database_setting(std::string_view database);

// What the table layer opens its connections with: open_connection (connect/open_connection.h)
// in the program, chosen in main(); a test hands in one whose connections it wraps
// (store_wrappers.h). With `create`, an embedded store's file is made when missing.
using Connector = std::function<std::unique_ptr<Connection>(const ConnectionSettings& settings, bool create)>;

}  // namespace catalogo
