// The server on a loopback port: the login and its refusals, the lock-out per address, the
// cookie and origin rules of the WebSocket, the programs' ends (a closed or cut socket, the
// idle limit, a logout) freeing the account they held, and the limit of tabs per user.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "e2e/pty_harness.h"
#include "support/temp_folder.h"
#include "web/serve_error.h"
#include "web/server_fixture.h"

namespace catalogo::web::testing {
namespace {

// These two texts on row 11 tell who holds the account: the label appears in the tab that got it,
// the other message in a tab that asked while it was held.
constexpr const char* kLabel = "Descripción :";
constexpr const char* kInUse = "Cuenta en uso por otro usuario";

TEST_F(WebServerTest, ServesThePageAndItsFilesAndNothingElse) {
  const Reply page = request("GET", "/");
  EXPECT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find("<form id=\"entrada\" method=\"post\" action=\"/login\""), std::string::npos);
  EXPECT_EQ(request("GET", "/xterm.js").status, 200u);
  // Two targets climb with dot segments, one names a folder beside the page's files and one is a
  // path of the machine itself; all four must end as a plain 404.
  for (const char* other : {"/index.html/../../etc/passwd", "/../CMakeLists.txt", "/node_modules/x", "/etc/passwd"}) {
    EXPECT_EQ(request("GET", other).status, 404u) << other;
  }
  EXPECT_EQ(request("GET", "/session").status, 401u);
}

TEST_F(WebServerTest, ALoginIsAnsweredAndLoggedByItsOutcomeWithoutThePassword) {
  struct Case {
    const char* user;
    const char* password;
    unsigned status;
    const char* logged;
  };
  // The refusals differ only in the log. The client gets the same 401 and body for a wrong
  // password, an unknown user and an account not allowed here, so a reply never tells which names
  // exist.
  for (const Case& c : {
           Case{"ana", "ana-clave", 200, "login user=ana from=127.0.0.1"},
           Case{"ana", "mala-clave", 401, "refused user=ana from=127.0.0.1 reason=wrong-password"},
           Case{"nadie", "ana-clave", 401, "refused user=nadie from=127.0.0.1 reason=unknown-user"},
           // Right passwords, but not for this server: root never, another user not when the
           // server runs as an ordinary one.
           Case{"root", "root-clave", 401, "refused user=root from=127.0.0.1 reason=not-allowed"},
           Case{"luis", "luis-clave", 401, "refused user=luis from=127.0.0.1 reason=not-allowed"},
       }) {
    const Reply reply = login(c.user, c.password);
    EXPECT_EQ(reply.status, c.status) << c.user << "/" << c.password << ": " << reply.body;
    // The log keeps the lines of earlier rows, so each row needs a text of its own: the user or
    // the reason makes it differ from those before it.
    EXPECT_TRUE(log_.wait_for({c.logged})) << log_.text();
    if (c.status == 200) {
      EXPECT_EQ(reply.set_cookie.find("catalogo_sesion="), 0u);
      EXPECT_NE(reply.set_cookie.find("; HttpOnly; SameSite=Strict"), std::string::npos) << reply.set_cookie;
      // Cutting at the first semicolon drops the attributes and leaves name=value, which is the
      // form a Cookie header carries. The session must then answer with the user's name.
      EXPECT_EQ(
          request("GET", "/session", {}, {{"Cookie", reply.set_cookie.substr(0, reply.set_cookie.find(';'))}}).body,
          "ana");
    } else {
      EXPECT_EQ(reply.body, "Usuario o contraseña incorrectos.\n");
      EXPECT_TRUE(reply.set_cookie.empty());
    }
    // No cookie goes with this logout, and it still answers 200: only the origin has to be right.
    ASSERT_EQ(request("POST", "/logout", {}, {{"Origin", origin()}}).status, 200u);  // the count starts again
    // A login that succeeds clears the failures counted for 127.0.0.1. The table holds four
    // refusals and three failures are enough to lock an address out, so without this a later row
    // could get 429 in place of its 401.
    login("ana", "ana-clave");
  }
  // Every password tried above, the wrong one included, contains this word, so a single search
  // covers them all.
  EXPECT_EQ(log_.text().find("clave"), std::string::npos) << log_.text();
}

TEST_F(WebServerTest, AnAccountThatMayNotLogInHereNeverHasItsPasswordTried) {
  // The table counts each call of check. Both passwords below are right, so an unchanged count
  // shows that the account was refused before its password was looked at.
  const int before = passwords_.calls;
  login("root", "root-clave");
  login("luis", "luis-clave");
  EXPECT_EQ(passwords_.calls, before);
  // An allowed account with a wrong password moves the count by one, which proves that the
  // equality above was not met by a counter that never moves.
  login("ana", "x");
  EXPECT_EQ(passwords_.calls, before + 1);
}

TEST_F(WebServerTest, AnAddressThatFailsTooOftenIsLockedOutOthersAreNot) {
  EXPECT_EQ(login("ana", "uno").status, 401u);
  EXPECT_EQ(login("ana", "dos").status, 401u);
  // The third failure is still answered as a wrong password; the lock-out it sets off shows only
  // from the next attempt, which gets 429 although its password is right.
  EXPECT_EQ(login("ana", "tres").status, 401u);
  EXPECT_TRUE(log_.wait_for({"reason=wrong-password", "locked-out-now"})) << log_.text();
  const int tried = passwords_.calls;
  const Reply locked = login("ana", "ana-clave");
  EXPECT_EQ(locked.status, 429u);
  EXPECT_NE(locked.body.find("Demasiados intentos fallidos"), std::string::npos) << locked.body;
  EXPECT_EQ(passwords_.calls, tried) << "a locked-out address has no password tried";
  EXPECT_TRUE(log_.wait_for({"refused user=ana from=127.0.0.1 reason=locked-out"})) << log_.text();
  EXPECT_EQ(login("ana", "ana-clave", "127.0.0.2").status, 200u) << "another address";
}

TEST_F(WebServerTest, ALoginOrLogoutFromAnotherSiteIsRefused) {
  // The three cases are no Origin at all, another host, and the right host and port under https
  // while this server speaks http. The credentials in the body are right, so the 403 can come only
  // from the origin.
  for (const auto& headers : std::vector<std::map<std::string, std::string>>{
           {}, {{"Origin", "http://evil.example"}}, {{"Origin", "https://127.0.0.1:" + std::to_string(port_)}}}) {
    EXPECT_EQ(request("POST", "/login", "usuario=ana&contrasena=ana-clave", headers).status, 403u);
  }
  const std::string cookie = logged_in();
  EXPECT_EQ(request("POST", "/logout", {}, {{"Cookie", cookie}, {"Origin", "http://evil.example"}}).status, 403u);
  EXPECT_EQ(request("GET", "/session", {}, {{"Cookie", cookie}}).status, 200u) << "the session is still there";
  EXPECT_TRUE(log_.wait_for({"refused from=127.0.0.1 reason=origin"})) << log_.text();
}

TEST_F(WebServerTest, AMalformedLoginIsABadRequest) {
  // In turn: no password, no user, a percent escape that is not hexadecimal, and an empty body.
  // The right Origin goes along, since otherwise the answer would be 403 before the form mattered.
  for (const char* body : {"usuario=ana", "contrasena=x", "usuario=%zz&contrasena=x", ""}) {
    EXPECT_EQ(request("POST", "/login", body, {{"Origin", origin()}}).status, 400u) << body;
  }
}

TEST_F(WebServerTest, TheTerminalNeedsTheSessionCookieAndThisSitesOrigin) {
  const std::string cookie = logged_in();
  struct Case {
    std::string cookie;
    std::string origin;
    unsigned status;
  };
  // Each refused row breaks one thing: a foreign origin, an empty one, no cookie, and a cookie
  // with the right name but a value that no login gave out. The last row joins the two good halves
  // and must be accepted.
  for (const Case& c : {Case{cookie, "http://evil.example", 403}, Case{cookie, "", 403}, Case{"", origin(), 401},
                        Case{"catalogo_sesion=" + std::string(64, 'a'), origin(), 401}, Case{cookie, origin(), 101}}) {
    Tab open(port_, c.cookie, c.origin);
    EXPECT_EQ(open.status(), c.status) << c.cookie << " / " << c.origin;
    // Status 101 only says that the WebSocket was opened; the text on the screen shows that a
    // program is running behind it.
    if (c.status == 101) {
      EXPECT_TRUE(open.wait_for_text(1, "Conectado con ADS remoto")) << open.screen().dump();
    }
  }
  EXPECT_TRUE(log_.wait_for({"refused from=127.0.0.1 reason=no-session"})) << log_.text();
}

TEST_F(WebServerTest, ASocketClosedOrCutHangsItsProgramUpAndFreesTheAccountItHeld) {
  const std::string cookie = logged_in();
  // Each round has one tab hold the account and a second one refused, then ends the first and lets
  // the second try again. The rounds differ in how the socket goes, which the log tells apart as
  // closed or network.
  for (const bool cut : {false, true}) {
    auto holder = browsing(cookie);
    holder->send("\r");
    ASSERT_TRUE(holder->wait_for_text(11, kLabel)) << holder->screen().dump();
    auto other = browsing(cookie);
    other->send("\r");
    ASSERT_TRUE(other->wait_for_text(11, kInUse)) << other->screen().dump();
    // This Enter answers the in-use message, so that the one sent after the holder's end asks for
    // the account again.
    other->send("\r");
    cut ? holder->cut() : holder->close();
    // The account is free only once the holder's program has ended, and that happens on the
    // server's side some time after the socket goes. Asking again before this line is logged could
    // still find it in use. Signal 1 is SIGHUP.
    ASSERT_TRUE(log_.wait_for({"end user=ana", "signal=1", cut ? "after=network" : "after=closed"})) << log_.text();
    other->send("\r");
    EXPECT_TRUE(other->wait_for_text(11, kLabel)) << other->screen().dump();
    other->close();
    ASSERT_TRUE(log_.wait_for({"end user=ana", "after=closed"}));
  }
}

TEST_F(WebServerTest, TheProgramEndingClosesTheSocket) {
  auto open = browsing(logged_in());
  // Escape on the first screen makes the program leave by itself, so the log shows an exit code
  // and not a signal.
  open->send("\x1b");
  EXPECT_TRUE(open->wait_closed()) << open->screen().dump();
  EXPECT_TRUE(log_.wait_for({"end user=ana", "exit=0", "after=program"})) << log_.text();
}

TEST_F(WebServerTest, ALogoutEndsTheSessionAndItsPrograms) {
  const std::string cookie = logged_in();
  auto open = browsing(cookie);
  const Reply reply = request("POST", "/logout", {}, {{"Cookie", cookie}, {"Origin", origin()}});
  EXPECT_EQ(reply.status, 200u);
  // Max-Age=0 makes the browser drop its cookie at once.
  EXPECT_NE(reply.set_cookie.find("Max-Age=0"), std::string::npos);
  EXPECT_TRUE(log_.wait_for({"logout user=ana from=127.0.0.1"})) << log_.text();
  EXPECT_TRUE(open->wait_closed());
  EXPECT_TRUE(log_.wait_for({"end user=ana", "signal=1", "after=logout"})) << log_.text();
  // The old cookie value is presented again on purpose: the server must have forgotten the
  // session, whatever the client kept.
  EXPECT_EQ(tab(cookie)->status(), 401u);
}

// Starts the server with tight limits in place of the defaults. Both tests run under both limits,
// so a tab left without keys lives only about 1.5 seconds in the tab-limit test too; slow steps
// added while its first tab must stay open would use up that time.
class LimitedServerTest : public WebServerTest {
 protected:
  void SetUp() override {
    start([](ServerConfig& config) {
      config.sessions.tabs_per_user = 1;
      config.sessions.idle = 1500ms;
    });
  }
};

TEST_F(LimitedServerTest, AUserHasNoMoreTabsThanTheLimit) {
  const std::string cookie = logged_in();
  auto first = browsing(cookie);
  EXPECT_EQ(tab(cookie)->status(), 429u);
  EXPECT_TRUE(log_.wait_for({"refused user=ana from=127.0.0.1 reason=session-limit"})) << log_.text();
  first->close();
  // The tab stops counting when its program has ended, not when close returns, so the new attempt
  // waits for the log line.
  ASSERT_TRUE(log_.wait_for({"end user=ana", "after=closed"})) << log_.text();
  EXPECT_EQ(tab(cookie)->status(), 101u);
}

TEST_F(LimitedServerTest, ATabWithoutKeysForTheIdleLimitIsHungUp) {
  auto open = browsing(logged_in());
  EXPECT_TRUE(open->wait_closed());
  EXPECT_TRUE(log_.wait_for({"end user=ana", "signal=1", "after=idle"})) << log_.text();
}

// A certificate of the test's own (openssl), and the server speaking TLS only.
class TlsServerTest : public WebServerTest {
 protected:
  void SetUp() override {
    // The subject on the command line and the unencrypted key (-nodes) keep openssl from asking
    // anything, as it has no terminal to ask on. The files must exist before start, whose
    // configuration names them.
    const auto made = e2e::run_without_terminal(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
         "-keyout", (folder_.path() / "key.pem").string(), "-out", (folder_.path() / "cert.pem").string()});
    ASSERT_EQ(made.status, e2e::ExitStatus::exit_code(0)) << made.err;
    start([this](ServerConfig& config) {
      config.tls = TlsFiles{(folder_.path() / "cert.pem").string(), (folder_.path() / "key.pem").string()};
    });
  }
  // The folder outlasts the server: TearDown calls finish before the test object and its members
  // are destroyed.
  catalogo::testing::TempFolder folder_{"web-tls"};
};

TEST_F(TlsServerTest, TheSessionCookieIsSecureAndPlainHttpGetsNoAnswer) {
  const Reply reply = login("ana", "ana-clave");
  ASSERT_EQ(reply.status, 200u) << reply.body;
  EXPECT_NE(reply.set_cookie.find("; HttpOnly; SameSite=Strict; Secure"), std::string::npos) << reply.set_cookie;
  const std::string cookie = reply.set_cookie.substr(0, reply.set_cookie.find(';'));
  EXPECT_EQ(request("GET", "/session", {}, {{"Cookie", cookie}}).body, "ana");
  EXPECT_EQ(request("POST", "/login", "usuario=ana&contrasena=ana-clave",
                    {{"Origin", "http://127.0.0.1:" + std::to_string(port_)}})
                .status,
            403u)
      << "the plain scheme is another site";
  // The port expects a TLS handshake, so a plain request ends in an exception and not in a reply
  // with a status.
  EXPECT_ANY_THROW(plain_request("GET", "/"));
}

TEST(ServerTransport, WithoutTlsItRefusesToListenBeyondThisMachine) {
  MemoryLog log;
  TablePasswords passwords({});
  TableUsers users({});
  const Assets assets(CATALOGO_WEB_DIR);
  ServerConfig config;
  config.listen = parse_listen("0.0.0.0:0");
  try {
    // The refusal comes from the constructor, so no thread or client is needed here; reaching the
    // next line means that the server accepted the address.
    Server server(config, ServerParts{passwords, users, log, assets});
    ADD_FAILURE() << "listening on every address without TLS";
  } catch (const ServeError& error) {
    EXPECT_EQ(error.kind(), ServeError::Kind::kNotLoopback);
  }
  // The address stays 0.0.0.0. With TLS configured it is no longer the reason to refuse, so the
  // error changes from kNotLoopback to kTls, for the files that cannot be read.
  config.tls = TlsFiles{"/nonexistent/cert.pem", "/nonexistent/key.pem"};
  try {
    Server server(config, ServerParts{passwords, users, log, assets});
    ADD_FAILURE() << "a certificate that is not there";
  } catch (const ServeError& error) {
    EXPECT_EQ(error.kind(), ServeError::Kind::kTls);
  }
}

TEST(ServeCommand, SaysWhyItRefusesAnAddressOrHalfATlsPair) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  // These run the real program, so they cover its exit code and its message on standard error. A
  // host name such as localhost is refused too, even with a valid port.
  for (const Case& c : {Case{{"serve", "--listen", "0.0.0.0:0"}, "listens only on this machine"},
                        Case{{"serve", "--listen", "localhost:8080"}, "is not ADDRESS:PORT"},
                        Case{{"serve", "--cert", "c.pem"}, "give both --cert and --key"}}) {
    std::vector<std::string> argv{CATALOGO_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto run = e2e::run_without_terminal(argv);
    EXPECT_EQ(run.status, e2e::ExitStatus::exit_code(1)) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST(ServeCommand, SaysItInSpanishUnderASpanishLocale) {
  // Asking for the locale here only finds out whether the machine has it; the next line puts this
  // process back to "C". The program gets the language from LC_ALL, which env sets for it alone.
  if (std::setlocale(LC_MESSAGES, "es_MX.UTF-8") == nullptr) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  std::setlocale(LC_MESSAGES, "C");
  const auto run = e2e::run_without_terminal(
      {"/usr/bin/env", "LC_ALL=es_MX.UTF-8", CATALOGO_BINARY, "serve", "--listen", "0.0.0.0:0"});
  EXPECT_EQ(run.status, e2e::ExitStatus::exit_code(1)) << run.err;
  EXPECT_NE(run.err.find("escucha solo en este equipo"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace catalogo::web::testing
