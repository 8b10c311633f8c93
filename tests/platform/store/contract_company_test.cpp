// The company table on every backend: a catalogue made before it has none (and still opens),
// init makes it, a change keeps what it does not name, the texts are UTF-8 in the database
// for other programs and code page 437 in the program, and widths the frame cannot show are
// refused by the database itself.
#include <gtest/gtest.h>

#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"

namespace catalogo::contract {
namespace {

class Company : public StoreContract {
 protected:
  std::vector<Account> accounts() const override { return {{"1101000000000000", "CAJA"}}; }
  std::unique_ptr<Connection> connect() const { return open_connection(settings_, false); }
};

TEST_P(Company, ACatalogueMadeBeforeItHasNoneAndStillOpens) {
  auto connection = connect();
  EXPECT_EQ(connection->company(), std::nullopt);
  WorkArea& area = open_user();
  area.DBGOTOP();
  EXPECT_EQ(area.field_text("DESCRIPCIO").substr(0, 4), "CAJA");

  // init makes the table, empty; making it again leaves it as it is.
  connection->create_company_table();
  EXPECT_EQ(connection->company(), std::nullopt);
  connection->write_company(std::string("Norte"), std::nullopt);
  connection->create_company_table();
  ASSERT_TRUE(connection->company());
  EXPECT_EQ(connection->company()->name, "Norte");
}

TEST_P(Company, AChangeKeepsWhatItDoesNotNameAndOtherProgramsReadUtf8) {
  auto connection = connect();
  // Written without the table: it is made.
  connection->write_company(std::nullopt, std::string("CPE010101AB1"));
  ASSERT_TRUE(connection->company());
  EXPECT_EQ(connection->company()->name, "");
  EXPECT_EQ(connection->company()->rfc, "CPE010101AB1");

  const std::string name =
      "Comercial Pe\xA4"
      "asco, S.A.";  // ñ in code page 437
  connection->write_company(name, std::nullopt);
  EXPECT_EQ(connection->company()->name, name);
  EXPECT_EQ(connection->company()->rfc, "CPE010101AB1");
  EXPECT_EQ(backend_->sql("SELECT nombre FROM empresa"), std::vector<std::string>{"Comercial Peñasco, S.A."});

  // Another session (another user) sees the change at once.
  EXPECT_EQ(connect()->company()->name, name);
}

TEST_P(Company, TheDatabaseRefusesANameWiderThanTheFrame) {
  auto connection = connect();
  connection->write_company(std::string(44, 'A'), std::nullopt);
  const auto error = error_of([&] { connection->write_company(std::string(45, 'B'), std::nullopt); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().filename, "EMPRESA");
  EXPECT_EQ(connection->company()->name, std::string(44, 'A'));
}

INSTANTIATE_TEST_SUITE_P(Stores, Company, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
