// The company a catalogue belongs to, as the program and its reports use it: its name (the
// main frame's "EMPRESA :", with the program's own name for it when the catalogue keeps none)
// and its RFC, read from the company table beside the account table through the store
// interface; and the rules a name and an RFC must meet before they are kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/store/backend.h"

namespace catalogo {

// The name the frame shows when the catalogue keeps none.
inline constexpr std::string_view kDefaultCompanyName = "Norvaldi, S.A. de C.V.";
// The most of a name the frame shows (columns 13 to 56, inside its box).
inline constexpr std::size_t kCompanyNameWidth = 44;

// The company as the program shows it and the SAT's files and the reports name it.
struct Company {
  std::string name;        // code page 437; kDefaultCompanyName when none is kept
  std::string rfc;         // code page 437; "" when none is kept
  bool name_kept = false;  // the name is the catalogue's own, not the default
};

// The company from what the catalogue keeps (Connection::company()).
Company company_from(const std::optional<CompanyData>& kept);

// The company of the catalogue `connection` holds. Throws RuntimeError as the database
// refuses the read.
Company company_of(Connection& connection);

// Whether `rfc` (UTF-8, as typed) is an RFC of the SAT's pattern:
// [A-ZÑ&]{3,4}[0-9]{2}[0-1][0-9][0-3][0-9][A-Z0-9]?[A-Z0-9]?[0-9A-Z]? in 12 or 13 characters.
bool is_rfc(std::string_view rfc);

// What is wrong with a company name given as UTF-8 text, in English (a message id of the
// command line's catalogue); nullptr when it may be kept (1 to 44 characters, all of code
// page 437, no control characters). `cp437_name` receives its code page 437 form.
const char* company_name_fault(std::string_view utf8, std::string& cp437_name);

}  // namespace catalogo
