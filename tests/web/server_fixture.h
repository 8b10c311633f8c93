// The server on a loopback port of the system's choosing, run on a thread of its own, with a
// table of passwords for PAM, accounts of the test's own, a log kept in memory and the real
// program on a small temporary catalogue; and the clients the tests speak to it with: plain
// HTTP requests (optionally from another loopback address) and a browser tab's WebSocket,
// whose screen a terminal emulator shows. Every wait has a deadline and wakes on the event.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/vt_screen.h"
#include "support/catalogue_fixture.h"
#include "web/server.h"

namespace catalogo::web::testing {

using namespace std::chrono_literals;

class TablePasswords final : public Authenticator {
 public:
  explicit TablePasswords(std::map<std::string, std::string> passwords) : passwords_(std::move(passwords)) {}
  bool check(const std::string& user, const std::string& password, const std::string&) override {
    ++calls;
    const auto found = passwords_.find(user);
    return found != passwords_.end() && found->second == password;
  }
  std::atomic<int> calls{0};

 private:
  const std::map<std::string, std::string> passwords_;
};

class TableUsers final : public UserDirectory {
 public:
  explicit TableUsers(std::map<std::string, UserAccount> accounts) : accounts_(std::move(accounts)) {}
  std::optional<UserAccount> find(const std::string& name) const override {
    const auto found = accounts_.find(name);
    return found == accounts_.end() ? std::nullopt : std::optional(found->second);
  }

 private:
  const std::map<std::string, UserAccount> accounts_;
};

class MemoryLog final : public EventLog {
 public:
  void record(std::string_view event) override;
  // Waits until a line holds every one of `parts`; false at the deadline.
  bool wait_for(const std::vector<std::string>& parts, std::chrono::milliseconds deadline = 15s);
  std::vector<std::string> lines() const;
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

struct Reply {
  unsigned status = 0;
  std::string body;
  std::string set_cookie;
};

// One browser tab's WebSocket to /terminal; `status` is 101 when it was accepted, else the
// server's refusal.
class Tab {
 public:
  Tab(unsigned short port, const std::string& cookie, const std::string& origin);
  unsigned status() const { return status_; }
  // Takes the program's screen until `row` holds `text`; false at the deadline or on close.
  bool wait_for_text(int row, std::string_view text, std::chrono::milliseconds deadline = 20s);
  // Until the server closes the socket; false at the deadline.
  bool wait_closed(std::chrono::milliseconds deadline = 15s);
  void send(std::string_view bytes);
  // Closes the socket properly (a close frame), or cuts it as a network would.
  void close();
  void cut();
  const e2e::VtScreen& screen() const { return screen_; }

 private:
  bool pump_once(std::chrono::steady_clock::time_point until);
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> socket_;
  boost::beast::flat_buffer buffer_;
  e2e::VtScreen screen_{25, 80};
  unsigned status_ = 0;
  bool reading_ = false;
  bool closed_ = false;
};

class WebServerTest : public ::testing::Test {
 protected:
  // The accounts: ana (the server's own user, uid 4242), luis (another user), root; each with
  // a password in the table.
  void SetUp() override { start({}); }
  void TearDown() override { finish(); }
  void start(const std::function<void(ServerConfig&)>& adjust);
  void finish();

  std::string origin() const { return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_); }
  // Over TLS when the server speaks it (the test's own certificate, not verified).
  Reply request(const std::string& method, const std::string& target, const std::string& body = {},
                const std::map<std::string, std::string>& headers = {}, const std::string& from = "127.0.0.1");
  // The same over plain HTTP, whatever the server speaks.
  Reply plain_request(const std::string& method, const std::string& target);
  Reply login(const std::string& user, const std::string& password, const std::string& from = "127.0.0.1");
  // The session cookie of a login that must succeed, as a Cookie header's value.
  std::string logged_in(const std::string& user = "ana");
  std::unique_ptr<Tab> tab(const std::string& cookie) { return std::make_unique<Tab>(port_, cookie, origin()); }
  // A tab past the connection message, on the browse's first screen.
  std::unique_ptr<Tab> browsing(const std::string& cookie);

  TablePasswords passwords_{{{"ana", "ana-clave"}, {"luis", "luis-clave"}, {"root", "root-clave"}}};
  MemoryLog log_;
  std::unique_ptr<catalogo::testing::TempCatalogue> catalogue_;
  std::unique_ptr<TableUsers> users_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  unsigned short port_ = 0;
  bool tls_ = false;
};

}  // namespace catalogo::web::testing
