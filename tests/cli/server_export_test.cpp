// export and import across the stores: the demo catalogue (marks, accents, ñ) from the
// embedded store to the server one through a DBF table and back through a CSV file, the
// same table field for field at each step (skipped without the test server); and an export
// whose session the server ends part way, which reports the lost connection and leaves no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "cli/table_dump.h"
#include "interchange/export.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/postgres_fixture.h"
#include "platform/store/store_wrappers.h"
#include "support/catalogue_fixture.h"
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

// The server ends the table's session once `after` records of a scan have been read.
struct Severance {
  pg_test::Sql* admin;
  std::string application;
  int after;
};

class SeveredTable final : public TableStoreWrapper {
 public:
  SeveredTable(std::unique_ptr<TableStore> target, Severance& severance)
      : TableStoreWrapper(std::move(target)), severance_(severance) {}
  void scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit) override {
    int read = 0;
    TableStoreWrapper::scan(order, visibility, [&](const StoredRecord& record) {
      if (++read == severance_.after) {
        // Not waiting for the session to end: it may be blocked sending to this very reader.
        severance_.admin->value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
                                {severance_.application});
      }
      visit(record);
    });
  }

 private:
  Severance& severance_;
};

TEST_F(ServerExportTest, AnExportWhoseSessionEndsPartWayReportsItAndLeavesNoFile) {
  // More rows than the sockets between the server and the program hold.
  testing::TempCatalogue catalogue(testing::numbered_majors(8000));
  export_to(catalogue.settings(), path("seed.csv"));
  import_file(connect(settings()), catcue_table(), path("seed.csv"), {});

  Severance severance{sql_.get(), "severed_" + schema_, 50};
  const ConnectionSettings named{pg_test::with_parameter(uri_, "application_name=" + severance.application), "", ""};
  for (const char* name : {"cut.csv", "cut.dbf"}) {
    SCOPED_TRACE(name);
    WrappingConnection<SeveredTable, Severance> connection(open_connection(named, false), severance);
    try {
      export_table(connection, catcue_table(), path(name), Date{2026, 12, 22});
      ADD_FAILURE() << "the export went through";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.info().kind, ErrorKind::ConnectionLost);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(name)) << entry.path();
    }
  }
}

}  // namespace
}  // namespace catalogo
