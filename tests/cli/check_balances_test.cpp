// check's balance part over a real table on each store: the demo catalogue adds up, and a
// month that does not (with a marked subaccount, which counts for nothing) is named and
// exits 1.
#include <gtest/gtest.h>

#include <sstream>

#include "catalog/catcue.h"
#include "cli/bulk_commands.h"
#include "cli/commands.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Store;
using testing::TempCatalogue;

class CheckBalances : public testing::OnEachStore {
 protected:
  static std::string run(const TempCatalogue& catalogue) {
    std::ostringstream out, err;
    const int code = run_check({open_connection, catalogue.settings(), catcue_table(), out, err}, false);
    return std::to_string(code) + ":" + out.str();
  }
};

TEST_P(CheckBalances, TheDemoCatalogueAddsUp) {
  TempCatalogue catalogue({}, GetParam());
  InitOptions demo;
  demo.demo = true;
  init_catalogue([&] { return open_connection(catalogue.settings(), true); }, catcue_table(), demo);
  // Its estimation of bad debts and its depreciation are credit balances, as their codes say.
  EXPECT_EQ(run(catalogue), "0:No findings.\n");
}

TEST_P(CheckBalances, AMonthThatDoesNotAddUpIsAFault) {
  const auto d = [](std::int64_t cents) { return Decimal(cents, 2); };
  testing::Account caja{"1101", "0000", "0000", "0000", "Caja", "Activo", "Circulante", "Deudora"};
  caja.balances = {{"CARMAY", d(12345)}, {"ABOMAY", d(12345)}};
  testing::Account general;
  general.cuenta = "1101";
  general.subcuenta = "0001";
  general.descripcio = "Caja general";
  general.balances = {{"CARMAY", d(12345)}, {"ABOMAY", d(12300)}};  // INIJUN stays 0: off by 0.45
  testing::Account marked = general;
  marked.subcuenta = "0002";
  marked.deleted = true;
  marked.balances = {{"ABOMAY", d(45)}};
  TempCatalogue catalogue({caja, general, marked}, GetParam());
  // The fixture has no grouping codes: the chart check's findings follow.
  EXPECT_EQ(run(catalogue),
            "1:1101-0001-0000-0000: MAY: INIJUN is 0.00, but INIMAY + CARMAY - ABOMAY gives 0.45\n"
            "1101-0000-0000-0000: MAY: ABOMAY is 123.45, but its subaccounts add up to 123.00\n"
            "1101-0000-0000-0000: it has no SAT grouping code (CODAGRUP)\n"
            "1101-0001-0000-0000: it has no SAT grouping code (CODAGRUP)\n");
}

INSTANTIATE_TEST_SUITE_P(Stores, CheckBalances, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
