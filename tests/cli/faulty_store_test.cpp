// The subcommands against a store that fails part way: the context's connector hands them
// a connection whose table reads a few records and then fails as a lost disk would. Each
// subcommand ends with the store's error on one line and exit code 1, and writes nothing it
// would have to take back (no half export file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/store/store_errors.h"
#include "platform/store/store_wrappers.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

constexpr const char* kPlanted = "planted: the disk went away";

// A table whose reads fail once `reads_left` records have been served: part way through a
// run of records, as a lost disk fails.
class FailingTable final : public TableStoreWrapper {
 public:
  FailingTable(std::unique_ptr<TableStore> target, int& reads_left)
      : TableStoreWrapper(std::move(target)), reads_left_(reads_left) {}
  std::optional<StoredRecord> first(int order, Visibility v) override {
    return served(TableStoreWrapper::first(order, v));
  }
  std::optional<StoredRecord> next(int order, const Position& from, Visibility v) override {
    return served(TableStoreWrapper::next(order, from, v));
  }
  std::vector<StoredRecord> next_n(int order, const std::optional<Position>& from, Visibility v, int count) override {
    auto run = TableStoreWrapper::next_n(order, from, v, count);
    for (std::size_t i = 0; i < run.size(); ++i) spend();
    return run;
  }
  void scan(int order, Visibility v, const std::function<void(const StoredRecord&)>& visit) override {
    TableStoreWrapper::scan(order, v, [&](const StoredRecord& record) {
      spend();
      visit(record);
    });
  }

 private:
  std::optional<StoredRecord> served(std::optional<StoredRecord> record) {
    if (record) spend();
    return record;
  }
  void spend() {
    if (reads_left_-- <= 0) throw store_errors::read_error("CATCUE", store_errors::kReadFailed, kPlanted);
  }
  int& reads_left_;
};

struct SubcommandCase {
  const char* name;
  std::vector<std::string> arguments;  // before --database; "OUT" stands for the output file
  const char* output;                  // the file the subcommand would write, or ""
};
void PrintTo(const SubcommandCase& c, std::ostream* out) { *out << c.name; }

class FaultyStore : public ::testing::TestWithParam<SubcommandCase> {
 protected:
  // The command line's run with `connector`, its exit code; what it wrote in out_ and err_.
  int run(std::vector<std::string> arguments, const Connector& connector) {
    arguments.insert(arguments.end(), {"--database", (folder_.path() / "catalogo.db").string()});
    SettingsEnvironment environment;
    environment.read_file = [](const std::string&) { return std::optional<ConfigFileContents>(); };
    out_.str("");
    err_.str("");
    CliContext context{environment, clock_, out_, err_, connector};
    return run_cli(arguments, context);
  }

  testing::TempFolder folder_{"catalogo-faulty"};
  const ManualClock clock_{{{2026, 12, 22}, {9, 0, 0, 0}}};
  std::ostringstream out_, err_;
};

TEST_P(FaultyStore, TheSubcommandReportsTheStoresErrorAndLeavesNoFile) {
  const SubcommandCase& c = GetParam();
  ASSERT_EQ(run({"init", "--demo"}, open_connection), 0) << err_.str();
  int reads_left = 3;
  const Connector failing = [&reads_left](const ConnectionSettings& settings, bool create) {
    return std::make_unique<WrappingConnection<FailingTable, int>>(open_connection(settings, create), reads_left);
  };
  const std::filesystem::path output = folder_.path() / (c.output[0] != '\0' ? c.output : "none");
  std::vector<std::string> arguments = c.arguments;
  for (auto& argument : arguments) {
    if (argument == "OUT") argument = output.string();
  }
  EXPECT_EQ(run(arguments, failing), 1);
  const std::string err = err_.str();
  EXPECT_TRUE(err.starts_with("catalogo: ")) << err;
  EXPECT_NE(err.find(kPlanted), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(out_.str(), "");
  EXPECT_LT(reads_left, 0);  // the fault was met, not some earlier refusal
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(output.filename().string())) << entry.path();
  }
  // The same subcommand on the sound store goes through.
  EXPECT_EQ(run(arguments, open_connection), 0) << err_.str();
}

INSTANTIATE_TEST_SUITE_P(Subcommands, FaultyStore,
                         ::testing::Values(SubcommandCase{"export_csv", {"export", "OUT"}, "cuentas.csv"},
                                           SubcommandCase{"export_dbf", {"export", "OUT"}, "cuentas.dbf"},
                                           SubcommandCase{"check", {"check"}, ""}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace catalogo
