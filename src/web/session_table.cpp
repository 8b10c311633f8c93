/*
 * Keeps login sessions by token and open tabs by user name, two maps joined only by that name:
 * while a user holds a tab, none of that user's sessions can expire. Expiry has no timer; it
 * happens inside open and find. Nothing here locks, so calls on one table must not overlap.
 */
#include "web/session_table.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace catalogo::web {

std::string SessionTable::open(const std::string& user, const std::string& address, Time now) {
  // Sessions that ran idle are dropped here, so the table never outgrows its users.
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // The limit itself counts as idle: with 30 minutes, a session last seen at 10:00 is dropped at
    // 10:30 exactly.
    const bool idle = tabs(it->second.user) == 0 && it->second.last_seen + policy_.idle <= now;
    it = idle ? sessions_.erase(it) : std::next(it);
  }
  std::string token = new_token_();
  sessions_[token] = Session{user, address, now};
  return token;
}

std::optional<Session> SessionTable::find(const std::string& token, Time now) {
  const auto found = sessions_.find(token);
  if (found == sessions_.end()) return std::nullopt;
  Session& session = found->second;
  if (tabs(session.user) == 0 && session.last_seen + policy_.idle <= now) {
    sessions_.erase(found);
    return std::nullopt;
  }
  // A successful lookup restarts the idle limit; the caller gets a copy, so changing it leaves the
  // table as it was.
  session.last_seen = now;
  return session;
}

std::optional<Session> SessionTable::close(const std::string& token) {
  const auto found = sessions_.find(token);
  if (found == sessions_.end()) return std::nullopt;
  Session session = found->second;
  sessions_.erase(found);
  return session;
}

bool SessionTable::take_tab(const std::string& user) {
  // A user not yet counted starts at 0; with a limit of 4, a fifth tab is refused.
  int& count = tabs_[user];
  if (count >= policy_.tabs_per_user) return false;
  ++count;
  return true;
}

void SessionTable::give_tab(const std::string& user) {
  const auto found = tabs_.find(user);
  // The entry goes with the last tab; a call for a user without one changes nothing.
  if (found != tabs_.end() && --found->second <= 0) tabs_.erase(found);
}

int SessionTable::tabs(const std::string& user) const {
  const auto found = tabs_.find(user);
  return found == tabs_.end() ? 0 : found->second;
}

std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    // High four bits first: byte 0xa7 becomes "a7", so 32 bytes give 64 characters.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace catalogo::web
