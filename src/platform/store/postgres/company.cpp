#include "platform/store/postgres/company.h"

#include "platform/common/cp437.h"
#include "platform/store/postgres/errors.h"

namespace catalogo::postgres {
namespace {

// Widths: the frame shows 44 characters of the name; an RFC has 12 or 13.
const std::string kCreate =
    "CREATE TABLE IF NOT EXISTS empresa (\n"
    "  id integer PRIMARY KEY CHECK (id = 1),\n"
    "  nombre varchar(44) NOT NULL DEFAULT '',\n"
    "  rfc varchar(13) NOT NULL DEFAULT ''\n"
    ")";
const std::string kExists = "SELECT to_regclass('empresa') IS NOT NULL";
const std::string kRead = "SELECT nombre, rfc FROM empresa WHERE id = 1";
const std::string kWrite =
    "INSERT INTO empresa AS e (id, nombre, rfc) VALUES (1, coalesce($1::text, ''), coalesce($2::text, '')) "
    "ON CONFLICT (id) DO UPDATE SET nombre = coalesce($1::text, e.nombre), rfc = coalesce($2::text, e.rfc)";

std::optional<std::string> utf8(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return cp437::to_utf8(*text);
}

bool exists(Session& session) { return session.execute(kExists, {}).flag(0, 0); }

}  // namespace

std::optional<CompanyData> read_company(Session& session) {
  try {
    if (!exists(session)) return std::nullopt;
    const Result row = session.execute(kRead, {});
    if (row.rows() == 0) return std::nullopt;
    return CompanyData{cp437::from_utf8(row.text(0, 0)), cp437::from_utf8(row.text(0, 1))};
  } catch (const Failure& failure) {
    static constexpr Right kReadRights[] = {{"SELECT"}};
    throw failure_error(session, kReadRights, store_errors::Operation::Read, kCompanyTable, failure);
  }
}

void create_company_table(Session& session) {
  try {
    if (!exists(session)) session.run(kCreate);
  } catch (const Failure& failure) {
    throw failure_error(store_errors::Operation::Write, kCompanyTable, failure);
  }
}

void write_company(Session& session, const std::optional<std::string>& name, const std::optional<std::string>& rfc) {
  create_company_table(session);
  try {
    session.execute(kWrite, {utf8(name), utf8(rfc)});
  } catch (const Failure& failure) {
    static constexpr Right kWriteRights[] = {{"INSERT"}, {"UPDATE"}};
    throw failure_error(session, kWriteRights, store_errors::Operation::Write, kCompanyTable, failure);
  }
}

}  // namespace catalogo::postgres
