// The rules of the web front without a socket: cookies, origins, the login form, the listen
// address and its loopback rule, the failed-login count and the session table, the umask.
#include <gtest/gtest.h>

#include <chrono>

#include "web/http_rules.h"
#include "web/listen_address.h"
#include "web/login_guard.h"
#include "web/serve_error.h"
#include "web/session_table.h"
#include "web/user_directory.h"

namespace catalogo::web {
namespace {

using namespace std::chrono_literals;

// The name has to match whole, so an extra letter on either side is another cookie. Spaces around
// the name and the value are trimmed, and a name without "=" counts as absent.
TEST(CookieValue, FindsTheNamedCookieAmongOthers) {
  struct Case {
    const char* header;
    std::optional<std::string> expected;
  };
  for (const Case& c :
       {Case{"catalogo_sesion=abc", "abc"}, Case{"a=1; catalogo_sesion=abc; b=2", "abc"},
        Case{"  catalogo_sesion = abc  ", "abc"}, Case{"xcatalogo_sesion=abc", std::nullopt},
        Case{"catalogo_sesionx=abc", std::nullopt}, Case{"", std::nullopt}, Case{"catalogo_sesion", std::nullopt}}) {
    EXPECT_EQ(cookie_value(c.header, kCookieName), c.expected) << c.header;
  }
}

// The first two checks compare the whole header text, so the order of the attributes matters too.
TEST(SessionCookie, ScriptsCannotReadItAndOnlyThisSiteGetsItSecureWithTls) {
  EXPECT_EQ(session_cookie("t0k", false), "catalogo_sesion=t0k; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(session_cookie("t0k", true), "catalogo_sesion=t0k; Path=/; HttpOnly; SameSite=Strict; Secure");
  EXPECT_NE(cleared_cookie(true).find("Max-Age=0"), std::string::npos);
  EXPECT_NE(cleared_cookie(true).find("Secure"), std::string::npos);
}

TEST(SameOrigin, IsTheSchemeOfTheTransportAndTheHostExactly) {
  struct Case {
    const char* origin;
    const char* host;
    bool tls;
    bool same;
  };
  for (const Case& c : {
           Case{"http://127.0.0.1:8080", "127.0.0.1:8080", false, true},
           Case{"https://contabilidad.example:8443", "contabilidad.example:8443", true, true},
           Case{"http://contabilidad.example:8443", "contabilidad.example:8443", true, false},  // scheme
           Case{"https://127.0.0.1:8080", "127.0.0.1:8080", false, false},
           Case{"http://evil.example", "127.0.0.1:8080", false, false},
           Case{"http://127.0.0.1:8081", "127.0.0.1:8080", false, false},
           Case{"http://127.0.0.1:8080.evil.example", "127.0.0.1:8080", false, false},
           Case{"", "127.0.0.1:8080", false, false},  // no Origin at all
           Case{"null", "127.0.0.1:8080", false, false},
           Case{"http://", "", false, false},
       }) {
    EXPECT_EQ(same_origin(c.origin, c.host, c.tls), c.same) << c.origin << " / " << c.host;
  }
}

TEST(ParseForm, DecodesTheFieldsAndRefusesMalformedBodies) {
  // Fields are split before they are decoded: %26 and %3D become "&" and "=" inside the value and
  // do not start a new field. A "+" is a space, and %C3%AD are the two UTF-8 bytes of one letter.
  const auto form = parse_form("usuario=ana+mar%C3%ADa&contrasena=a%26b%3Dc%25");
  ASSERT_TRUE(form);
  // The literal is in two pieces because a hex escape takes every hex digit after it, and the
  // final "a" is one.
  EXPECT_EQ(form->at("usuario"),
            "ana mar\xC3\xAD"
            "a");
  EXPECT_EQ(form->at("contrasena"), "a&b=c%");
  EXPECT_EQ(parse_form("a=&b")->at("b"), "");
  // An escape that is cut short or not hexadecimal refuses the whole body, and so does a repeated
  // name, which would leave it unclear which value counts.
  for (const char* bad : {"a=%", "a=%4", "a=%zz", "a=1&a=2"}) EXPECT_FALSE(parse_form(bad)) << bad;
}

// Newlines, spaces, quotes and control characters each become one "?", so a user name cannot start
// a new log line or a new field. The "=" stays, and 100 characters are cut to 64.
TEST(Loggable, KeepsALogLineOneLineAndShort) {
  EXPECT_EQ(loggable("ana"), "ana");
  EXPECT_EQ(loggable("ana\nlogin user=root"), "ana?login?user=root");
  EXPECT_EQ(loggable("\"x\"\x1b[2J"), "?x??[2J");
  EXPECT_EQ(loggable(std::string(100, 'a')).size(), 64u);
}

TEST(ParseListen, TakesNumericAddressesWithAPort) {
  struct Case {
    const char* text;
    const char* address;
    unsigned short port;
    bool loopback;
  };
  for (const Case& c : {Case{"127.0.0.1:8080", "127.0.0.1", 8080, true}, Case{"127.0.0.5:0", "127.0.0.5", 0, true},
                        Case{"[::1]:8443", "::1", 8443, true}, Case{"0.0.0.0:8443", "0.0.0.0", 8443, false},
                        Case{"192.168.1.10:443", "192.168.1.10", 443, false}, Case{"[::]:80", "::", 80, false}}) {
    const ListenAddress listen = parse_listen(c.text);
    EXPECT_EQ(listen.address, c.address) << c.text;
    EXPECT_EQ(listen.port, c.port) << c.text;
    EXPECT_EQ(listen.loopback, c.loopback) << c.text;
  }
  // Host names are not looked up, and 65536 is one above the largest port.
  for (const char* bad :
       {"localhost:8080", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:80x", "::1:80", ":8080", "[::1]"}) {
    try {
      parse_listen(bad);
      ADD_FAILURE() << bad << " was taken";
    } catch (const ServeError& error) {
      EXPECT_EQ(error.kind(), ServeError::Kind::kBadListen) << bad;
    }
  }
}

TEST(CheckTransport, WithoutTlsOnlyLoopbackAddresses) {
  EXPECT_NO_THROW(check_transport(parse_listen("127.0.0.1:8080"), false));
  EXPECT_NO_THROW(check_transport(parse_listen("[::1]:8080"), false));
  EXPECT_NO_THROW(check_transport(parse_listen("0.0.0.0:8443"), true));
  // The wildcard addresses are refused as well, since they take connections on every interface.
  for (const char* open : {"0.0.0.0:8080", "192.168.1.10:8080", "[::]:8080"}) {
    try {
      check_transport(parse_listen(open), false);
      ADD_FAILURE() << open << " was allowed without TLS";
    } catch (const ServeError& error) {
      EXPECT_EQ(error.kind(), ServeError::Kind::kNotLoopback) << open;
    }
  }
  EXPECT_TRUE(default_listen(false).loopback);
  EXPECT_FALSE(default_listen(true).loopback);
}

class LoginGuardTest : public ::testing::Test {
 protected:
  // The tests hand their own times to the guard, so minutes pass without sleeping.
  LoginGuard::Time t0{std::chrono::hours(1000)};
  // Three failures within 600 s lock an address out for 900 s.
  LoginGuard guard{LoginPolicy{3, 600s, 900s, 0ms}};
};

// failed() returns true on the failure that reaches the limit. The lockout runs from that third
// failure, at 2 s, so it is over at exactly 902 s; one millisecond earlier the time left is given
// as 1 s, rounded up.
TEST_F(LoginGuardTest, LocksAnAddressOutAtTheLimitForTheLockout) {
  EXPECT_FALSE(guard.failed("10.0.0.1", t0));
  EXPECT_FALSE(guard.failed("10.0.0.1", t0 + 1s));
  EXPECT_FALSE(guard.locked_out("10.0.0.1", t0 + 1s));
  EXPECT_TRUE(guard.failed("10.0.0.1", t0 + 2s));
  EXPECT_EQ(guard.locked_out("10.0.0.1", t0 + 2s), 900s);
  EXPECT_EQ(guard.locked_out("10.0.0.1", t0 + 902s - 1ms), 1s);
  EXPECT_FALSE(guard.locked_out("10.0.0.1", t0 + 902s));
  EXPECT_FALSE(guard.locked_out("10.0.0.2", t0 + 2s)) << "another address is not locked out";
}

TEST_F(LoginGuardTest, FailuresOlderThanTheWindowNoLongerCount) {
  guard.failed("10.0.0.1", t0);
  guard.failed("10.0.0.1", t0 + 1s);
  // The first failure is now 601 s old and has dropped out, so this third one does not reach the
  // limit.
  EXPECT_FALSE(guard.failed("10.0.0.1", t0 + 601s));
  EXPECT_FALSE(guard.locked_out("10.0.0.1", t0 + 601s));
}

TEST_F(LoginGuardTest, ASuccessForgetsTheFailures) {
  guard.failed("10.0.0.1", t0);
  guard.failed("10.0.0.1", t0);
  guard.succeeded("10.0.0.1");
  // Had the success not cleared the count, this would already be the third failure and lock the
  // address.
  EXPECT_FALSE(guard.failed("10.0.0.1", t0));
  EXPECT_FALSE(guard.failed("10.0.0.1", t0));
  EXPECT_TRUE(guard.failed("10.0.0.1", t0));
}

TEST(SessionTableTest, ASessionIsFoundByItsTokenUntilClosedOrIdle) {
  int next = 0;
  // Limits of two tabs per user and 60 s idle; the counter makes the tokens predictable.
  SessionTable table({2, 60s, 1s}, [&] { return "token" + std::to_string(++next); });
  const SessionTable::Time t0{std::chrono::hours(1000)};
  const std::string ana = table.open("ana", "10.0.0.1", t0);
  EXPECT_EQ(ana, "token1");
  EXPECT_EQ(table.find(ana, t0 + 59s)->user, "ana");
  // The look at 59 s restarted the idle time, so 118 s is again 59 s later. The next look, at 178
  // s, comes a full 60 s after this one, and the limit itself already ends the session.
  EXPECT_TRUE(table.find(ana, t0 + 118s)) << "being seen keeps it";
  EXPECT_FALSE(table.find(ana, t0 + 178s)) << "idle for the limit ends it";
  EXPECT_FALSE(table.find("token9", t0));
  const std::string luis = table.open("luis", "10.0.0.2", t0);
  ASSERT_TRUE(table.take_tab("luis"));
  EXPECT_TRUE(table.find(luis, t0 + 3600s)) << "a session with an open tab does not run idle";
  EXPECT_EQ(table.close(luis)->user, "luis");
  // Asked at t0, so that idleness cannot be the reason it is gone.
  EXPECT_FALSE(table.find(luis, t0));
  EXPECT_FALSE(table.close(luis));
}

// Tabs are counted by user name, with no session opened here; giving one back makes room for
// exactly one more.
TEST(SessionTableTest, TabsPerUserAreHeldToTheLimit) {
  SessionTable table({2, 60s, 1s}, [] { return std::string("t"); });
  EXPECT_TRUE(table.take_tab("ana"));
  EXPECT_TRUE(table.take_tab("ana"));
  EXPECT_FALSE(table.take_tab("ana"));
  EXPECT_TRUE(table.take_tab("luis")) << "the limit is per user";
  table.give_tab("ana");
  EXPECT_EQ(table.tabs("ana"), 1);
  EXPECT_TRUE(table.take_tab("ana"));
}

TEST(RandomToken, Is64HexDigitsAndNeverTheSame) {
  const std::string a = random_token(), b = random_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// The values are octal. A value that does not parse falls through to the next source: "umask=9" is
// not octal, so 007 is taken from the login definitions, and "0777x" leaves the default 022.
TEST(AccountUmask, TheCommentFieldThenLoginDefsThen022) {
  struct Case {
    const char* gecos;
    const char* login_defs;
    mode_t expected;
  };
  for (const Case& c : {Case{"Ana,,,,umask=002", "UMASK 027\n", 002}, Case{"Ana", "# x\nUMASK\t\t027\n", 027},
                        Case{"Ana,umask=9", "UMASK 007", 007}, Case{"", "", 022}, Case{"", "UMASK 0777x", 022},
                        Case{"Ana,umask=", "UMASK 077", 077}}) {
    EXPECT_EQ(account_umask(c.gecos, c.login_defs), c.expected) << c.gecos << " / " << c.login_defs;
  }
}

}  // namespace
}  // namespace catalogo::web
