// The machine's accounts by name (the passwd database), and what a program run for one of
// them takes from it: ids, groups, home, and the umask pam_umask would give (a "umask=" in
// the account's comment field, else UMASK in /etc/login.defs, else 022).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace catalogo::web {

struct UserAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
  std::string shell;
  std::vector<gid_t> groups;  // the primary group and every group that lists the user
  mode_t umask = 022;
};

class UserDirectory {
 public:
  virtual ~UserDirectory() = default;
  // The account named `name`; nothing when there is none.
  virtual std::optional<UserAccount> find(const std::string& name) const = 0;
};

class SystemUsers final : public UserDirectory {
 public:
  std::optional<UserAccount> find(const std::string& name) const override;
};

// The umask a "umask=NNN" field of `gecos` sets, else the one of `login_defs` (the text of
// /etc/login.defs), else 022.
mode_t account_umask(const std::string& gecos, const std::string& login_defs);

}  // namespace catalogo::web
