// Two companies on one server, each a schema of its own: each frame shows its own company's
// name, and a record lock in one leaves the same record of the other free (skipped without
// the test server).
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/startup.h"
#include "app_fixture.h"
#include "platform/store/connect/open_connection.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

using testing::cells_text;
using testing::TestRuntime;

class TwoCompanies : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::server_available()) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    const std::string prefix = testing::unique_name("company");
    for (const auto& [suffix, name] :
         {std::pair{"_norte", "Comercial del Norte, S.A."}, {"_sur", "Abarrotes del Sur"}}) {
      Company& company = companies_.emplace_back(Company{prefix + suffix, name});
      // What init does: the schema, the account table and the company's data.
      auto connection = open_connection(settings(company), /*create=*/true);
      connection->create_table(catcue_table());
      connection->create_company_table();
      connection->write_company(company.name, std::nullopt);
      int n = 0;
      const auto accounts = testing::numbered_majors(2);
      connection->load(catcue_table(), [&](NewRecord& record) {
        if (n == 2) return false;
        record = {};
        record.values = account_values(accounts[n].cuenta + "000000000000", accounts[n].descripcio, "");
        ++n;
        return true;
      });
    }
  }
  void TearDown() override {
    for (const auto& company : companies_)
      testing::run_on_server("DROP SCHEMA IF EXISTS " + company.schema + " CASCADE");
  }

  struct Company {
    std::string schema;
    std::string name;
  };
  static ConnectionSettings settings(const Company& company) {
    ConnectionSettings settings{std::getenv("CATALOGO_TEST_PG_URI"), "", ""};
    settings.company = company.schema;
    return settings;
  }

  std::vector<Company> companies_;
};

TEST_F(TwoCompanies, EachFrameShowsItsOwnCompanysName) {
  for (const auto& company : companies_) {
    TestRuntime runtime;
    runtime.terminal.keys({'k', key::kEsc});
    PRIMERO(runtime.rt, settings(company));
    MAIN(runtime.rt);
    const Frame& shown = runtime.terminal.screen();
    EXPECT_EQ(cells_text(shown, 2, 13, static_cast<int>(company.name.size()) + 1), company.name + " ");
    EXPECT_EQ(cells_text(shown, 5, 1, 19), "Total de Cuentas: 2");
  }
}

TEST_F(TwoCompanies, ALockInOneCompanyLeavesTheOtherFree) {
  TestRuntime norte, sur, other_in_norte;
  WorkArea& a = norte.open(settings(companies_[0]));
  WorkArea& b = sur.open(settings(companies_[1]));
  WorkArea& c = other_in_norte.open(settings(companies_[0]));
  for (WorkArea* area : {&a, &b, &c}) area->DBGOTO(1);
  ASSERT_TRUE(a.RLOCK());
  EXPECT_TRUE(b.RLOCK());   // the same record number in the other company
  EXPECT_FALSE(c.RLOCK());  // held in its own
  a.DBUNLOCK();
  EXPECT_TRUE(c.RLOCK());
}

}  // namespace
}  // namespace catalogo
