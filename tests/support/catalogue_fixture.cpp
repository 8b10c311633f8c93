#include "support/catalogue_fixture.h"

#include <stdexcept>

#include "catalog/catcue.h"
#include "platform/common/cp437.h"
#include "screen/sbox.h"

namespace catalogo::testing {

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

TempCatalogue::TempCatalogue(const std::vector<Account>& accounts, const TableDef& table)
    : file_(folder_.path() / "catalogo.db") {
  auto connection = open_connection(settings(), /*create=*/true);
  connection->create_table(table);
  std::size_t next = 0;
  connection->load(table, [&](NewRecord& record) {
    if (next == accounts.size()) return false;
    const Account& a = accounts[next++];
    record.recno = static_cast<std::int64_t>(next);
    record.deleted = a.deleted;
    record.values.clear();
    for (const FieldDef& field : table.fields) {
      if (field.type == FieldType::Numeric) {
        record.values.emplace_back(Decimal(0, field.decimals));
        continue;
      }
      const std::string& name = field.name;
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

TestRuntime::TestRuntime(bool with_error_box, Connector connector)
    : clock(LocalDateTime{{2008, 5, 21}, {10, 15, 30, 0}}),
      terminal(VirtualTerminalOptions{&clock}),
      keyboard(hooked, console),
      errors(make_handler(with_error_box, console, keyboard, variables, clock, log_folder)),
      tables(*errors, std::move(connector)),
      rt{console, keyboard, clock, variables, settings, tables, *errors} {
  tables.register_table(catcue_table());
}

TestRuntime::~TestRuntime() { tables.close_all(); }

WorkArea& TestRuntime::open(const TempCatalogue& catalogue) {
  tables.settings().hide_deleted = true;
  if (!tables.connect(catalogue.settings())) throw std::runtime_error("cannot connect to the test catalogue");
  tables.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  WorkArea& area = tables.select("CATCUE");
  area.ORDSETFOCUS("NUMCUENTA");
  return area;
}

std::string screen_row(const VirtualTerminal& terminal, int row) { return cp437::to_utf8(terminal.row_text(row)); }

}  // namespace catalogo::testing
