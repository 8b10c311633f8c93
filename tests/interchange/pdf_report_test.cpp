// The PDF listing: pages as counted, each with the company, the date, "Página N de M" and the
// headings; accents and ñ as text; a listing whose lines were not the lines counted refused.
#include "interchange/pdf_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace catalogo {
namespace {

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "(popen failed)";
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const ReportFrame kFrame{"Compañía Ñandú, S.A.", "12/25/26", "Catálogo de prueba", "Cuenta   Descripción", false, 8};

TEST(PdfReport, EveryPageCarriesTheFrameAndThePagesAreTheOnesCounted) {
  testing::TempFolder folder("catalogo-pdf");
  const std::string file = (folder.path() / "listado.pdf").string();
  std::int64_t per_page = 0;
  {
    std::ofstream out(file, std::ios::binary);
    // One line more than two full pages: three pages.
    PdfReport probe(out, kFrame, 1);
    per_page = probe.lines_per_page();
  }
  ASSERT_GT(per_page, 20);
  {
    std::ofstream out(file, std::ios::binary);
    PdfReport report(out, kFrame, 2 * per_page + 1);
    EXPECT_EQ(report.pages(), 3);
    for (std::int64_t i = 1; i <= 2 * per_page + 1; ++i) {
      report.line(fixed_width("Línea " + std::to_string(i), 12) + "año", i % 10 == 0);
    }
    report.finish();
  }
  EXPECT_EQ(std::system(("qpdf --check '" + file + "' >/dev/null").c_str()), 0);
  const std::string text = run("pdftotext -layout '" + file + "' -");
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(count_of(text, "Página " + std::to_string(page) + " de 3"), 1) << page;
  }
  EXPECT_EQ(count_of(text, "Compañía Ñandú, S.A."), 3);
  EXPECT_EQ(count_of(text, "12/25/26"), 3);
  EXPECT_EQ(count_of(text, "Descripción"), 3);
  EXPECT_EQ(count_of(text, "año"), 2 * per_page + 1);
  // The last line of the second page, then the first of the third.
  const auto last = text.find("Línea " + std::to_string(2 * per_page) + " ");
  const auto third = text.find("Página 3 de 3");
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(last, third);
  EXPECT_GT(text.find("Línea " + std::to_string(2 * per_page + 1) + " "), third);
}

TEST(PdfReport, LinesThatAreNotTheLinesCountedAreRefused) {
  std::ostringstream out;
  PdfReport report(out, kFrame, 2);
  report.line("una");
  EXPECT_THROW(report.finish(), std::runtime_error);
}

TEST(PdfReport, FixedWidthCountsCharactersNotBytes) {
  EXPECT_EQ(fixed_width("Año", 5), "Año  ");
  EXPECT_EQ(fixed_width("Compañía", 5), "Compa");
  EXPECT_EQ(fixed_width("ñ", 3, true), "  ñ");
  EXPECT_EQ(fixed_width("", 2), "  ");
}

}  // namespace
}  // namespace catalogo
