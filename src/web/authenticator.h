// Checks a user's password: the machine's accounts through PAM in the server, a table of
// the test's own in its tests. The password is only passed through, never kept or logged.
#pragma once

#include <stdexcept>
#include <string>

namespace catalogo::web {

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // Whether `password` opens `user`'s account and the account may be used now, the attempt
  // coming from `remote` (an address). May block for seconds (PAM waits after a failure):
  // the server calls it off its network thread, from two threads at once at most.
  virtual bool check(const std::string& user, const std::string& password, const std::string& remote) = 0;
};

// The machine's accounts through PAM, under the service `catalogo` (/etc/pam.d/catalogo; PAM
// uses its "other" service when that file is missing). Authentication and the account's
// management checks (expired, locked) both have to pass.
class PamAuthenticator final : public Authenticator {
 public:
  explicit PamAuthenticator(std::string service = "catalogo") : service_(std::move(service)) {}
  bool check(const std::string& user, const std::string& password, const std::string& remote) override;

 private:
  std::string service_;
};

}  // namespace catalogo::web
