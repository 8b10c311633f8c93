// The chart check on a small catalogue with one of each finding, and on a sound one.
#include "catalog/chart_check.h"

#include <gtest/gtest.h>

namespace catalogo {
namespace {

// Builds an account from a dashed number. Each segment is four digits and a dash, so segment i
// starts at i * 5: in "1101-0002-0001-0000" segment 1 is read from offset 5 and gives "0002". The
// fields left out stay empty, which suits accounts below the major level.
Account account(const std::string& number, const std::string& description, const std::string& codagrup = "",
                const std::string& tipo = "", const std::string& subtipo = "", const std::string& naturaleza = "") {
  // The counter runs on across calls and tests, so a record number depends on what ran before.
  // Tests must work it out and not write it as a constant.
  static std::int64_t recno = 0;
  Account a;
  a.recno = ++recno;
  for (std::size_t i = 0; i < 4; ++i) a.segments[i] = number.substr(i * 5, 4);
  a.description = description;
  a.codagrup = codagrup;
  a.tipo = tipo;
  a.subtipo = subtipo;
  a.naturaleza = naturaleza;
  return a;
}

// Turns the findings into text in the order they were reported, and marks those that also count
// for the SAT, so one comparison covers wording, order and flag.
std::vector<std::string> lines_of(const ChartCheck& check) {
  std::vector<std::string> lines;
  for (const auto& finding : check.findings()) lines.push_back(finding_line(finding) + (finding.sat ? " [SAT]" : ""));
  return lines;
}

// The flag passed to ChartCheck says that the table has the CODAGRUP field. Levels 1 and 2 carry a
// grouping code here; the two deeper accounts have none, and that is no finding.
TEST(ChartCheck, ASoundChartHasNoFindings) {
  ChartCheck check(true);
  // A braced list is evaluated from left to right, so the record numbers rise in the order
  // written.
  for (const auto& a : {account("1101-0000-0000-0000", "Caja", "101", "Activo", "Circulante", "Deudora"),
                        account("1101-0001-0000-0000", "Caja general", "101.01"),
                        account("1101-0001-0001-0000", "Oficinas"), account("1101-0001-0001-0001", "Mostrador"),
                        account("2101-0000-0000-0000", "Proveedores", "201", "Pasivo", "Circulante", "Acreedora")}) {
    check.take(a);
  }
  EXPECT_TRUE(check.findings().empty()) << ::testing::PrintToString(lines_of(check));
  EXPECT_FALSE(check.faulty());
  EXPECT_TRUE(check.sat_findings().empty());
}

// Most rows break one rule and are sound otherwise, so each finding can be traced to its row. The
// order of the rows is also the order of the expected lines.
TEST(ChartCheck, OneOfEachFindingNamesItsAccount) {
  ChartCheck check(true);
  // This throwaway account uses up one record number; the first row below gets the next one.
  const std::int64_t first = account("0000-0000-0000-0000", "").recno + 1;
  for (const auto& a : {
           account("1101-0000-0000-0000", "Caja", "101", "Activo", "Circulante", "Deudora"),
           account("1101-0000-0000-0000", "Caja otra vez", "101", "Activo", "Circulante", "Deudora"),
           account("1101-0002-0001-0000", "Sin padre"),
           account("1101-0000-0001-0000", "Hueco"),
           account("1108-0000-0000-0000", "Deudores", "107", "Activo", "Circulante", "Acreedora"),
           // A contra account by its SAT code: a credit nature is its usual one.
           account("1171-0000-0000-0000", "Depreciación", "171", "Activo", "Fijo", "Acreedora"),
           account("1200-0000-0000-0000", "Sin tipo", "115", "Activos", "Circulante", "Deudora"),
           account("1300-0000-0000-0000", "Subtipo ajeno", "115", "Capital", "Fijo", "Acreedora"),
           account("1400-0000-0000-0000", "Sin naturaleza", "115", "Orden", "Ninguno", ""),
           account("1400-0001-0000-0000", "", "899.01"),
           account("1400-0002-0000-0000", "Sin código"),
           account("1400-0002-0001-0000", "Código malo", "899.99"),
       }) {
    check.take(a);
  }
  const std::string twice = "1101-0000-0000-0000: the account number is given twice (records " + std::to_string(first) +
                            " and " + std::to_string(first + 1) + ") [SAT]";
  // The chart check wants the exact name here, although texts_equal would accept "Activos" for
  // "Activo".
  const std::string unknown_type =
      R"(1200-0000-0000-0000: TIPO "Activos" is not one of "Activo", "Pasivo", "Capital", "Resultado", "Orden")";
  EXPECT_EQ(lines_of(check),
            (std::vector<std::string>{
                twice,
                "1101-0002-0001-0000: its parent account 1101-0002-0000-0000 is missing [SAT]",
                "1101-0000-0001-0000: a segment is used after an unused (\"0000\") one [SAT]",
                "1108-0000-0000-0000: warning: TIPO \"Activo\" is normally \"Deudora\", not \"Acreedora\"",
                unknown_type,
                "1300-0000-0000-0000: SUBTIPO \"Fijo\" is not one of \"Ninguno\" (of \"Capital\")",
                "1400-0000-0000-0000: NATURALEZA \"\" is not one of \"Deudora\", \"Acreedora\" [SAT]",
                "1400-0001-0000-0000: it has no description [SAT]",
                "1400-0002-0000-0000: it has no SAT grouping code (CODAGRUP) [SAT]",
                "1400-0002-0001-0000: CODAGRUP \"899.99\" is not a SAT grouping code [SAT]",
            }));
  EXPECT_TRUE(check.faulty());
  // Of the ten findings, the nature warning and the TIPO and SUBTIPO faults are not SAT findings,
  // which leaves seven.
  EXPECT_EQ(check.sat_findings().size(), 7u);
}

// The same number, type and nature as the contra account in the test above, but with code 151 in
// place of 171. The code alone decides whether a credit nature is unusual for an "Activo", and a
// warning does not make the chart faulty.
TEST(ChartCheck, WarningsAloneLeaveTheChartSound) {
  ChartCheck check(true);
  check.take(account("1171-0000-0000-0000", "Depreciación acumulada", "151", "Activo", "Fijo", "Acreedora"));
  ASSERT_EQ(check.findings().size(), 1u);
  EXPECT_TRUE(check.findings().front().warning);
  EXPECT_FALSE(check.faulty());
}

// Both accounts are at levels that need a code, yet the missing field is reported once for the
// table and not once for each account.
TEST(ChartCheck, ATableWithoutTheGroupingCodeIsOneFinding) {
  ChartCheck check(false);
  check.take(account("1101-0000-0000-0000", "Caja", "", "Activo", "Circulante", "Deudora"));
  check.take(account("1101-0001-0000-0000", "Caja general"));
  EXPECT_EQ(lines_of(check), (std::vector<std::string>{"the table has no CODAGRUP field for the SAT grouping codes "
                                                       "(catalogo init adds it) [SAT]"}));
}

// A result of std::nullopt means the three values are allowed. The nature is checked only against
// its own list: "Activo" with "Acreedora" passes, which is why the chart check can only warn about
// it. The subtype has to belong to the type, so "Diferido" passes for "Activo" and fails for
// "Pasivo".
TEST(ChartCheck, ClassificationsAreTheEditDialogs) {
  EXPECT_EQ(classification_fault("Resultado", "ISR / PTU", "Deudora"), std::nullopt);
  EXPECT_EQ(classification_fault("Activo", "Diferido", "Acreedora"), std::nullopt);
  EXPECT_NE(classification_fault("activo", "Diferido", "Deudora"), std::nullopt);
  EXPECT_NE(classification_fault("Pasivo", "Diferido", "Acreedora"), std::nullopt);
  EXPECT_NE(classification_fault("", "", ""), std::nullopt);
}

}  // namespace
}  // namespace catalogo
