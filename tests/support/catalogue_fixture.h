// Test fixtures over the real stores: a temporary catalogue (an SQLite file, or a schema on
// the test server) filled with given accounts through the store interface, and a whole runtime (virtual terminal,
// console, keyboard, manual clock, variables, table layer) with the catalogue open as the program opens it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/input/default_error_handler.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/variables.h"
#include "platform/store/backend.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/workspace.h"
#include "platform/terminal/virtual_terminal.h"
#include "support/stores.h"
#include "support/temp_folder.h"

namespace catalogo::testing {

struct Account {
  std::string cuenta;
  std::string subcuenta = "0000";
  std::string ssubcuenta = "0000";
  std::string auxiliar = "0000";
  std::string descripcio;
  std::string tipo;
  std::string subtipo;
  std::string naturaleza;
  bool deleted = false;
  std::map<std::string, Decimal> balances = {};  // by field name; the others are zero
};

// n major accounts "1001", "1002", … described "Cuenta 1", "Cuenta 2", …
std::vector<Account> numbered_majors(int n);

// Runs statements on the test server as its test role, outside any schema. Throws
// std::runtime_error with the server's message.
void run_on_server(const std::string& statement);

// A name no other test of any process uses at the same time: `stem`, the process, a serial.
std::string unique_name(const std::string& stem);

// A catalogue of the test's own holding the accounts, record numbers in the order given:
// embedded, a new SQLite file in a temporary folder removed with the folder; server, a schema
// of its own on the server make test starts (CATALOGO_TEST_PG_URI), dropped when the fixture
// goes. The table is made from `table`: the catalogue's definition, or one without some of
// its optional fields, as a table made before them. REQUIRES for the server:
// server_available().
class TempCatalogue {
 public:
  explicit TempCatalogue(const std::vector<Account>& accounts, Store store = Store::Embedded,
                         TableDef table = catcue_table());
  ~TempCatalogue();
  TempCatalogue(const TempCatalogue&) = delete;
  TempCatalogue& operator=(const TempCatalogue&) = delete;

  ConnectionSettings settings() const { return {database_, "", ""}; }
  const std::filesystem::path& file() const { return file_; }

  // More accounts, loaded through a connection of their own as another program would.
  void add(const std::vector<Account>& accounts) const;

  // The server's: the settings of its second role (CATALOGO_TEST_PG_READER_USER), given the
  // right to read this catalogue and no other, and `rights` on its account table ("UPDATE,
  // INSERT", say); read-only by default.
  ConnectionSettings reader_settings(const std::string& rights = "") const;
  // Takes rights on the account table away from that role ("INSERT", say).
  void revoke_from_reader(const std::string& rights) const;

 private:
  TempFolder folder_{"catalogo-test"};
  std::filesystem::path file_;
  std::string database_;
  std::string schema_;  // the server's; "" for the embedded store
  TableDef table_;
};

// The virtual terminal with a hook run as each key is taken, before the program sees it, so a
// test can change the world at a given point of the script (make a file appear, say).
class HookedTerminal final : public Terminal {
 public:
  explicit HookedTerminal(VirtualTerminal& inner) : inner_(inner) {}
  std::function<void(int key)> on_key;

  void present(const Frame& frame) override { inner_.present(frame); }
  std::optional<int> poll_key() override {
    auto key = inner_.poll_key();
    if (key && on_key) on_key(*key);
    return key;
  }
  bool wait_key(std::chrono::milliseconds timeout) override { return inner_.wait_key(timeout); }
  void tone(int frequency, std::chrono::milliseconds length) override { inner_.tone(frequency, length); }
  bool looks_alike(std::uint8_t a, std::uint8_t b) const override { return inner_.looks_alike(a, b); }

 private:
  VirtualTerminal& inner_;
};

// The runtime a routine runs on in a test, at 2008-05-21 (a Wednesday) 10:15:30.000. Errors
// are rethrown to the test, or (with_error_box) go to the program's default error handler,
// which logs into a temporary folder.
struct TestRuntime {
  // Connections are made with `connector` (a test wraps them to watch or fail operations).
  explicit TestRuntime(bool with_error_box = false, Connector connector = open_connection);
  ~TestRuntime();
  // Connects to the catalogue and opens it as MAIN does: shared, alias CATCUE, hidden
  // deleted records, NUMCUENTA controlling; the work area is current.
  WorkArea& open(const TempCatalogue& catalogue);
  // The same for the database the settings name, the area opened read-only when asked.
  WorkArea& open(const ConnectionSettings& connection, bool read_only = false);

  ManualClock clock;
  VirtualTerminal terminal;
  HookedTerminal hooked{terminal};
  Console console;
  Keyboard keyboard;
  Variables variables;
  Settings settings;
  TempFolder log_dir{"catalogo-log"};
  const std::filesystem::path& log_folder = log_dir.path();
  std::unique_ptr<ErrorHandler> errors;
  Workspace tables;
  Runtime rt;
};

// Screen text of a row from the terminal, as UTF-8.
std::string screen_row(const VirtualTerminal& terminal, int row);

}  // namespace catalogo::testing
