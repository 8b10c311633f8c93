// The table layer of the running program: its settings, the default connection, the known
// table definitions and the open work areas by alias, with the current one. Routines reach
// tables only through here and through WorkArea. The operations that can fail take the
// caller's statement (`where`, left to its default) for the error handler's report.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/error_handler.h"
#include "platform/store/backend.h"
#include "platform/store/store_settings.h"
#include "platform/store/work_area.h"

namespace catalogo {

class Workspace {
 public:
  // REQUIRES: errors outlives the workspace. Every connection is made with `connector`.
  Workspace(ErrorHandler& errors, Connector connector);
  ~Workspace();

  StoreSettings& settings() { return settings_; }

  // Tables that DBUSEAREA can open by name.
  void register_table(TableDef table);

  // Makes the default connection. False when the database cannot be reached or refuses the
  // login; the default connection then stays empty (the settings are kept, so that a later
  // open can try again).
  bool connect(const ConnectionSettings& settings);
  bool connected() const { return connection_ != nullptr; }

  // Opens the registered table `table` under `alias` in a new work area (`new_area`), or in
  // the current one, closing the table open there; the area becomes the current one.
  // Without a default connection the open connects first. `driver` is "" (the store the
  // database setting names: there is no other), and tables open `shared` only. A failure is
  // an "Open error" (file name: the table) that the error handler may retry or skip;
  // skipped, no work area is opened.
  void DBUSEAREA(bool new_area, std::string_view driver, std::string_view table, std::string_view alias, bool shared,
                 bool read_only, std::source_location where = std::source_location::current());

  // The work area with that alias; when there is none, "Alias does not exist" goes to the
  // error handler (retry only), so this returns only once the alias exists. When the open
  // under that alias failed and was skipped, its reason is the detail ("the open failed: no
  // database file catalogo.db").
  WorkArea& area(std::string_view alias, std::source_location where = std::source_location::current());
  // The current work area, or nullptr when none is open.
  WorkArea* current() { return current_; }
  // Makes the work area with that alias current (as area()).
  WorkArea& select(std::string_view alias, std::source_location where = std::source_location::current());

  // What the database keeps of its company (Connection::company()); nullopt when it keeps
  // none or there is no default connection. A failed read goes to the error handler; on
  // Default it is taken as none.
  std::optional<CompanyData> company(std::source_location where = std::source_location::current());

  // Writes the current record of every open table to disk.
  void DBCOMMITALL(std::source_location where = std::source_location::current());

  // Closes every work area and the connection.
  void close_all();

 private:
  ErrorHandler& errors_;
  Connector connector_;
  StoreSettings settings_;
  std::deque<TableDef> tables_;  // deque: work areas keep references to these
  ConnectionSettings connection_settings_;
  std::unique_ptr<Connection> connection_;
  std::vector<std::unique_ptr<WorkArea>> areas_;
  WorkArea* current_ = nullptr;
  std::map<std::string, Message> skipped_;  // alias (upper case) → why its open failed
};

}  // namespace catalogo
