// The web front's server: HTTP for the page and the login, a WebSocket per browser tab
// relaying one TerminalProgram, over TLS when given a certificate. One network thread runs
// every connection; logins are checked on worker threads (PAM may block for seconds) and
// answered on the network thread. Relies on Boost.Beast and Asio, OpenSSL for TLS, and the
// parts handed in: the authenticator, the accounts, the log and the page's files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "web/assets.h"
#include "web/authenticator.h"
#include "web/event_log.h"
#include "web/listen_address.h"
#include "web/login_guard.h"
#include "web/session_table.h"
#include "web/terminal_program.h"
#include "web/user_directory.h"

namespace catalogo::web {

struct TlsFiles {
  std::string certificate;  // PEM, the chain
  std::string key;          // PEM
};

struct ServerConfig {
  ListenAddress listen;
  std::optional<TlsFiles> tls;
  LoginPolicy login;
  SessionPolicy sessions;
  // Root may let in any account but root's; any other user only itself.
  uid_t server_uid = 0;
  ProgramLaunch program;
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  SessionTable::TokenSource new_token = random_token;
};

struct ServerParts {
  Authenticator& authenticator;
  const UserDirectory& users;
  EventLog& log;
  const Assets& assets;
};

class Server {
 public:
  // Loads the certificate and binds the address. Throws ServeError: kNotLoopback (no TLS on
  // another address), kTls, kCannotListen.
  Server(ServerConfig config, ServerParts parts);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port bound (the one the system chose for port 0).
  unsigned short port() const;
  // Serves until stop(); then hangs every program up and returns once they have ended.
  void run();
  // Safe from any thread.
  void stop();
  // stop() when one of `signals` arrives (SIGTERM, SIGINT); call before run().
  void stop_on(std::initializer_list<int> signals);

  struct Impl;  // the connections' shared state, in server.cpp

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace catalogo::web
