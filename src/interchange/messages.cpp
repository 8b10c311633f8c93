#include "interchange/messages.h"

#include <libintl.h>

#include <clocale>
#include <filesystem>

namespace catalogo {
namespace {

constexpr const char* kDomain = "catalogo";

// `text` with its {1}, {2} … replaced by `arguments`.
std::string filled(std::string text, std::initializer_list<std::string_view> arguments) {
  int number = 1;
  for (const std::string_view argument : arguments) {
    const std::string mark = "{" + std::to_string(number++) + "}";
    if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), argument);
  }
  return text;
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
  return filled(gettext(id), arguments);
}

std::string tr_count(const char* singular, const char* plural, std::int64_t n,
                     std::initializer_list<std::string_view> arguments) {
  return filled(ngettext(singular, plural, static_cast<unsigned long>(n)), arguments);
}

}  // namespace catalogo
