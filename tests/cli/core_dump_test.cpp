// A run that holds a password in memory writes no core dump and cannot be read by another
// process of the user; one without a password keeps the system's setting. Each case runs the
// command line in a child process, whose state it then reports.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "cli/cli.h"

namespace catalogo {
namespace {

struct DumpCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::string database;
  bool forbidden;
};
void PrintTo(const DumpCase& c, std::ostream* out) { *out << c.name; }

constexpr int kDumpable = 1;
constexpr int kCoreAllowed = 2;

// The child's state after the run: kDumpable and kCoreAllowed as they stand.
int state_after_run(const DumpCase& c) {
  const pid_t child = ::fork();
  if (child == 0) {
    struct rlimit core {};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    const ManualClock clock({{2026, 12, 22}, {9, 0, 0, 0}});
    std::ostringstream out, err;
    SettingsEnvironment environment;
    environment.variables = c.variables;
    environment.read_file = [](const std::string&) { return std::optional<ConfigFileContents>(); };
    CliContext context{environment, clock, out, err};
    run_cli({"check", "--database", c.database}, context);
    ::getrlimit(RLIMIT_CORE, &core);
    ::_exit((::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1 ? kDumpable : 0) | (core.rlim_cur != 0 ? kCoreAllowed : 0));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CoreDumps : public ::testing::TestWithParam<DumpCase> {};

TEST_P(CoreDumps, AreForbiddenOnlyWhileAPasswordMayBeInMemory) {
  struct rlimit core {};
  ::getrlimit(RLIMIT_CORE, &core);
  const int allowed = kDumpable | (core.rlim_max != 0 ? kCoreAllowed : 0);
  EXPECT_EQ(state_after_run(GetParam()), GetParam().forbidden ? 0 : allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CoreDumps,
    ::testing::Values(DumpCase{"file_without_password", {}, "/nonexistent/catalogo.db", false},
                      DumpCase{"file_with_a_password_in_the_environment",
                               {{"CATALOGO_PASSWORD", "Xy9secret"}},
                               "/nonexistent/catalogo.db",
                               true},
                      DumpCase{"server_whose_password_libpq_may_read", {}, "postgresql://nadie@127.0.0.1:1/x", true},
                      DumpCase{"keyword_string_with_a_password", {}, "host=127.0.0.1 port=1 password=Xy9secret", true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace catalogo
