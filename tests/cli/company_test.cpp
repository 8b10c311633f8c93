// The company's own data through the command line, on each store: init keeps the name and
// RFC given, company shows and changes them (a change keeps what it does not name), bad
// values are refused before anything is written, and the SAT catalogue takes the kept RFC
// when --rfc is not given, and so does the trial balance — each says so, writing nothing, when
// none is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/command_line_run.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Store;
using testing::TempCatalogue;

class CompanyCommand : public testing::OnEachStore {
 protected:
  static testing::CommandLineOutcome run(const TempCatalogue& catalogue, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--database", catalogue.settings().database});
    return testing::run_command_line(arguments);
  }

  std::string sat_file(const TempCatalogue& catalogue) const {
    return (catalogue.file().parent_path() / "catalogo.xml").string();
  }

  static std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_P(CompanyCommand, InitKeepsTheCompanyAndTheSatCatalogueTakesItsRfc) {
  if (IsSkipped()) return;
  TempCatalogue catalogue({}, GetParam());
  auto made =
      run(catalogue, {"init", "--demo", "--empresa", "Comercial Peñasco, S.A. de C.V.", "--rfc", "CPE010101AB1"});
  ASSERT_EQ(made.code, 0) << made.err;
  auto shown = run(catalogue, {"company"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out, "Company: Comercial Peñasco, S.A. de C.V.\nRFC: CPE010101AB1\n");

  const std::string xml = sat_file(catalogue);
  auto sat = run(catalogue, {"export", "--sat", "--mes", "01", "--anio", "2026", xml});
  ASSERT_EQ(sat.code, 0) << sat.err;
  EXPECT_NE(contents(xml).find("RFC=\"CPE010101AB1\""), std::string::npos);
  // The trial balance takes it too, and names its file by it in a folder.
  const std::string folder = catalogue.file().parent_path().string() + "/";
  auto balanza = run(catalogue, {"export", "--balanza", "--mes", "01", "--anio", "2026", folder});
  ASSERT_EQ(balanza.code, 0) << balanza.err;
  EXPECT_NE(contents(folder + "CPE010101AB1202601BN.xml").find("RFC=\"CPE010101AB1\""), std::string::npos);

  // A change of the RFC alone keeps the name; --rfc on the command line wins over the kept one.
  auto changed = run(catalogue, {"company", "--rfc", "XAXX010101000"});
  EXPECT_EQ(changed.code, 0) << changed.err;
  EXPECT_EQ(changed.out, "The company's data is kept.\nCompany: Comercial Peñasco, S.A. de C.V.\nRFC: XAXX010101000\n");
  sat = run(catalogue, {"export", "--sat", "--rfc", "MEX990101AAA", "--mes", "01", "--anio", "2026", xml});
  ASSERT_EQ(sat.code, 0) << sat.err;
  EXPECT_NE(contents(xml).find("RFC=\"MEX990101AAA\""), std::string::npos);
}

TEST_P(CompanyCommand, BadValuesAreRefusedBeforeAnythingIsWritten) {
  if (IsSkipped()) return;
  TempCatalogue catalogue({}, GetParam());
  ASSERT_EQ(run(catalogue, {"company", "--empresa", "Norte", "--rfc", "NOR010101AB1"}).code, 0);
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } refused[] = {
      {{"company", "--rfc", "NOR01"}, "\"NOR01\" is not an RFC"},
      {{"company", "--rfc", "nor010101ab1"}, "is not an RFC"},
      {{"company", "--empresa", "   "}, "is blank"},
      {{"company", "--empresa", std::string(45, 'X')}, "is longer than 44 characters"},
      {{"company", "--empresa", "Łódź Trading"}, "code page 437 lacks"},
      {{"init", "--empresa", "Sur", "--rfc", "SUR"}, "is not an RFC"},
  };
  for (const auto& c : refused) {
    const auto result = run(catalogue, c.arguments);
    EXPECT_EQ(result.code, 2) << c.said;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
  }
  EXPECT_EQ(run(catalogue, {"company"}).out, "Company: Norte\nRFC: NOR010101AB1\n");
}

TEST_P(CompanyCommand, ACatalogueMadeBeforeItShowsTheProgramsNameAndTheSatCatalogueAsksForAnRfc) {
  if (IsSkipped()) return;
  TempCatalogue catalogue(testing::numbered_majors(2), GetParam());
  auto shown = run(catalogue, {"company"});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "Company: Norvaldi, S.A. de C.V. (none kept: the frame shows the program's own)\nRFC: (none kept)\n");
  const std::string xml = sat_file(catalogue);
  for (const char* document : {"--sat", "--balanza"}) {
    auto sat = run(catalogue, {"export", document, "--mes", "01", "--anio", "2026", xml});
    EXPECT_EQ(sat.code, 1) << document;
    EXPECT_EQ(sat.err, "catalogo: no RFC: give --rfc, or keep the company's with catalogo company --rfc RFC\n");
    EXPECT_FALSE(std::filesystem::exists(xml)) << document;
  }
  // init adds the table to it and leaves the accounts alone.
  EXPECT_EQ(run(catalogue, {"init", "--empresa", "Norte"}).code, 0);
  EXPECT_EQ(run(catalogue, {"company"}).out, "Company: Norte\nRFC: (none kept)\n");
}

INSTANTIATE_TEST_SUITE_P(Stores, CompanyCommand, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
