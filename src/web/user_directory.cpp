/*
 * Looks an account up in the system's passwd database, copies it into a value of its own, then
 * adds its group list and umask. The umask comes from the comment field and the text of
 * /etc/login.defs, which is read again on each successful lookup.
 */
#include "web/user_directory.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace catalogo::web {
namespace {

std::optional<mode_t> octal(std::string_view text) {
  unsigned value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
  // The whole text must be octal digits: "027" gives 23 decimal, while "028" stops at the 8 and is
  // refused.
  if (error != std::errc() || stop != text.data() + text.size() || text.empty() || value > 0777) return std::nullopt;
  return static_cast<mode_t>(value);
}

// A file that can't be opened gives an empty text, so the umask falls through to 022.
std::string file_text(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

mode_t account_umask(const std::string& gecos, const std::string& login_defs) {
  std::istringstream fields(gecos);
  for (std::string field; std::getline(fields, field, ',');) {
    if (field.starts_with("umask=")) {
      if (auto mask = octal(std::string_view(field).substr(6))) return *mask;
    }
  }
  std::istringstream lines(login_defs);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && key == "UMASK") {
      // An unreadable value doesn't end the search; a later UMASK line may still supply one.
      if (auto mask = octal(value)) return *mask;
    }
  }
  return 022;
}

std::optional<UserAccount> SystemUsers::find(const std::string& name) const {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // The strings of entry live in buffer, so each retry with a doubled buffer fills them afresh.
  while (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return std::nullopt;
  UserAccount account{found->pw_name, found->pw_uid, found->pw_gid, found->pw_dir, found->pw_shell, {}, 022};
  int count = 32;
  account.groups.resize(static_cast<std::size_t>(count));
  // When the list is too short, the call puts the needed size in count.
  while (::getgrouplist(found->pw_name, found->pw_gid, account.groups.data(), &count) < 0) {
    account.groups.resize(static_cast<std::size_t>(count));
  }
  account.groups.resize(static_cast<std::size_t>(count));
  account.umask = account_umask(found->pw_gecos != nullptr ? found->pw_gecos : "", file_text("/etc/login.defs"));
  return account;
}

}  // namespace catalogo::web
