// The count of failed logins per remote address: each failure is answered only after a delay,
// and an address that fails too often within a window is locked out for a while, without its
// passwords being tried at all. Time is passed in; nothing here reads a clock.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace catalogo::web {

struct LoginPolicy {
  int max_failures = 5;                           // failures within `window` that lock out
  std::chrono::seconds window{15 * 60};           // how long a failure is remembered
  std::chrono::seconds lockout{15 * 60};          // how long an address stays locked out
  std::chrono::milliseconds failure_delay{2000};  // the wait before a failure is answered
};

class LoginGuard {
 public:
  using Time = std::chrono::steady_clock::time_point;

  explicit LoginGuard(LoginPolicy policy) : policy_(policy) {}

  const LoginPolicy& policy() const { return policy_; }

  // How long `address` stays locked out from `now`; nothing when it may try.
  std::optional<std::chrono::seconds> locked_out(const std::string& address, Time now) const;
  // Counts a failure; returns true when this one locks the address out.
  bool failed(const std::string& address, Time now);
  // A login that succeeded forgets the address's failures.
  void succeeded(const std::string& address) { records_.erase(address); }

 private:
  struct Record {
    int failures = 0;
    Time first{};         // of the failures counted now
    Time locked_until{};  // zero: not locked
  };
  // Drops the records that no longer count, so the table stays as small as the attacks.
  void forget_old(Time now);

  LoginPolicy policy_;
  std::map<std::string, Record> records_;
};

}  // namespace catalogo::web
