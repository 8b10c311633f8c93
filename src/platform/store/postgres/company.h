// The server store's company table: one row (id 1) beside the account table, in the same
// schema, with the company's name and RFC as UTF-8. Its SQL lives here, apart from the account
// table's, so that each table's schema changes on its own. Relies on Session for the
// statements and errors.h for the mapping of failures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/store/backend.h"
#include "platform/store/postgres/session.h"

namespace catalogo::postgres {

// The table's name as errors show it.
inline constexpr const char* kCompanyTable = "EMPRESA";

// The row; nullopt when there is no company table in reach, or no row. Throws RuntimeError.
std::optional<CompanyData> read_company(Session& session);
// Makes the table when missing (only then: a user without CREATE finds it made). Throws
// RuntimeError.
void create_company_table(Session& session);
// Sets what is given, making the table when missing. Throws RuntimeError.
void write_company(Session& session, const std::optional<std::string>& name, const std::optional<std::string>& rfc);
// Every schema of the database holding the account table `table` that this login may read,
// by name, with what its company table and record counter say (blank or 0 where they are
// missing or not this login's to read). Throws RuntimeError.
std::vector<CompanyListing> list_companies(Session& session, const TableDef& table);

}  // namespace catalogo::postgres
