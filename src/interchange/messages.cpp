#include "interchange/messages.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <vector>

#include "platform/common/cp437.h"

namespace catalogo {
namespace {

constexpr const char* kDomain = "catalogo";

std::string translated(const char* singular, const char* plural, std::int64_t n) {
  return plural == nullptr ? gettext(singular) : ngettext(singular, plural, static_cast<unsigned long>(n));
}

}  // namespace

void init_messages(const std::filesystem::path& folder) {
  std::setlocale(LC_MESSAGES, "");
  for (const auto& candidate : {folder / "locale", folder / CATALOGO_INSTALLED_LOCALE_DIR}) {
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) {
      bindtextdomain(kDomain, candidate.c_str());
      break;
    }
  }
  // The terminal's texts are UTF-8 whatever the character type of the locale (left as C):
  // ours, and the system's own (strerror's "Conexión rehusada"), which gettext would otherwise
  // bring down to ASCII with a "?" for every accent.
  bind_textdomain_codeset(kDomain, "UTF-8");
  bind_textdomain_codeset("libc", "UTF-8");
  textdomain(kDomain);
}

std::string tr(const char* id, std::initializer_list<std::string_view> arguments) {
  return filled(gettext(id), std::vector<std::string>(arguments.begin(), arguments.end()));
}

std::string tr_count(const char* singular, const char* plural, std::int64_t n,
                     std::initializer_list<std::string_view> arguments) {
  return filled(translated(singular, plural, n), std::vector<std::string>(arguments.begin(), arguments.end()));
}

std::string tr(const Message& message) {
  return message.render(translated, [](const std::string& text) { return text; });
}

std::string tr_cp437(const Message& message) {
  return message.render(translated, [](const std::string& text) { return cp437::to_utf8(text); });
}

}  // namespace catalogo
