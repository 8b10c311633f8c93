// The read database (read_database, a standby in production) through the command line, on
// each store: with it set, the commands that only read — export and the SAT's files, check,
// print and history — say and write what they would over it, nothing of the database's;
// check --repair keeps to the database, and so does the record of a SAT sending.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/command_line_run.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::TempCatalogue;

std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReadDatabase : public testing::OnEachStore {
 protected:
  // The database takes writes; the read database is another catalogue (the demo's, with a
  // company), so that whichever of the two a command read shows in what it says.
  void SetUp() override {
    OnEachStore::SetUp();
    if (IsSkipped()) return;
    database_ = std::make_unique<TempCatalogue>(
        std::vector<testing::Account>{{"1101", "0001", "0000", "0000", "Subcuenta sin mayor", "", "", "", false, {}}},
        GetParam());
    reading_ = std::make_unique<TempCatalogue>(std::vector<testing::Account>{}, GetParam());
    ASSERT_EQ(run(*reading_, {"init", "--demo", "--empresa", "Copia del Norte", "--rfc", "CNO010101AB1"}).code, 0);
  }

  static testing::CommandLineOutcome run(const TempCatalogue& catalogue, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--database", catalogue.settings().database});
    return testing::run_command_line(arguments);
  }
  testing::CommandLineOutcome run_reading(std::vector<std::string> arguments) const {
    arguments.insert(arguments.end(), {"--read-database", reading_->settings().database});
    return run(*database_, arguments);
  }
  std::string path(const std::string& name) const { return (reading_->file().parent_path() / name).string(); }
  // The file a command wrote, when it is text that the same data writes the same.
  static std::string written(const std::vector<std::string>& command) {
    const std::string& last = command.back();
    return last.ends_with(".csv") || last.ends_with(".xml") ? contents(last) : "";
  }

  std::unique_ptr<TempCatalogue> database_;
  std::unique_ptr<TempCatalogue> reading_;
};

TEST_P(ReadDatabase, TheCommandsThatOnlyReadReadIt) {
  if (IsSkipped()) return;
  ASSERT_EQ(run(*reading_, {"add", "1101-0009", "Caja de prueba"}).code, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"export", path("catalogo.csv")},
      {"check"},
      {"print", "catalogo", path("catalogo.pdf")},
      {"print", "balanza", "--mes", "01", path("balanza.pdf")},
      {"history"},
      {"export", "--balanza", "--mes", "01", "--anio", "2026", path("balanza.xml")},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    const auto own = run(*database_, command);
    const std::string own_file = written(command);
    const auto there = run(*reading_, command);
    const std::string there_file = written(command);
    const auto read = run_reading(command);
    EXPECT_EQ(read.code, there.code) << read.err;
    EXPECT_EQ(read.out, there.out);
    EXPECT_EQ(read.err, there.err);
    EXPECT_EQ(written(command), there_file);
    EXPECT_NE(own.out + own.err + own_file, there.out + there.err + there_file) << "not a case that tells them apart";
  }
  EXPECT_NE(run_reading({"history"}).out.find("1101-0009-0000-0000"), std::string::npos);

  // Repairing writes: the database's own findings, with the read database set or not.
  const auto repaired = run_reading({"check", "--repair"});
  EXPECT_EQ(repaired.code, 1);
  EXPECT_EQ(repaired.out, run(*database_, {"check", "--repair"}).out);
}

TEST_P(ReadDatabase, ASatSendingReadThereIsRecordedInTheDatabase) {
  if (IsSkipped()) return;
  const auto sent = run_reading({"export", "--sat", "--mes", "01", "--anio", "2026", path("catalogo.xml")});
  ASSERT_EQ(sent.code, 0) << sent.err;
  EXPECT_EQ(sent.err, "");
  EXPECT_NE(contents(path("catalogo.xml")).find("RFC=\"CNO010101AB1\""), std::string::npos);
  // A major account added to each after the sending: only the database, which recorded it,
  // asks for another.
  const std::string again = "must be sent to the SAT again";
  for (const TempCatalogue* catalogue : {database_.get(), reading_.get()}) {
    ASSERT_EQ(run(*catalogue,
                  {"add", "1199", "Otra", "--tipo", "Activo", "--subtipo", "Circulante", "--naturaleza", "Deudora"})
                  .code,
              0);
  }
  EXPECT_NE(run(*database_, {"check"}).out.find(again), std::string::npos);
  EXPECT_EQ(run(*reading_, {"check"}).out.find(again), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReadDatabase, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
