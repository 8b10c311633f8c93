// How a folded order (NOMCTA) compares: keys folded to upper case, the ASCII letters and the
// accented letters of code page 437 alike ("caja" finds "CAJA", "ñ" finds "Ñ"), then compared
// bytewise as UTF-8. Both backends build their key columns from this one table, in plain SQL
// that stays right when another program writes the table, and fold seek values with it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace catalogo {

struct FoldedLetter {
  char32_t lower;
  char32_t upper;
};

// The letters folded besides ASCII a-z: every lower-case letter of code page 437.
std::span<const FoldedLetter> folded_letters();

// A UTF-8 text folded as the keys are: a-z and the letters above to upper case, every other
// character kept as it is.
std::string fold_utf8(std::string_view utf8);

}  // namespace catalogo
