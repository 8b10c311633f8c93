// The command line's messages in the user's language, through gettext: the message ids are
// the English texts, and the Spanish catalogue (po/es.po, built into catalogo.mo) answers
// whenever LC_MESSAGES, or LANG, names a Spanish locale that the system has. The screens'
// texts are the system's own and never pass through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/common/message.h"

namespace catalogo {

// Sets the messages' locale from the environment and finds the catalogue beside the
// executable, in `folder` (`locale/`, in the build tree) or under its installation prefix
// (`../share/locale`). Touches no other part of the locale: numbers and texts read and
// written stay in the C locale's forms.
void init_messages(const std::filesystem::path& folder);

// The message `id` in the user's language, its {1}, {2} … replaced by `arguments`.
std::string tr(const char* id, std::initializer_list<std::string_view> arguments = {});
// The same for a count `n`: `singular` or `plural` as the language's rule for n says.
std::string tr_count(const char* singular, const char* plural, std::int64_t n,
                     std::initializer_list<std::string_view> arguments = {});

// A message raised below, in the user's language; tr_cp437 for one whose values are code page
// 437 text (the table's own), which it shows as UTF-8.
std::string tr(const Message& message);
std::string tr_cp437(const Message& message);

}  // namespace catalogo
