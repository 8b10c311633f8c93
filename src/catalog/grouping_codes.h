// The SAT's grouping codes (its list c_CodAgrup of electronic accounting, version 1.3): the
// codes an account's CODAGRUP may hold, "101", "101.01" …, from the project's list
// data/sat/codigo-agrupador.txt, built into the program.
#pragma once

#include <string_view>

namespace catalogo {

// Whether `code` (without blanks) is on the list.
bool is_grouping_code(std::string_view code);

}  // namespace catalogo
