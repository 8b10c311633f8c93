// print catalogo and print balanza over the demo on each store: valid PDFs (qpdf --check)
// whose text (pdftotext) shows the accounts with their accents, the subtotals, the totals
// that show debits equal to credits, and the page frame; a trial balance that does not add
// up says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>

#include "catalog/catcue.h"
#include "cli/bulk_commands.h"
#include "cli/commands.h"
#include "platform/store/connect/open_connection.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::TempCatalogue;

// Prints a catalogue to PDF through run_print_catalogue or run_print_balanza, turns the PDF back
// into text with pdftotext and looks for the expected rows. Text and expectation both have their
// blanks folded before they are compared, so a row can be written here with the columns it has on
// paper. Each test builds its own TempCatalogue on the store under test, fills it, asserts the
// exit code 0 and then opens the PDF in the fixture's folder.
std::string text_of(const std::string& pdf) {
  std::string output;
  FILE* pipe = ::popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
  if (pipe == nullptr) return "(popen failed)";
  char buffer[4096];
  // fread returns 0 at the end of the output, which ends the loop; the buffer has no terminating
  // zero, so n must be passed.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// Runs of blanks as one: pdftotext sets out columns by its own measure.
std::string squeezed(const std::string& text) {
  std::string result;
  for (char c : text) {
    // Just spaces are folded: "Caja   Activo" becomes "Caja Activo", while line ends and form
    // feeds stay, so a match cannot run over two rows and pages can still be counted.
    if (c == ' ' && !result.empty() && result.back() == ' ') continue;
    result += c;
  }
  return result;
}

bool has(const std::string& text, const std::string& what) {
  return squeezed(text).find(squeezed(what)) != std::string::npos;
}

class Print : public testing::OnEachStore {
 protected:
  // The options are taken by value, so a caller's company and RFC are kept while the demo flag is
  // set on the copy.
  void load_demo(const TempCatalogue& catalogue, InitOptions demo = {}) const {
    demo.demo = true;
    init_catalogue([&] { return open_connection(catalogue.settings(), true); }, catcue_table(), demo);
  }
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  testing::TempFolder folder_{"catalogo-print"};
};

TEST_P(Print, TheDemoCatalogueByNumberIndentedWithItsClassification) {
  TempCatalogue catalogue({}, GetParam());
  load_demo(catalogue);
  std::ostringstream out, err;
  ASSERT_EQ(run_print_catalogue({open_connection, catalogue.settings(), catcue_table(), out, err}, path("catalogo.pdf"),
                                {2026, 12, 25}),
            0)
      << err.str();
  EXPECT_EQ(out.str(), "207 accounts printed to " + path("catalogo.pdf") + " (3 pages).\n");
  // qpdf exits with a code other than 0 for warnings as well as errors, so either fails the test.
  EXPECT_EQ(std::system(("qpdf --check '" + path("catalogo.pdf") + "' >/dev/null").c_str()), 0);
  const std::string text = text_of(path("catalogo.pdf"));
  EXPECT_TRUE(has(text, "Norvaldi, S.A. de C.V.")) << text.substr(0, 400);
  EXPECT_TRUE(has(text, "12/25/26"));
  EXPECT_TRUE(has(text, "Página 3 de 3"));
  EXPECT_TRUE(has(text, "Cuenta              Descripción"));
  EXPECT_TRUE(
      has(text, "1101-0000-0000-0000 Caja                                 Activo     Circulante Deudora    101"));
  EXPECT_TRUE(has(text, "1105-0001-0001-0003        Comercial Peñoles del Norte"));
  EXPECT_TRUE(has(text, "1107-0001-0001-0003        Núñez Castañeda Raúl"));
  EXPECT_TRUE(
      has(text, "1108-0000-0000-0000 Estimación para incobrables          Activo     Circulante Acreedora  108"));
  EXPECT_FALSE(has(text, "Borrada"));
}

TEST_P(Print, TheDemoTrialBalanceWithSubtotalsAndTotalsThatAreEqual) {
  TempCatalogue catalogue({}, GetParam());
  load_demo(catalogue);
  std::ostringstream out, err;
  ASSERT_EQ(run_print_balanza({open_connection, catalogue.settings(), catcue_table(), out, err}, path("balanza.pdf"), 0,
                              {2026, 1, 31}),
            0)
      << err.str();
  EXPECT_EQ(std::system(("qpdf --check '" + path("balanza.pdf") + "' >/dev/null").c_str()), 0);
  const std::string text = text_of(path("balanza.pdf"));
  EXPECT_TRUE(has(text, "Balanza de Comprobación de enero"));
  EXPECT_TRUE(has(text, "Saldo inicial                       Debe"));
  // The row adds up as a debit account: 3,269,570.97 + 1,392,798.00 - 1,024,282.35 = 3,638,086.62.
  EXPECT_TRUE(has(text,
                  "1102-0000-0000-0000 Bancos                                 3,269,570.97   1,392,798.00   "
                  "1,024,282.35    3,638,086.62"))
      << text.substr(0, 2000);
  // The subtotal repeats the figures of the major account's own row; adding its subaccounts on top
  // would count the amounts twice.
  EXPECT_TRUE(has(text,
                  "Total Bancos                           3,269,570.97   1,392,798.00   1,024,282.35    "
                  "3,638,086.62"));
  EXPECT_TRUE(has(text, "Sumas de cargos y abonos                           4,412,074.21   4,412,074.21"));
  EXPECT_TRUE(has(text, "Sumas iguales"));
}

TEST_P(Print, ATrialBalanceWhoseDebitsAreNotItsCreditsSaysSo) {
  const auto d = [](std::int64_t cents) { return Decimal(cents, 2); };
  testing::Account caja{"1101", "0000", "0000", "0000", "Caja", "Activo", "Circulante", "Deudora"};
  // The balances include a charge for February and no credit, so the difference printed is the
  // whole charge. 99,999,999,999,999,999 cents at scale 2 are 999,999,999,999,999.99, which also
  // tries the width of the column.
  caja.balances = {{"CARFEB", d(99'999'999'999'999'999)}, {"INIMAR", d(99'999'999'999'999'999)}};
  TempCatalogue catalogue({caja}, GetParam());
  std::ostringstream out, err;
  // Months count from 0 here: 1 prints febrero, as 0 prints enero in the test above.
  ASSERT_EQ(run_print_balanza({open_connection, catalogue.settings(), catcue_table(), out, err}, path("balanza.pdf"), 1,
                              {2026, 2, 28}),
            0)
      << err.str();
  const std::string text = text_of(path("balanza.pdf"));
  EXPECT_TRUE(has(text, "Balanza de Comprobación de febrero"));
  EXPECT_TRUE(has(text, "999,999,999,999,999.99"));
  EXPECT_TRUE(has(text, "Las sumas no son iguales: diferencia 999,999,999,999,999.99")) << text;
}

TEST_P(Print, EveryPageOfBothIsHeadedByTheCompanyTheCatalogueKeeps) {
  // A missing name falls back to the demo's own company, and a missing RFC leaves the date right
  // after the name. The first name is stored with the byte A4, which the page must show as ñ; its
  // literal is split because the "a" that follows would be read as one more hex digit.
  const struct {
    std::optional<std::string> name, rfc;
    std::string heading;  // the first line of each page, up to the date
  } cases[] = {
      {"Comercial Pe\xA4"
       "asco, S.A. de C.V.",
       "CPE010101AB1", "Comercial Peñasco, S.A. de C.V. RFC: CPE010101AB1"},
      {"Abarrotes del Sur", std::nullopt, "Abarrotes del Sur 12/25/26"},
      {std::nullopt, "SUR010101AB1", "Norvaldi, S.A. de C.V. RFC: SUR010101AB1"},
      {std::nullopt, std::nullopt, "Norvaldi, S.A. de C.V. 12/25/26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    // A new catalogue for each case keeps the company of one from showing in the next; the PDFs
    // keep their names and are written over.
    TempCatalogue catalogue({}, GetParam());
    InitOptions company;
    company.company = c.name;
    company.rfc = c.rfc;
    load_demo(catalogue, company);
    std::ostringstream out, err;
    const BulkContext context{open_connection, catalogue.settings(), catcue_table(), out, err};
    ASSERT_EQ(run_print_catalogue(context, path("catalogo.pdf"), {2026, 12, 25}), 0) << err.str();
    ASSERT_EQ(run_print_balanza(context, path("balanza.pdf"), 0, {2026, 12, 25}), 0) << err.str();
    for (const std::string pdf : {"catalogo.pdf", "balanza.pdf"}) {
      const std::string text = text_of(path(pdf));
      // pdftotext ends each page with a form feed, so their number is the number of pages.
      const auto pages = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\f'));
      // Without this, a PDF that gave no text would pass below with 0 headings on 0 pages.
      ASSERT_GE(pages, 1u) << pdf;
      std::size_t headed = 0;
      // Moving on by one after a match keeps the same heading from being found again. The total
      // must equal the pages, so a heading missing from one page shows up as a lower count.
      for (std::size_t at = 0; (at = squeezed(text).find(squeezed(c.heading), at)) != std::string::npos; ++at) {
        ++headed;
      }
      EXPECT_EQ(headed, pages) << pdf << "\n" << text.substr(0, 400);
      // With no RFC the label has to go too, not just its value.
      if (!c.rfc) EXPECT_FALSE(has(text, "RFC")) << pdf;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, Print, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
