// The command line run in the test's own process, as a user would type it: the arguments,
// an environment of the given variables and no config file, a clock fixed at 2026-12-22
// 09:00; what it said on each stream and its exit code.
#pragma once

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace catalogo::testing {

struct CommandLineOutcome {
  int code = -1;
  std::string out;
  std::string err;
};

inline CommandLineOutcome run_command_line(const std::vector<std::string>& arguments,
                                           const std::map<std::string, std::string>& variables = {}) {
  const ManualClock clock({{2026, 12, 22}, {9, 0, 0, 0}});
  std::ostringstream out, err;
  SettingsEnvironment environment;
  environment.variables = variables;
  environment.read_file = [](const std::string&) { return std::optional<ConfigFileContents>(); };
  CliContext context{environment, clock, out, err};
  CommandLineOutcome outcome;
  outcome.code = run_cli(arguments, context);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

}  // namespace catalogo::testing
