// update on the server store: a sheet over the demo catalogue with an account another
// session holds locked, which is reported and left alone while the rest is applied (skipped
// without the test server).
#include <gtest/gtest.h>

#include <fstream>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "cli/update.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/postgres_fixture.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

class ServerUpdateTest : public pg_test::PgTest {
 protected:
  std::string description(TableStore& store, std::int64_t recno) const {
    auto record = store.fetch(recno, 0);
    std::string text = std::get<std::string>(record->values[catcue_table().field_index("DESCRIPCIO")]);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  testing::TempFolder folder_{"catalogo-server-update"};
};

TEST_F(ServerUpdateTest, ALockedAccountIsLeftAloneAndTheRestApplied) {
  InitOptions demo;
  demo.demo = true;
  init_catalogue([this] { return open_connection(settings(), true); }, catcue_table(), demo);
  // Records 1 and 2 are 1101 Caja and 1101-0001 Caja general.
  auto holder_connection = open_connection(settings(), false);
  auto holder = holder_connection->open_table(catcue_table());
  ASSERT_TRUE(holder->try_lock(2));
  const auto sheet = (folder_.path() / "hoja.csv").string();
  std::ofstream(sheet) << "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO\n1101;0;0;0;Caja y efectivo\n"
                          "1101;1;0;0;Caja principal\n";
  auto connection = open_connection(settings(), false);
  const auto report = update_accounts(*connection, catcue_table(), sheet, {});
  EXPECT_EQ(report.changed, 1);
  EXPECT_EQ(report.locked, (std::vector<std::string>{"1101-0001-0000-0000 (" + sheet + ", line 3)"}));
  EXPECT_TRUE(report.not_found.empty());
  auto store = connection->open_table(catcue_table());
  EXPECT_EQ(description(*store, 1), "Caja y efectivo");
  EXPECT_EQ(description(*store, 2), "Caja general");
}

}  // namespace
}  // namespace catalogo
