// The company's own data through the command line, on each store: init keeps the name and
// RFC given, company shows and changes them (a change keeps what it does not name), bad
// values are refused before anything is written, and the SAT catalogue takes the kept RFC
// when --rfc is not given — and says so, writing nothing, when none is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Store;
using testing::TempCatalogue;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class CompanyCommand : public testing::OnEachStore {
 protected:
  Outcome run(const TempCatalogue& catalogue, std::vector<std::string> arguments) const {
    const ManualClock clock({{2026, 12, 22}, {9, 0, 0, 0}});
    std::ostringstream out, err;
    SettingsEnvironment environment;
    environment.read_file = [](const std::string&) { return std::optional<ConfigFileContents>(); };
    CliContext context{environment, clock, out, err};
    arguments.insert(arguments.end(), {"--database", catalogue.settings().database});
    Outcome result;
    result.code = run_cli(arguments, context);
    result.out = out.str();
    result.err = err.str();
    return result;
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
  auto sat = run(catalogue, {"export", "--sat", "--mes", "01", "--anio", "2026", xml});
  EXPECT_EQ(sat.code, 1);
  EXPECT_EQ(sat.err, "catalogo: no RFC: give --rfc, or keep the company's with catalogo company --rfc RFC\n");
  EXPECT_FALSE(std::filesystem::exists(xml));
  // init adds the table to it and leaves the accounts alone.
  EXPECT_EQ(run(catalogue, {"init", "--empresa", "Norte"}).code, 0);
  EXPECT_EQ(run(catalogue, {"company"}).out, "Company: Norte\nRFC: (none kept)\n");
}

INSTANTIATE_TEST_SUITE_P(Stores, CompanyCommand, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
