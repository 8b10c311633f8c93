// What the tests of the real catalogo binary share: a folder of the test's own to run it in,
// a demo catalogue made with `catalogo init --demo`, and the program started on a terminal in
// that folder.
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

// The demo catalogue in `database` (a file or a server URI).
inline void make_demo(const std::string& database) {
  const PipeRun init = run_without_terminal({kProgram, "--database", database, "init", "--demo"}, {}, 60s);
  ASSERT_EQ(init.status, ExitStatus::exit_code(0)) << init.err;
}

// The program on the terminal, started in `folder` with the settings given.
inline std::unique_ptr<PtyProgram> start(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                         PtyOptions options = {}) {
  std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string(), kProgram};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return std::make_unique<PtyProgram>(argv, std::move(options));
}

}  // namespace catalogo::e2e
