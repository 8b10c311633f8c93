// The database setting: which store it names, whether it could only be a mistyped server
// setting (never a file path), and how a message shows it without the password it may carry.
#include <gtest/gtest.h>

#include "platform/store/backend.h"
#include "platform/store/connect/open_connection.h"

namespace catalogo {
namespace {

struct SettingCase {
  const char* name;
  std::string database;
  bool server;
  std::string shown;
  bool server_like = server;  // never a file path
};
void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class DatabaseSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(DatabaseSetting, NamesItsStoreAndShowsNoPassword) {
  const auto& c = GetParam();
  EXPECT_EQ(names_server_store(c.database), c.server);
  EXPECT_EQ(looks_like_server_setting(c.database), c.server_like);
  EXPECT_EQ(shown_database_setting(c.database), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DatabaseSetting,
    ::testing::Values(
        SettingCase{"file", "catalogo.db", false, "catalogo.db"},
        SettingCase{"path_with_an_equals_sign", "/srv/a=b/catalogo.db", false, "/srv/a=b/catalogo.db"},
        SettingCase{"uri", "postgresql://ana@db.example/cat", true, "postgresql://ana@db.example/cat"},
        SettingCase{"uri_in_capitals_with_password", "POSTGRESQL://ana:S3creto@db.example:5432/cat", true,
                    "POSTGRESQL://ana:***@db.example:5432/cat"},
        SettingCase{"short_scheme_mixed_case", "Postgres://ana:S3creto@/cat?host=/run/pg", true,
                    "Postgres://ana:***@/cat?host=/run/pg"},
        SettingCase{"password_holding_an_at_sign", "postgresql://ana:S3@creto@db/cat", true,
                    "postgresql://ana:***@db/cat"},
        SettingCase{"password_parameter", "postgresql:///cat?user=ana&password=S3creto&host=/run/pg", true,
                    "postgresql:///cat?user=ana&password=***&host=/run/pg"},
        SettingCase{"keyword_string", "host=/run/pg dbname=cat user=ana password=S3creto", true,
                    "host=/run/pg dbname=cat user=ana password=***"},
        SettingCase{"keyword_string_quoted_password", "dbname=cat password = 'S3 cr\\'eto' user=ana", true,
                    "dbname=cat password = *** user=ana"},
        SettingCase{"path_with_blanks_and_an_at_sign", "/srv/mis datos/copia@2026.db", false,
                    "/srv/mis datos/copia@2026.db"},
        SettingCase{"unknown_keyword", "dbnom=cat password=S3creto", false, "dbnom=cat password=***", true},
        SettingCase{"unknown_keyword_among_known_ones", "host=localhost dbname=conta user=ana password=S3creto bogus=1",
                    false, "host=localhost dbname=conta user=ana password=*** bogus=1", true},
        SettingCase{"keyword_after_a_blank", "conta.db port = 5432", false, "conta.db port = 5432", true},
        SettingCase{"mistyped_scheme", "postgresq://ana:S3creto@db/cat", false, "postgresq://ana:***@db/cat", true},
        SettingCase{"one_slash", "postgresql:/ana:S3creto@db/cat", false, "postgresql:/ana:***@db/cat", true},
        SettingCase{"no_slash", "postgresql:ana:S3creto@db/cat", false, "postgresql:***@db/cat", true},
        SettingCase{"no_scheme", "ana:S3creto@db/cat", false, "ana:***@db/cat", true},
        SettingCase{"no_scheme_password_with_slash_and_at", "ana:S3/cr@eto@db", false, "ana:***@db", true},
        SettingCase{"scheme_without_colon", "postgresql//ana:S3creto@db/cat", false, "postgresql//ana:***@db/cat",
                    true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace catalogo
