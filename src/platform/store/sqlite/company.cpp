/*
 * Keeps the company's name and RFC in a table held to one row, turning the program's CP437 text
 * into UTF-8 on the way in and back on the way out. Reading treats a missing table or row as no
 * data, while writing creates the table if need be and then inserts or updates the row.
 */
#include "platform/store/sqlite/company.h"

#include "platform/common/cp437.h"

namespace catalogo::sqlite {
namespace {

// Widths as the server store's: the frame shows 44 characters of the name.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS empresa (\n"
    "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "  nombre TEXT NOT NULL DEFAULT '' CHECK (length(nombre) <= 44),\n"
    "  rfc TEXT NOT NULL DEFAULT '' CHECK (length(rfc) <= 13)\n"
    ")";
constexpr const char* kExists = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'empresa'";
constexpr const char* kRead = "SELECT nombre, rfc FROM empresa WHERE id = 1";
// A null parameter means leave as is: given only an RFC, an existing row keeps its nombre, and a
// new row gets ''. The coalesce in VALUES is needed even for an update, as both columns are NOT
// NULL. An empty string does blank a column.
constexpr const char* kWrite =
    "INSERT INTO empresa (id, nombre, rfc) VALUES (1, coalesce(?1, ''), coalesce(?2, '')) "
    "ON CONFLICT (id) DO UPDATE SET nombre = coalesce(?1, nombre), rfc = coalesce(?2, rfc)";

bool exists(Database& database) {
  Statement probe(database, kExists);
  return probe.use().step();
}

void bind(Statement::Use& use, int index, const std::optional<std::string>& text) {
  if (text) {
    use.bind(index, std::string_view(cp437::to_utf8(*text)));
  } else {
    use.bind_null(index);
  }
}

}  // namespace

std::optional<CompanyData> read_company(Database& database) {
  try {
    // Preparing kRead against a file without the table would fail, so its absence is settled
    // first.
    if (!exists(database)) return std::nullopt;
    Statement read(database, kRead);
    auto use = read.use();
    if (!use.step()) return std::nullopt;
    return CompanyData{cp437::from_utf8(use.text(0)), cp437::from_utf8(use.text(1))};
  } catch (const Failure& failure) {
    throw failure_error(store_errors::Operation::Read, kCompanyTable, failure);
  }
}

void create_company_table(Database& database) {
  try {
    database.execute(kCreate);
  } catch (const Failure& failure) {
    throw failure_error(store_errors::Operation::Write, kCompanyTable, failure);
  }
}

void write_company(Database& database, const std::optional<std::string>& name, const std::optional<std::string>& rfc) {
  try {
    // Opened before the table is made, so that the table and its row are committed together.
    WriteTransaction transaction(database);
    database.execute(kCreate);
    Statement write(database, kWrite);
    auto use = write.use();
    bind(use, 1, name);
    bind(use, 2, rfc);
    use.step();
    transaction.commit();
  } catch (const Failure& failure) {
    throw failure_error(store_errors::Operation::Write, kCompanyTable, failure);
  }
}

}  // namespace catalogo::sqlite
