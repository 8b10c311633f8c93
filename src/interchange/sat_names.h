// The names the SAT's portal expects of electronic-accounting files: the RFC, the year and
// the month, then CT for the chart of accounts, BN for a normal trial balance and BC for a
// complementary one ("ABC010101AB12026" "01" "BN.xml"); and the arguments as a user may type
// them, put in the form the SAT's patterns take (an RFC in upper case, a month of two digits).
#pragma once

#include <filesystem>
#include <string>

namespace catalogo {

enum class SatDocument { Catalogue, NormalBalance, ComplementaryBalance };

// ASCII letters and "ñ" (UTF-8) in upper case; the rest as given.
std::string sat_rfc(std::string rfc);

// "1" … "9" as "01" … "09"; anything else as given (the argument rules judge it).
std::string sat_month(std::string mes);

// Whether `mes` is a month of two digits from "01" to `last_month` (12, or 13 where the
// adjustment period counts).
bool is_month(const std::string& mes, int last_month);

// "ABC010101AB1202601CT.xml".
std::string sat_file_name(const std::string& rfc, const std::string& anio, const std::string& mes,
                          SatDocument document);

// Where to write: `target` itself, or, when it is a folder (an existing one, or a name ending
// in "/"), the SAT's name inside it.
std::filesystem::path sat_target(const std::filesystem::path& target, const std::string& file_name);

}  // namespace catalogo
