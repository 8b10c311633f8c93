// The balance check on small catalogues: a sound one of both natures, one fixture per
// finding (a month that does not add up, AJU against FINAJU, a parent that is not the sum
// of its subaccounts, debits and credits that differ over the major accounts), and sums
// beyond 64 bits.
#include "catalog/balance_check.h"

#include <gtest/gtest.h>

#include <map>

#include "catalog/catcue.h"

namespace catalogo {
namespace {

struct Row {
  std::string number;
  std::string naturaleza;              // major accounts only
  std::map<std::string, Cents> cents;  // by field name; the others zero
};

std::size_t field(const std::string& name) {
  const auto names = balance_fields();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  throw std::logic_error("no balance field " + name);
}

// The lines of the findings of the rows, taken in order.
std::vector<std::string> check(const std::vector<Row>& rows) {
  std::vector<std::string> lines;
  BalanceCheck balances([&](const Finding& finding) { lines.push_back(finding_line(finding).english()); });
  for (const auto& row : rows) {
    Account account;
    for (std::size_t i = 0; i < 4; ++i) account.segments[i] = row.number.substr(i * 5, 4);
    account.naturaleza = row.naturaleza;
    Balances figures;
    for (const auto& [name, cents] : row.cents) figures.cents[field(name)] = cents;
    balances.take(account, figures);
  }
  balances.finish();
  EXPECT_EQ(balances.findings(), static_cast<std::int64_t>(lines.size()));
  return lines;
}

// A start balance carried through the rest of the year with no movement.
std::map<std::string, Cents> steady(Cents balance, std::map<std::string, Cents> more = {}) {
  for (std::size_t i = 0; i < kBalanceCount; ++i) {
    if (i % 3 == 0) more.emplace(std::string(balance_fields()[i]), balance);
  }
  return more;
}

TEST(BalanceCheck, ASoundCatalogueOfBothNaturesHasNoFindings) {
  // Caja takes 100.00 in January (debit nature): 500.00 + 100.00 = 600.00. Proveedores
  // (credit nature) takes 100.00 of credit: 300.00 + 100.00 = 400.00. Debits equal credits.
  auto caja = steady(60000, {{"INIENE", 50000}, {"CARENE", 10000}});
  auto proveedores = steady(40000, {{"INIENE", 30000}, {"ABOENE", 10000}});
  EXPECT_EQ(check({
                {"1101-0000-0000-0000", "Deudora", caja},
                {"1101-0001-0000-0000", "", caja},
                {"1101-0001-0001-0000", "", steady(10000, {{"INIENE", 0}, {"CARENE", 10000}})},
                {"1101-0001-0002-0000", "", steady(50000)},
                {"2101-0000-0000-0000", "Acreedora", proveedores},
                {"2101-0001-0000-0000", "", proveedores},
            }),
            std::vector<std::string>{});
}

TEST(BalanceCheck, EachFindingNamesTheAccountTheMonthAndBothFigures) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a debit month that does not add up",
       {{"1101-0000-0000-0000", "Deudora", steady(50000, {{"CARMAR", 100}, {"ABOMAR", 100}, {"INIABR", 50001}})}},
       {"1101-0000-0000-0000: MAR: INIABR is 500.01, but INIMAR + CARMAR - ABOMAR gives 500.00",
        "1101-0000-0000-0000: ABR: INIMAY is 500.00, but INIABR + CARABR - ABOABR gives 500.01"}},
      {"a credit account stated as if it were a debit one",
       {{"1101-0000-0000-0000", "Deudora", steady(10000, {{"INIENE", 0}, {"CARENE", 10000}})},
        {"2101-0000-0000-0000", "Acreedora", steady(20000, {{"INIENE", 30000}, {"ABOENE", 10000}})}},
       {"2101-0000-0000-0000: ENE: INIFEB is 200.00, but INIENE - CARENE + ABOENE gives 400.00"}},
      {"the adjustment period against FINAJU",
       {{"1101-0000-0000-0000", "Deudora", steady(50000, {{"CARAJU", 700}, {"ABOAJU", 700}, {"FINAJU", 49999}})},
        {"2101-0000-0000-0000", "Acreedora", steady(0, {{"CARAJU", 700}, {"ABOAJU", 700}})}},
       {"1101-0000-0000-0000: AJU: FINAJU is 499.99, but INIAJU + CARAJU - ABOAJU gives 500.00"}},
      {"a parent that is not the sum of its visible subaccounts, three levels down",
       {{"1101-0000-0000-0000", "Deudora", {{"CARENE", 40000}, {"ABOENE", 40000}}},
        {"1101-0001-0000-0000", "", {{"CARENE", 40000}, {"ABOENE", 40000}}},
        {"1101-0001-0001-0000", "", {{"CARENE", 40000}, {"ABOENE", 40000}}},
        {"1101-0001-0001-0001", "", {{"CARENE", 30000}, {"ABOENE", 30000}}},
        {"1101-0001-0001-0002", "", {{"CARENE", 5000}, {"ABOENE", 5000}}}},
       {"1101-0001-0001-0000: ENE: CARENE is 400.00, but its subaccounts add up to 350.00",
        "1101-0001-0001-0000: ENE: ABOENE is 400.00, but its subaccounts add up to 350.00"}},
      {"debits and credits that differ over the major accounts",
       {{"1101-0000-0000-0000", "Deudora", steady(0, {{"CARDIC", 10000}, {"INIAJU", 10000}, {"FINAJU", 10000}})},
        {"2101-0000-0000-0000", "Acreedora", steady(0, {{"ABODIC", 9000}, {"INIAJU", 9000}, {"FINAJU", 9000}})}},
       {"DIC: the major accounts' debits CARDIC add up to 100.00, their credits ABODIC to 90.00"}},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.rows), c.lines) << c.name;
}

TEST(BalanceCheck, TheSumFindingNamesEveryFieldAndItsMonth) {
  const auto lines = check({{"1101-0000-0000-0000", "Deudora", {{"FINAJU", 0}}},
                            {"1101-0001-0000-0000", "", steady(0, {{"CARAJU", 1}, {"FINAJU", 1}})}});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1101-0000-0000-0000: AJU: CARAJU is 0.00, but its subaccounts add up to 0.01",
                       "1101-0000-0000-0000: AJU: FINAJU is 0.00, but its subaccounts add up to 0.01",
                   }));
}

TEST(BalanceCheck, WithoutANatureOrAParentTheArithmeticIsLeftToTheChartCheck) {
  // No nature: nothing to go by. A subaccount whose major account is missing: neither its
  // arithmetic nor a sum into the major account before it.
  EXPECT_EQ(check({{"1101-0000-0000-0000", "", steady(0, {{"INIFEB", 5}})},
                   {"1102-0000-0000-0000", "Deudora", {}},
                   {"1103-0001-0000-0000", "", steady(0, {{"INIFEB", 5}})}}),
            std::vector<std::string>{});
}

TEST(BalanceCheck, SumsBeyondSixtyFourBitsStayExact) {
  // Twenty subaccounts of 999,999,999,999,999.99 add up to 19,999,999,999,999,999.80,
  // which no 64-bit number of cents holds.
  constexpr Cents most = 99'999'999'999'999'999;
  std::vector<Row> rows = {{"1101-0000-0000-0000", "Deudora", steady(most)}};
  for (int i = 1; i <= 20; ++i) {
    rows.push_back({"1101-" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + "-0000-0000", "", steady(most)});
  }
  const auto lines = check(rows);
  ASSERT_EQ(lines.size(), 14u);  // the thirteen INI and FINAJU
  EXPECT_EQ(lines.front(),
            "1101-0000-0000-0000: ENE: INIENE is 999999999999999.99, but its subaccounts add up to "
            "19999999999999999.80");
}

TEST(BalanceCheck, CentsTextIsExact) {
  EXPECT_EQ(cents_text(0), "0.00");
  EXPECT_EQ(cents_text(-5), "-0.05");
  EXPECT_EQ(cents_text(99'999'999'999'999'999), "999999999999999.99");
  EXPECT_EQ(cents_text(CentsSum{99'999'999'999'999'999} * 1000), "999999999999999990.00");
  // Past 64 bits, and at the seam.
  EXPECT_EQ(cents_text(CentsSum{1} << 70), "11805916207174113034.24");
  EXPECT_EQ(cents_text(-(CentsSum{1} << 64)), "-184467440737095516.16");
  EXPECT_EQ(cents_text((CentsSum{1} << 64) - 1), "184467440737095516.15");
  EXPECT_EQ(cents_text(100), "1.00");
}

}  // namespace
}  // namespace catalogo
