// How a folded order (NOMCTA) compares: in Spanish order. Case and accents do not count
// ("caja" finds "CAJA", "Camión" sorts before "Camioneta"), and Ñ comes right after N
// ("Nube", "Ñandú", "Oro"). A key is folded to plain capitals — a-z to A-Z, each accented
// letter to its base letter — with Ñ written as N and DEL (0x7F), a character no stored text
// holds, which sorts after every capital and before the next letter; then compared bytewise
// as UTF-8. Both backends build their key columns from this one table, in plain SQL that
// stays right when another program writes the table, and fold seek values with it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace catalogo {

struct FoldedLetter {
  char32_t letter;
  std::string_view key;  // what the key holds for it: ASCII
};

// The letters folded besides ASCII a-z: the accented letters of Spanish and of code page
// 437, small and capital, and those of the Latin-1 capitals that another program may write.
std::span<const FoldedLetter> folded_letters();

// A UTF-8 text folded as the keys are: a-z and the letters above as the table says, every
// other character kept as it is.
std::string fold_utf8(std::string_view utf8);

}  // namespace catalogo
