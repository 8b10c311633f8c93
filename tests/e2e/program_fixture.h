// What the end-to-end tests of the real program share: a folder of the test's own to run it in,
// the demo catalogue made by the binary itself, and the program started there on a
// pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "support/temp_folder.h"

namespace catalogo::e2e {

inline const std::string kProgram = CATALOGO_BINARY;

// A folder of the test's own, removed afterwards; the program runs in it (its error log
// lands there).
struct Folder : testing::TempFolder {
  Folder() : TempFolder("catalogo-e2e") {}
};

inline void make_demo(const std::filesystem::path& database) {
  const PipeRun init = run_without_terminal({kProgram, "--database", database.string(), "init", "--demo"}, {}, 60s);
  ASSERT_EQ(init.status, ExitStatus::exit_code(0)) << init.err;
}

// The program on the terminal, started in `folder` with the settings given.
inline std::unique_ptr<PtyProgram> start(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                         const PtyOptions& options = {}) {
  std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string(), kProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return std::make_unique<PtyProgram>(argv, options);
}

}  // namespace catalogo::e2e
