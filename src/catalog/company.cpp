/*
 * Turns the kept company data into what is shown, and judges names and RFCs before they are kept.
 * Stored texts lose their trailing blanks first, so a name of blanks alone counts as none and
 * gives way to the default.
 */
#include "catalog/company.h"

#include "platform/common/cp437.h"
#include "platform/common/message.h"

namespace catalogo {
namespace {

bool digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string trimmed_right(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

Company company_from(const std::optional<CompanyData>& kept) {
  Company company;
  company.name = kept ? trimmed_right(kept->name) : "";
  company.name_kept = !company.name.empty();
  if (!company.name_kept) company.name = kDefaultCompanyName;
  company.rfc = kept ? trimmed_right(kept->rfc) : "";
  return company;
}

Company company_of(Connection& connection) { return company_from(connection.company()); }

bool is_rfc(std::string_view typed) {
  std::string rfc(typed);
  // "Ñ" (two bytes of UTF-8) counts as one letter of the name part.
  for (auto at = rfc.find("\xC3\x91"); at != std::string::npos; at = rfc.find("\xC3\x91", at)) rfc.replace(at, 2, "N");
  if (rfc.size() < 12 || rfc.size() > 13) return false;
  // 12 characters leave 3 for the name part, 13 leave 4; the 6 digits and the last 3 characters
  // are fixed.
  const std::size_t name = rfc.size() - 9;  // 3 or 4 letters, then the date and 3 characters
  auto upper_or_digit = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  for (std::size_t i = 0; i < name; ++i) {
    if (!((rfc[i] >= 'A' && rfc[i] <= 'Z') || rfc[i] == '&')) return false;
  }
  const std::string_view date = std::string_view(rfc).substr(name, 6);
  // Matches the pattern, not the calendar: only the first digits of month and day are bounded.
  if (!digits(date) || date[2] > '1' || date[4] > '3') return false;
  for (std::size_t i = name + 6; i < rfc.size(); ++i) {
    if (!upper_or_digit(rfc[i])) return false;
  }
  return true;
}

const char* company_name_fault(std::string_view utf8, std::string& cp437_name) {
  bool lossy = false;
  // The caller's string is overwritten even when a fault is returned.
  cp437_name = trimmed_right(cp437::from_utf8(utf8, &lossy));
  if (lossy) return message_id("holds a character that code page 437 lacks");
  if (cp437_name.empty()) return message_id("is blank");
  // Unsigned, because accented letters lie above 0x7F in code page 437 and a signed char would
  // make them negative, hence below 0x20.
  for (unsigned char c : cp437_name) {
    if (c < 0x20 || c == 0x7F) return message_id("holds a control character");
  }
  // Measured after conversion, where each character is one byte: "ñ" counts once, not twice.
  if (cp437_name.size() > kCompanyNameWidth) return message_id("is longer than 44 characters");
  return nullptr;
}

}  // namespace catalogo
