// export and import across the stores: the demo catalogue (marks, accents, ñ) from the
// embedded store to the server one through a DBF table and back through a CSV file, the
// same table field for field at each step (skipped without the test server).
#include <gtest/gtest.h>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "cli/table_dump.h"
#include "interchange/export.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/postgres_fixture.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

class ServerExportTest : public pg_test::PgTest {
 protected:
  static Connect connect(const ConnectionSettings& settings) {
    return [settings] { return open_connection(settings, /*create=*/true); };
  }
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  void export_to(const ConnectionSettings& settings, const std::string& file) const {
    auto connection = open_connection(settings, false);
    export_table(*connection, catcue_table(), file, Date{2026, 12, 22});
  }

  testing::TempFolder folder_{"catalogo-server-export"};
};

TEST_F(ServerExportTest, TheDemoGoesToTheServerAsDbfAndBackAsCsv) {
  const ConnectionSettings embedded{path("demo.db"), "", ""};
  InitOptions demo;
  demo.demo = true;
  init_catalogue(connect(embedded), catcue_table(), demo);
  const auto original = testing::table_dump(embedded, catcue_table());

  export_to(embedded, path("catcue.dbf"));
  import_file(connect(settings()), catcue_table(), path("catcue.dbf"), {});
  EXPECT_EQ(testing::table_dump(settings(), catcue_table()), original);

  export_to(settings(), path("catcue.csv"));
  const ConnectionSettings back{path("back.db"), "", ""};
  import_file(connect(back), catcue_table(), path("catcue.csv"), {});
  EXPECT_EQ(testing::table_dump(back, catcue_table()), original);
}

}  // namespace
}  // namespace catalogo
