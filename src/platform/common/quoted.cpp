/*
 * Quotes at most the first 40 UTF-8 characters of a text, with dots after the closing quote when
 * some is left out.
 */
#include "platform/common/quoted.h"

#include <algorithm>

#include "platform/common/cp437.h"

namespace catalogo {

std::string quoted_prefix(std::string_view text) {
  constexpr int kShown = 40;
  std::string_view rest = text;
  for (int shown = 0; shown < kShown && !rest.empty(); ++shown) {
    // An unfinished character at the end has length 0; taking one byte anyway lets `rest` run out.
    rest.remove_prefix(std::max<std::size_t>(cp437::decode_utf8(rest).length, 1));
  }
  std::string out = "\"" + std::string(text.substr(0, text.size() - rest.size())) + "\"";
  return rest.empty() ? out : out + "...";
}

}  // namespace catalogo
