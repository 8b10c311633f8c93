// Every export in a folder another user may write: a link, FIFO or folder planted at the
// export's temporary name is refused by name, the file a link points to is left as it was,
// no FIFO is waited on, and no export file appears.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "interchange/export.h"
#include "interchange/sat_catalogue.h"
#include "platform/common/file_replacement.h"
#include "platform/store/connect/open_connection.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;

// Runs a table of exports against a table of plants: in each round the export's ".part" name is
// occupied first, then the export must throw FileWriteError with a message that names the plant.
// Export gives the CSV, DBF and SAT exports one signature, so a single loop drives them. The
// rounds share one folder, one connection and one victim file, so each has to clear its plant
// before the next. A last run with the name free shows that the plant, not the export itself,
// caused the refusals.
struct Export {
  const char* file;
  std::function<void(Connection&, const std::string& path)> run;
};

void table_export(Connection& connection, const std::string& path) {
  export_table(connection, catcue_table(), path, {2026, 12, 25});
}

void sat_export(Connection& connection, const std::string& path) {
  const auto outcome = export_sat_catalogue(connection, catcue_table(), path, {"ABC010101AB1", "01", "2026"},
                                            data_file_path("sat/CatalogoCuentas_1_3.xsd", "the SAT schema"));
  // Findings come back in the outcome, not as an exception, so a refused catalogue would otherwise
  // pass for an export.
  ASSERT_TRUE(outcome.findings.empty());
}

const Export kExports[] = {{"salida.csv", table_export}, {"SALIDA.DBF", table_export}, {"catalogo.xml", sat_export}};

// The test looks for kind word for word in the error message, so it must match the exporter's
// wording.
struct Plant {
  const char* kind;
  std::function<void(const std::string& at, const std::string& victim)> make;
};

const Plant kPlants[] = {
    {"a symbolic link", [](const std::string& at, const std::string& victim) { fs::create_symlink(victim, at); }},
    {"a FIFO", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
    {"a folder", [](const std::string& at, const std::string&) { fs::create_directory(at); }},
};

class PlantedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.database = path("catalogo.db");
    InitOptions demo;
    demo.demo = true;
    init_catalogue([this] { return open_connection(settings_, true); }, catcue_table(), demo);
  }
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }

  testing::TempFolder folder_{"catalogo-planted"};
  ConnectionSettings settings_;
};

TEST_F(PlantedFilesTest, EachExportRefusesWhatIsPlantedAtItsTemporaryName) {
  auto connection = open_connection(settings_, false);
  for (const Export& each : kExports) {
    for (const Plant& plant : kPlants) {
      SCOPED_TRACE(std::string(each.file) + " over " + plant.kind);
      const std::string victim = path("victima.txt");
      std::ofstream(victim) << "the colleague's own file";
      const std::string target = path(each.file);
      const std::string temporary = target + ".part";
      plant.make(temporary, victim);
      try {
        each.run(*connection, target);
        ADD_FAILURE() << "exported through " << plant.kind;
      } catch (const FileWriteError& error) {
        // rfind from position 0 gives 0 just when the message starts with the text, as in
        // ".../salida.csv.part: a FIFO is already there".
        EXPECT_EQ(std::string(error.what()).rfind(temporary + ": " + plant.kind + " is already there", 0), 0u)
            << error.what();
      }
      EXPECT_EQ(testing::read_file(victim), "the colleague's own file");
      EXPECT_FALSE(fs::exists(target));
      // remove_all deletes a link itself and not the file it points to, and it also takes a FIFO
      // or a folder.
      fs::remove_all(temporary);
    }
    // With the name free again the same export goes through.
    each.run(*connection, path(each.file));
    EXPECT_TRUE(fs::is_regular_file(path(each.file))) << each.file;
    EXPECT_FALSE(fs::exists(path(std::string(each.file) + ".part"))) << each.file;
  }
}

}  // namespace
}  // namespace catalogo
