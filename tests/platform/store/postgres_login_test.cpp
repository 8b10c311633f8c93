// Logging in to the server store: the settings' user and password, libpq's password file,
// a refused login and an unreachable server as a failed connection, and no password in any
// message about it.
#include <gtest/gtest.h>

#include "platform/store/connect/open_connection.h"
#include "platform/store/postgres_fixture.h"
#include "platform/store/store_errors.h"

namespace catalogo::pg_test {
namespace {

// Every text of the error that the screen, the command line or the log could show.
std::string all_text(const RuntimeError& error) {
  const auto& info = error.info();
  return std::string(error.what()) + "|" + info.description + "|" + info.filename + "|" + info.operation + "|" +
         info.detail.english();
}

class PgLoginTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    user_ = env("CATALOGO_TEST_PG_USER");
    password_ = env("CATALOGO_TEST_PG_PASSWORD");
    ASSERT_FALSE(user_.empty());
    ASSERT_FALSE(password_.empty());
    // Without the password file, so that only the settings' password can log in. The URI
    // already names the test role; the settings' user must win over it.
    no_passfile_uri_ = with_parameter(base_uri_, "passfile=/nonexistent");
  }

  // Tries to log in; returns the error, or nothing when the login worked.
  static std::optional<RuntimeError> login(const ConnectionSettings& settings) {
    return error_of([&] { postgres::open_connection(settings); });
  }

  std::string user_;
  std::string password_;
  std::string no_passfile_uri_;
};

TEST_F(PgLoginTest, TheSettingsPasswordLogsIn) {
  EXPECT_FALSE(login({no_passfile_uri_, user_, password_}).has_value());
}

TEST_F(PgLoginTest, ThePasswordFileLogsInWhenTheSettingsHaveNone) {
  EXPECT_FALSE(login({base_uri_, user_, ""}).has_value());
  // And it is the file that did it: without it, the same login fails.
  EXPECT_TRUE(login({no_passfile_uri_, user_, ""}).has_value());
}

TEST_F(PgLoginTest, RefusedLoginsFailAsAConnectionAndNeverShowThePassword) {
  const std::string wrong =
      "Contrase\xc3\xb1"
      "a-equivocada-7731";
  const std::string uri_path = no_passfile_uri_.substr(std::string("postgresql://").size());
  struct Case {
    const char* what;
    ConnectionSettings settings;
    std::string secret;
  };
  const Case cases[] = {
      {"wrong password", {no_passfile_uri_, user_, wrong}, wrong},
      {"no password", {no_passfile_uri_, user_, ""}, password_},
      {"unknown user", {no_passfile_uri_, "nadie_sabe", password_}, password_},
      {"wrong password in the URI", {"postgresql://" + user_ + ":" + wrong + "@" + uri_path, "", ""}, wrong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto error = login(c.settings);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->info().kind, ErrorKind::Open);
    EXPECT_EQ(error->info().description, "Open error");
    EXPECT_EQ(error->info().sub_code, store_errors::kLoginRefused);
    EXPECT_EQ(all_text(*error).find(c.secret), std::string::npos) << all_text(*error);
  }
}

TEST_F(PgLoginTest, AnUnreachableServerFailsAsAConnection) {
  const std::string cases[] = {
      "postgresql:///catalogo_test?host=/nonexistent/socket/folder",
      "postgresql://127.0.0.1:1/catalogo_test?connect_timeout=5",
  };
  for (const auto& uri : cases) {
    SCOPED_TRACE(uri);
    const auto error = login({uri, user_, password_});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->info().kind, ErrorKind::Open);
    EXPECT_EQ(error->info().sub_code, store_errors::kDatabaseUnreachable);
    EXPECT_EQ(all_text(*error).find(password_), std::string::npos);
  }
}

TEST_F(PgLoginTest, AMalformedUriFailsWithoutQuotingItsPassword) {
  // libpq's own message would quote the token it could not decode: the password.
  const auto error = login({"postgresql://" + user_ + ":secreto%zz" + password_ + "@/catalogo_test", "", ""});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->info().kind, ErrorKind::Open);
  EXPECT_EQ(error->info().sub_code, store_errors::kDatabaseUnreachable);
  EXPECT_EQ(all_text(*error).find("secreto"), std::string::npos) << all_text(*error);
  EXPECT_EQ(all_text(*error).find(password_), std::string::npos);
}

TEST_F(PgLoginTest, OpenConnectionTakesBothUriSchemesToTheServer) {
  for (const std::string scheme : {"postgresql://", "postgres://"}) {
    SCOPED_TRACE(scheme);
    const std::string uri = scheme + uri_.substr(std::string("postgresql://").size());
    auto connection = open_connection({uri, "", ""}, false);
    connection->create_table(table_);
    EXPECT_EQ(connection->row_count(table_), 0);
  }
  // A keyword/value string and a scheme in capitals name the same server.
  const std::string folder = env("CATALOGO_TEST_PG_DIR");
  ASSERT_FALSE(folder.empty());
  for (const auto& database :
       {"host=" + folder + " dbname=catalogo_test user=" + user_ + " options='-csearch_path=" + schema_ + "'",
        "POSTGRESQL" + uri_.substr(std::string("postgresql").size())}) {
    SCOPED_TRACE(database);
    EXPECT_EQ(open_connection({database, "", ""}, false)->row_count(table_), 0);
  }
  // The table was made on the server, in this test's schema.
  EXPECT_EQ(sql_->value("SELECT count(*) FROM pg_tables WHERE schemaname = $1 AND tablename = 'catcue'", {schema_}),
            "1");
}

}  // namespace
}  // namespace catalogo::pg_test
