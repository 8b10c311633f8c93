/*
 * Keeps one record per address, which counts failures and then holds a lockout until both have
 * expired.
 */
#include "web/login_guard.h"

namespace catalogo::web {

std::optional<std::chrono::seconds> LoginGuard::locked_out(const std::string& address, Time now) const {
  const auto found = records_.find(address);
  if (found == records_.end() || found->second.locked_until <= now) return std::nullopt;
  // Rounded up, so 0.2 seconds left reads as 1 and not 0.
  return std::chrono::ceil<std::chrono::seconds>(found->second.locked_until - now);
}

bool LoginGuard::failed(const std::string& address, Time now) {
  forget_old(now);
  Record& record = records_[address];
  // The window runs from the first failure counted; later ones do not extend it.
  if (record.failures == 0) record.first = now;
  ++record.failures;
  if (record.failures < policy_.max_failures) return false;
  record.locked_until = now + policy_.lockout;
  // Counting starts afresh after the lockout; locked_until alone keeps the record meanwhile.
  record.failures = 0;
  return true;
}

void LoginGuard::forget_old(Time now) {
  for (auto it = records_.begin(); it != records_.end();) {
    const Record& r = it->second;
    const bool stale = r.locked_until <= now && (r.failures == 0 || r.first + policy_.window <= now);
    it = stale ? records_.erase(it) : std::next(it);
  }
}

}  // namespace catalogo::web
