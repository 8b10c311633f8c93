#include <algorithm>
#include <string_view>

#include "platform/store/connection_settings.h"

namespace catalogo {
namespace {

constexpr std::string_view kHidden = "***";

// Where the value of a "password=" keyword or URI parameter starting at `at` ends.
std::size_t end_of_password(std::string_view text, std::size_t at, bool in_uri) {
  if (in_uri) return std::min(text.find_first_of("&#", at), text.size());
  if (at < text.size() && text[at] == '\'') {
    for (++at; at < text.size() && text[at] != '\''; ++at) {
      if (text[at] == '\\') ++at;
    }
    return std::min(at + 1, text.size());
  }
  return std::min(text.find_first_of(" \t\n", at), text.size());
}

}  // namespace

std::string shown_database_setting(std::string_view database) {
  std::string shown(database);
  const auto scheme_end = shown.find("://");
  const bool in_uri = scheme_end != std::string::npos;
  if (in_uri) {
    const auto authority = scheme_end + 3;
    const auto authority_end = std::min(shown.find_first_of("/?#", authority), shown.size());
    const auto at_sign = shown.rfind('@', authority_end);
    if (at_sign != std::string::npos && at_sign >= authority) {
      const auto colon = shown.find(':', authority);
      if (colon < at_sign) shown.replace(colon + 1, at_sign - colon - 1, kHidden);
    }
  }
  constexpr std::string_view kKeyword = "password";
  for (auto at = shown.find(kKeyword); at != std::string::npos; at = shown.find(kKeyword, at + 1)) {
    auto value = shown.find_first_not_of(" \t", at + kKeyword.size());
    if (value == std::string::npos || shown[value] != '=') continue;
    value = std::min(shown.find_first_not_of(" \t", value + 1), shown.size());
    shown.replace(value, end_of_password(shown, value, in_uri) - value, kHidden);
  }
  return shown;
}

}  // namespace catalogo
