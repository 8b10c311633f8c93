// Template expansion: "&color6,&color9" becomes the texts of COLOR6 and COLOR9 joined by a
// comma. Relies on Variables for the names visible to the running routine; knows nothing of
// colours, so any text variable can be named.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/variables.h"

namespace catalogo {

// Each "&name" whose name (a letter or underscore, then letters, digits and underscores, the
// longest such run; "_" alone is no name) is a visible variable holding a std::string is
// replaced by that text, together with one full stop directly after the name; the search
// goes on at the start of the inserted text, so references inside values expand too.
// References to unknown names or to values of another type stay as written. A value that
// keeps naming itself stops expanding after kMaxTemplateExpansions replacements, the rest
// of the text left as it stands then.
inline constexpr int kMaxTemplateExpansions = 1000;
std::string expand_template(std::string_view text, const Variables& vars);

}  // namespace catalogo
