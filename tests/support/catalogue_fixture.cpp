/*
 * Creates throwaway catalogues on either store and the runtime that opens them. A TempCatalogue
 * settles its database address first, then creates the table and loads the accounts through
 * separate connections, so what a test opens later has gone through the store like any other data.
 * On the server, each catalogue has its own schema, chosen by the search path inside its address.
 * TestRuntime wires the program's parts together in member order, and `open` connects before it
 * opens the work area.
 */
#include "support/catalogue_fixture.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "catalog/catcue.h"
#include "platform/common/cp437.h"
#include "platform/store/connect/open_connection.h"
#include "screen/sbox.h"

namespace catalogo::testing {

// Numbers run from 1001, so n up to 8999 keeps them at four digits; zero or less gives an empty
// list. The other three segments keep their "0000" default.
std::vector<Account> numbered_majors(int n) {
  std::vector<Account> accounts;
  for (int i = 1; i <= n; ++i) {
    Account a;
    a.cuenta = std::to_string(1000 + i);
    a.descripcio = "Cuenta " + std::to_string(i);
    accounts.push_back(a);
  }
  return accounts;
}

namespace {

std::unique_ptr<ErrorHandler> make_handler(bool with_error_box, Console& console, Keyboard& keyboard,
                                           const Variables& variables, const Clock& clock,
                                           const std::filesystem::path& log_folder) {
  if (!with_error_box) return std::make_unique<RethrowErrorHandler>();
  return std::make_unique<DefaultErrorHandler>(console, keyboard, variables, clock,
                                               ErrorLog(log_folder, log_folder / "state"), SBOX);
}

}  // namespace

namespace {

// An unset variable becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string server_uri() {
  const char* uri = std::getenv("CATALOGO_TEST_PG_URI");
  return uri == nullptr ? "" : uri;
}

}  // namespace

// The process id separates test programs running side by side, and the atomic counter separates
// calls and threads within one: process 4711 gets catalogue_4711_1, then catalogue_4711_2.
std::string unique_name(const std::string& stem) {
  static std::atomic<int> serial{0};
  return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
}

// Opens a connection for each call. The error text is copied out before the result and connection
// that own it are freed, and the throw comes last so that nothing leaks. Several statements in one
// string run as a single transaction, so a failing one undoes those before it.
void run_on_server(const std::string& statement) {
  PGconn* conn = PQconnectdb(server_uri().c_str());
  std::string message;
  if (PQstatus(conn) != CONNECTION_OK) {
    message = PQerrorMessage(conn);
  } else {
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);  // "drop cascades to …"
    PGresult* result = PQexec(conn, statement.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) message = PQresultErrorMessage(result);
    PQclear(result);
  }
  PQfinish(conn);
  if (!message.empty()) throw std::runtime_error(statement + ": " + message);
}

TempCatalogue::TempCatalogue(const std::vector<Account>& accounts, Store store, TableDef table)
    : file_(folder_.path() / "catalogo.db"), database_(file_.string()), table_(std::move(table)) {
  if (store == Store::Server) {
    schema_ = unique_name("catalogue");
    run_on_server("CREATE SCHEMA " + schema_);
    const std::string uri = server_uri();
    // Puts the schema into the address itself, so each connection made from `settings()` finds
    // unqualified table names there. %3D is an encoded "=", needed inside a URI value; "&" is used
    // when the address already has a query part.
    database_ = uri + (uri.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
  }
  open_connection(settings(), /*create=*/true)->create_table(table_);
  add(accounts);
}

// A destructor must not let an exception out, so a failed drop is only reported. The embedded
// store has no schema and returns at once; its file goes with `folder_`.
TempCatalogue::~TempCatalogue() {
  if (schema_.empty()) return;
  try {
    run_on_server("DROP SCHEMA " + schema_ + " CASCADE");
  } catch (const std::exception& e) {
    std::cerr << "catalogue fixture: " << e.what() << "\n";  // a schema left behind, not a failed test
  }
}

namespace {

const char* reader_role() {
  const char* reader = std::getenv("CATALOGO_TEST_PG_READER_USER");
  if (reader == nullptr) throw std::runtime_error("the test server has no second role");
  return reader;
}

}  // namespace

// SELECT is always granted and `rights` is added to it: "UPDATE" gives GRANT SELECT, UPDATE on
// catcue. The returned settings keep the same address and schema, but log in as the second role.
ConnectionSettings TempCatalogue::reader_settings(const std::string& rights) const {
  if (schema_.empty()) throw std::logic_error("a role of its own is the server's");
  const std::string reader = reader_role();
  const char* password = std::getenv("CATALOGO_TEST_PG_READER_PASSWORD");
  if (password == nullptr) throw std::runtime_error("the test server has no second role");
  run_on_server("GRANT USAGE ON SCHEMA " + schema_ + " TO " + reader + "; GRANT SELECT" +
                (rights.empty() ? "" : ", " + rights) + " ON " + schema_ + ".catcue TO " + reader +
                "; GRANT SELECT ON " + schema_ + ".catcue_reccount TO " + reader);
  return {database_, reader, password};
}

// Leaves the role's use of the schema and its reading of catcue_reccount as they were.
void TempCatalogue::revoke_from_reader(const std::string& rights) const {
  run_on_server("REVOKE " + rights + " ON " + schema_ + ".catcue FROM " + reader_role());
}

void TempCatalogue::add(const std::vector<Account>& accounts) const {
  const TableDef& table = table_;
  auto connection = open_connection(settings(), /*create=*/false);
  std::size_t next = 0;
  // The store calls this once per record until it returns false. `next` is captured by reference
  // to keep the place in the list between calls.
  connection->load(table, [&](NewRecord& record) {
    if (next == accounts.size()) return false;
    const Account& a = accounts[next++];
    record.recno = 0;
    record.deleted = a.deleted;
    record.values.clear();
    // Values go in by position, in the order of this catalogue's own table, so a field left out of
    // its definition gets no value and the rest still line up.
    for (const FieldDef& field : table.fields) {
      const std::string& name = field.name;
      if (field.type == FieldType::Numeric) {
        const auto balance = a.balances.find(name);
        // A balance the account does not name is loaded as zero with the field's own number of
        // decimals.
        record.values.emplace_back(balance == a.balances.end() ? Decimal(0, field.decimals) : balance->second);
        continue;
      }
      // A text field that Account has no member for is loaded empty.
      const std::string text = name == "CUENTA"       ? a.cuenta
                               : name == "SUBCUENTA"  ? a.subcuenta
                               : name == "SSUBCUENTA" ? a.ssubcuenta
                               : name == "AUXILIAR"   ? a.auxiliar
                               : name == "DESCRIPCIO" ? a.descripcio
                               : name == "TIPO"       ? a.tipo
                               : name == "SUBTIPO"    ? a.subtipo
                               : name == "NATURALEZA" ? a.naturaleza
                                                      : std::string();
      record.values.emplace_back(text);
    }
    return true;
  });
}

// Members are built in the order the struct declares them, whatever the order here. The terminal
// takes the clock's address, and the error handler takes the console, keyboard and log folder, so
// those must stay declared first.
TestRuntime::TestRuntime(bool with_error_box, Connector connector)
    : clock(LocalDateTime{{2008, 5, 21}, {10, 15, 30, 0}}),
      terminal(VirtualTerminalOptions{.clock = &clock}),
      keyboard(hooked, console),
      errors(make_handler(with_error_box, console, keyboard, variables, clock, log_folder)),
      tables(*errors, std::move(connector)),
      rt{console, keyboard, hooked, clock, variables, settings, tables, *errors} {
  tables.register_table(catcue_table());
}

// Closes the tables in the body, while the error handler and console they may need still exist.
TestRuntime::~TestRuntime() { tables.close_all(); }

WorkArea& TestRuntime::open(const TempCatalogue& catalogue) { return open(catalogue.settings()); }

// Hiding deleted records is set before the area is opened. The returned work area belongs to
// `tables` and must not be used after this runtime is gone.
WorkArea& TestRuntime::open(const ConnectionSettings& connection, bool read_only) {
  tables.settings().hide_deleted = true;
  if (!tables.connect(connection)) throw std::runtime_error("cannot connect to the test catalogue");
  tables.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, read_only);
  WorkArea& area = tables.select("CATCUE");
  area.ORDSETFOCUS("NUMCUENTA");
  return area;
}

// One screen column can take several bytes in UTF-8, so positions in the result are not column
// numbers.
std::string screen_row(const VirtualTerminal& terminal, int row) { return cp437::to_utf8(terminal.row_text(row)); }

}  // namespace catalogo::testing
