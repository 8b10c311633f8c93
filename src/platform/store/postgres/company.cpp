#include "platform/store/postgres/company.h"

#include "platform/common/cp437.h"
#include "platform/store/postgres/errors.h"
#include "platform/store/postgres/schema.h"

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

// $1 the account table, $2 its record counter: each schema that holds the table and that this
// login may read it in, with whether it may read the company table and the counter there.
// Catalogue lookups only, so that a schema the login may not enter is passed over, not
// refused.
const std::string kReadableSchemas =
    "SELECT n.nspname::text,\n"
    "  coalesce((SELECT has_table_privilege(e.oid, 'SELECT') FROM pg_class e\n"
    "            WHERE e.relnamespace = n.oid AND e.relname = 'empresa'), false),\n"
    "  coalesce((SELECT has_table_privilege(r.oid, 'SELECT') FROM pg_class r\n"
    "            WHERE r.relnamespace = n.oid AND r.relname = $2), false)\n"
    "FROM pg_namespace n JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = $1 AND c.relkind IN ('r', 'p')\n"
    "WHERE has_schema_privilege(n.oid, 'USAGE') AND has_table_privilege(c.oid, 'SELECT')\n"
    "ORDER BY n.nspname";

// One reading of the listing: the schemas from the catalogue, then their details in one
// statement.
std::vector<CompanyListing> read_listing(Session& session, const TableDef& table) {
  const std::string plain = sql_name(table.name);
  const std::string counter = plain + "_reccount";
  std::vector<CompanyListing> listed;
  const Result schemas = session.execute(kReadableSchemas, {plain, counter});
  // One statement for them all; every schema name is quoted as an identifier.
  std::string sql;
  for (int row = 0; row < schemas.rows(); ++row) {
    const std::string schema = quote_identifier(schemas.text(row, 0));
    const std::string company = schema + ".empresa WHERE id = 1";
    sql += sql.empty() ? "" : " UNION ALL ";
    sql += "SELECT " + std::to_string(row) + ", ";
    sql += schemas.flag(row, 1) ? "(SELECT nombre FROM " + company + "), (SELECT rfc FROM " + company + "), "
                                : "NULL, NULL, ";
    sql += schemas.flag(row, 2) ? "(SELECT records FROM " + schema + "." + quote_identifier(counter) + " WHERE id = 1)"
                                : "NULL";
    listed.push_back({std::string(schemas.text(row, 0)), {}, 0});
  }
  if (listed.empty()) return listed;
  const Result details = session.run(sql + " ORDER BY 1");
  for (int row = 0; row < details.rows(); ++row) {
    auto& company = listed.at(static_cast<std::size_t>(details.integer(row, 0)));
    company.data = {cp437::from_utf8(details.text(row, 1)), cp437::from_utf8(details.text(row, 2))};
    company.accounts = details.integer(row, 3);
  }
  return listed;
}

// A company dropped by another session between the two statements of a reading (its schema
// or one of its tables gone) is not an error of the listing: it is read again without it.
bool dropped_meanwhile(const Failure& failure) {
  return failure.sqlstate() == "42P01" || failure.sqlstate() == "3F000";
}

}  // namespace

std::vector<CompanyListing> list_companies(Session& session, const TableDef& table) {
  static constexpr int kReadings = 3;
  for (int reading = 1;; ++reading) {
    try {
      return read_listing(session, table);
    } catch (const Failure& failure) {
      if (reading < kReadings && dropped_meanwhile(failure)) continue;
      throw failure_error(store_errors::Operation::Read, table.name, failure);
    }
  }
}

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
