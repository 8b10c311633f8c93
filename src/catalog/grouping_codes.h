// The SAT's grouping codes (its list c_CodAgrup of electronic accounting, version 1.3): the
// codes an account's CODAGRUP may hold, "101", "101.01" …, from the project's list
// data/sat/codigo-agrupador.txt, built into the program.
#pragma once

#include <string_view>

namespace catalogo {

// Whether `code` (without blanks) is on the list.
bool is_grouping_code(std::string_view code);

// Whether `code` (without blanks) is one of the asset codes whose balance is a credit (the
// estimations of bad debts and obsolete stock, depreciation, impairment and amortization:
// 108, 116, 171, 172, 183, 189) or a subcode of one.
bool is_contra_asset_code(std::string_view code);

}  // namespace catalogo
