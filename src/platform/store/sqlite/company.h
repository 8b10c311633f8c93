// The embedded store's company table: one row (id 1) beside the account table in the same
// file, with the company's name and RFC as UTF-8. Its SQL lives here, apart from the account
// table's, so that each table's schema changes on its own.
#pragma once

#include <optional>
#include <string>

#include "platform/store/backend.h"
#include "platform/store/sqlite/database.h"

namespace catalogo::sqlite {

// The table's name as errors show it.
inline constexpr const char* kCompanyTable = "EMPRESA";

// The row; nullopt when the file has no company table or no row. Throws RuntimeError.
std::optional<CompanyData> read_company(Database& database);
// Makes the table when missing. Throws RuntimeError.
void create_company_table(Database& database);
// Sets what is given, making the table when missing, in one transaction. Throws RuntimeError.
void write_company(Database& database, const std::optional<std::string>& name, const std::optional<std::string>& rfc);

}  // namespace catalogo::sqlite
