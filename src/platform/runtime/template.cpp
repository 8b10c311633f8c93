/*
 * Expands variable references by editing one string in place and scanning it again from each
 * replacement.
 */
#include "platform/runtime/template.h"

namespace catalogo {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_name(char c) { return is_letter(c) || c == '_'; }
bool continues_name(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

}  // namespace

std::string expand_template(std::string_view text, const Variables& vars) {
  std::string out(text);
  std::size_t search_from = 0;
  int expansions = 0;
  for (;;) {
    const std::size_t ampersand = out.find('&', search_from);
    if (ampersand == std::string::npos) {
      return out;
    }
    const std::size_t name_start = ampersand + 1;
    if (name_start >= out.size() || !starts_name(out[name_start])) {
      // Only the ampersand is passed over, so in "&&X" the second one still starts a reference.
      search_from = name_start;
      continue;
    }
    std::size_t name_end = name_start + 1;
    while (name_end < out.size() && continues_name(out[name_end])) {
      ++name_end;
    }
    const std::string_view name(out.data() + name_start, name_end - name_start);
    const std::string* value = name == "_" ? nullptr : vars.get<std::string>(name);
    if (!value) {
      search_from = name_end;
      continue;
    }
    // The count is raised before the test, so the 1000th replacement is made and the 1001st is
    // not.
    if (++expansions > kMaxTemplateExpansions) {
      return out;
    }
    // The full stop separates a name from text after it: with X holding "ab", "&X.1" gives "ab1",
    // while "&X1" looks up X1.
    const std::size_t reference_end = name_end < out.size() && out[name_end] == '.' ? name_end + 1 : name_end;
    out.replace(ampersand, reference_end - ampersand, *value);
    search_from = ampersand;
  }
}

}  // namespace catalogo
