/*
 * Recognises database settings that resemble a server's and masks the passwords in a setting
 * before it is shown. Both jobs share userinfo_colon, so a mistyped URI that is refused as a file
 * name also has its password hidden. Masking works on a copy in two passes: first the
 * user:password@ part, then each password keyword or parameter.
 */
#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/store/connection_settings.h"

namespace catalogo {
namespace {

constexpr std::string_view kHidden = "***";

// Where the value of a "password=" keyword or URI parameter starting at `at` ends.
std::size_t end_of_password(std::string_view text, std::size_t at, bool in_uri) {
  if (in_uri) return std::min(text.find_first_of("&#", at), text.size());
  // A quoted value may hold blanks, so it runs to its closing quote.
  if (at < text.size() && text[at] == '\'') {
    for (++at; at < text.size() && text[at] != '\''; ++at) {
      // Steps over the escaped character, so \' does not end the value. A backslash at the very
      // end pushes the index past the text, which the min below brings back.
      if (text[at] == '\\') ++at;
    }
    return std::min(at + 1, text.size());
  }
  return std::min(text.find_first_of(" \t\n", at), text.size());
}

bool is_keyword_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_keyword_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// A "key=value" word (blanks allowed around "="), at the start or after a blank, as libpq's
// keyword strings are written.
bool has_keyword_word(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A word in the middle of another is passed over: a keyword counts at the start or after white
    // space.
    if (!is_keyword_start(text[at]) || (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1])) == 0)) {
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_keyword_char(text[end])) ++end;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    if (end < text.size() && text[end] == '=') return true;
  }
  return false;
}

// "user:secret@" with its scheme mistyped or missing ("postgresql:/ana:x@db", "ana:x@db"):
// from the first colon not followed by a slash to the last "@".
std::string_view::size_type userinfo_colon(std::string_view text) {
  const auto at_sign = text.rfind('@');
  if (at_sign == std::string_view::npos) return std::string_view::npos;
  // A missing colon gives npos, which is greater than any position and ends the loop. In
  // "postgresql:/ana:x@db" the colon at 10 is followed by a slash and skipped; the one at 15 is
  // returned.
  for (auto colon = text.find(':'); colon < at_sign; colon = text.find(':', colon + 1)) {
    if (text[colon + 1] != '/') return colon;
  }
  return std::string_view::npos;
}

}  // namespace

bool looks_like_server_setting(std::string_view database) {
  return database.find("://") != std::string_view::npos || has_keyword_word(database) ||
         userinfo_colon(database) != std::string_view::npos;
}

std::string shown_database_setting(std::string_view database) {
  std::string shown(database);
  const auto scheme_end = shown.find("://");
  const bool in_uri = scheme_end != std::string::npos;
  if (in_uri) {
    const auto authority = scheme_end + 3;
    const auto authority_end = std::min(shown.find_first_of("/?#", authority), shown.size());
    // The last "@" is taken, so a password that itself holds an "@" is masked whole.
    const auto at_sign = shown.rfind('@', authority_end);
    if (at_sign != std::string::npos && at_sign >= authority) {
      const auto colon = shown.find(':', authority);
      if (colon < at_sign) shown.replace(colon + 1, at_sign - colon - 1, kHidden);
    }
  } else if (const auto colon = userinfo_colon(shown); colon != std::string::npos) {
    shown.replace(colon + 1, shown.rfind('@') - colon - 1, kHidden);
  }
  constexpr std::string_view kKeyword = "password";
  // Matches the word inside longer ones too, so the value of "sslpassword=" is masked as well. The
  // search resumes just after the match, and the mask holds no such word, so the loop ends.
  for (auto at = shown.find(kKeyword); at != std::string::npos; at = shown.find(kKeyword, at + 1)) {
    auto value = shown.find_first_not_of(" \t", at + kKeyword.size());
    if (value == std::string::npos || shown[value] != '=') continue;
    // With nothing after the "=", the min turns npos into the end of the text and the mask is
    // appended there.
    value = std::min(shown.find_first_not_of(" \t", value + 1), shown.size());
    shown.replace(value, end_of_password(shown, value, in_uri) - value, kHidden);
  }
  return shown;
}

}  // namespace catalogo
