// The error log: entries appended one after another, in the state folder when the working
// folder cannot be written.
#include "platform/errors/error_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "support/temp_folder.h"

namespace catalogo {
namespace {

using testing::read_file;
using testing::TempFolder;

// The state folder is not created beforehand, so append has to make it as well as move over to it.
// The second append must return the same path and add to the file rather than replace it.
TEST(ErrorLog, AppendsAndFallsBackToTheStateFolder) {
  TempFolder folder("catalogo-log");
  const auto unwritable = folder.path() / "no-such-folder";
  const auto state = folder.path() / "state";
  ErrorLog log(unwritable, state);
  const LocalDateTime when{{2026, 12, 22}, {9, 5, 1, 0}};
  auto first = log.append(when, "primero\n");
  auto second = log.append(when, "segundo\n");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, state / "catalogo-error.log");
  EXPECT_EQ(second, first);
  // Each entry is a stamp line, the text as given and one blank line, so "primero\n" ends in two
  // newlines. Hour, minute and second are padded to two digits, and the last part of the time is
  // left out.
  EXPECT_EQ(read_file(*first), "2026-12-22 09:05:01\nprimero\n\n2026-12-22 09:05:01\nsegundo\n\n");
}

TEST(ErrorLog, ANewLogIsReadableByItsUserOnly) {
  TempFolder folder("catalogo-log");
  ErrorLog log(folder.path(), folder.path() / "state");
  auto written = log.append({{2026, 12, 22}, {9, 5, 1, 0}}, "x\n");
  ASSERT_EQ(written, folder.path() / "catalogo-error.log");
  struct stat status {};
  ASSERT_EQ(::stat(written->c_str(), &status), 0);
  // The mask drops the file-type bits of st_mode, leaving the permissions. The usual umask of 022
  // would still let others read a file created with 0666, so the log must ask for a narrower mode
  // itself.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// What another user of a shared folder may put where the log goes: the entry is never
// written through it, and goes to the state folder instead.
struct PlantedCase {
  const char* name;
  // Runs before the ErrorLog exists and must leave something under the log's own name. The second
  // path is a file whose content must survive.
  std::function<void(const std::filesystem::path& log, const std::filesystem::path& victim)> plant;
};
// GoogleTest finds this by overload and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

class PlantedLog : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLog, IsPassedOverForTheStateFolder) {
  TempFolder folder("catalogo-log");
  const auto shared = folder.path() / "shared";
  const auto victim = folder.path() / "victim.txt";
  std::filesystem::create_directory(shared);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // plant runs.
  std::ofstream(victim) << "original\n";
  GetParam().plant(shared / "catalogo-error.log", victim);
  ErrorLog log(shared, folder.path() / "state");
  auto written = log.append({{2026, 12, 22}, {9, 5, 1, 0}}, "informe\n");
  EXPECT_EQ(written, folder.path() / "state" / "catalogo-error.log");
  EXPECT_EQ(read_file(victim), "original\n");
  // Matters for the dangling link: opening it with creation allowed would make the file it points
  // to.
  EXPECT_FALSE(std::filesystem::exists(victim.string() + ".new"));
}

// Opening a FIFO for writing blocks while nobody reads it, so a test run that hangs rather than
// fails points to that case.
INSTANTIATE_TEST_SUITE_P(
    SharedFolder, PlantedLog,
    ::testing::Values(
        PlantedCase{"link_to_a_victims_file",
                    [](const auto& log, const auto& victim) { std::filesystem::create_symlink(victim, log); }},
        PlantedCase{"dangling_link",
                    [](const auto& log, const auto& victim) {
                      std::filesystem::create_symlink(victim.string() + ".new", log);
                    }},
        PlantedCase{"fifo", [](const auto& log, const auto&) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); }},
        PlantedCase{"folder", [](const auto& log, const auto&) { std::filesystem::create_directory(log); }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace catalogo
