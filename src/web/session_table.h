// The logged-in sessions: a random token (the cookie's value) names each one, with its user
// and address; and the count of open tabs (programs) per user, held to a limit. A session
// without an open tab ends after the idle limit. Time is passed in; the token source is
// handed in so that tests can name their sessions.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace catalogo::web {

struct SessionPolicy {
  int tabs_per_user = 4;                           // programs one user may run at once
  std::chrono::milliseconds idle{30 * 60 * 1000};  // a tab, or a session without tabs, ends after this
  std::chrono::seconds hangup_grace{10};           // after SIGHUP, the wait before SIGKILL
};

struct Session {
  std::string user;
  std::string address;
  std::chrono::steady_clock::time_point last_seen;
};

class SessionTable {
 public:
  using Time = std::chrono::steady_clock::time_point;
  using TokenSource = std::function<std::string()>;

  SessionTable(SessionPolicy policy, TokenSource new_token) : policy_(policy), new_token_(std::move(new_token)) {}

  const SessionPolicy& policy() const { return policy_; }

  // A new session for `user`; returns its token.
  std::string open(const std::string& user, const std::string& address, Time now);
  // The session `token` names, seen now; nothing when there is none or it ran idle.
  std::optional<Session> find(const std::string& token, Time now);
  // Ends the session; returns it, or nothing when there was none.
  std::optional<Session> close(const std::string& token);

  // A tab for `user` when under the limit (true), counted until give_tab.
  bool take_tab(const std::string& user);
  void give_tab(const std::string& user);
  int tabs(const std::string& user) const;

 private:
  SessionPolicy policy_;
  TokenSource new_token_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, int> tabs_;
};

// 32 bytes from the system's random source, in hex. Throws std::system_error when it fails.
std::string random_token();

}  // namespace catalogo::web
