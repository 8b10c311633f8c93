// A program on its own 80x25 terminal: as root it runs as the account (its ids, groups, home
// and umask) with none of the server's environment; otherwise as the server's own user in the
// given folder. A shell stands in for catalogo and says what it got.
#include "web/terminal_program.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/temp_folder.h"

namespace catalogo::web {
namespace {

using namespace std::chrono_literals;

// Everything the program writes until it closes its terminal (bounded by a deadline).
std::string output_of(TerminalProgram& program) {
  std::string out;
  // At the deadline the text so far is returned, and the caller's checks then fail showing it.
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < until) {
    pollfd ready{program.terminal(), POLLIN, 0};
    // A timeout or an interrupted wait goes back to the loop's condition, so the deadline is
    // looked at about once a second even when the program is silent.
    if (::poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(program.terminal(), buffer, sizeof buffer);
    // On Linux, reading the master side of a terminal fails with EIO once the program's side is
    // closed, so a negative result is the usual end here.
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// LANG is the only variable handed over, so a HOME in the report must come from the account.
ProgramLaunch shell(const std::string& script) {
  ProgramLaunch launch;
  launch.executable = "/bin/sh";
  launch.arguments = {"-c", script};
  launch.environment = {"LANG=C.UTF-8"};
  return launch;
}

// When nothing matches, grep -c prints 0 but exits with 1; "|| true" keeps the script's own status
// at 0.
constexpr const char* kReport =
    "echo \"uid=$(id -u) groups=$(id -G) umask=$(umask) home=$HOME pwd=$(pwd) lang=$LANG\"; "
    "stty size; env | grep -c '^CATALOGO_' || true";

TEST(TerminalProgramTest, AsRootItRunsAsTheAccountWithItsGroupsUmaskAndHomeAndNoneOfTheServersEnvironment) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  ::setenv("CATALOGO_PASSWORD", "secreto-del-servidor", 1);
  ProgramLaunch launch = shell(kReport);
  launch.switch_user = true;
  // Neither the ids, the extra group 100 nor the mask 027 is left to chance: each comes back in
  // the report. No work folder is set, so the program must start in the home, /tmp.
  const UserAccount nobody{"nobody", 65534, 65534, "/tmp", "/bin/sh", {65534, 100}, 027};
  TerminalProgram program(launch, nobody);
  const std::string out = output_of(program);
  ::unsetenv("CATALOGO_PASSWORD");
  EXPECT_NE(out.find("uid=65534 groups=65534 100 umask=0027 home=/tmp pwd=/tmp lang=C.UTF-8"), std::string::npos)
      << out;
  EXPECT_NE(out.find("25 80"), std::string::npos) << out;
  // The terminal turns each newline into "\r\n", so this matches a line holding just 0, not a
  // count such as 10.
  EXPECT_NE(out.find("\r\n0\r\n"), std::string::npos) << "no CATALOGO_ variable reaches it:\n" << out;
}

TEST(TerminalProgramTest, WithoutSwitchingItRunsAsThisUserInTheGivenFolder) {
  const catalogo::testing::TempFolder folder("web-program");
  ProgramLaunch launch = shell(kReport);
  // The folder differs from the account's home, so home and pwd in the report cannot be mistaken
  // for each other.
  launch.work_folder = folder.path().string();
  const UserAccount self{"self", ::geteuid(), ::getegid(), "/tmp", "/bin/sh", {::getegid()}, 022};
  TerminalProgram program(launch, self);
  const std::string out = output_of(program);
  EXPECT_NE(out.find("uid=" + std::to_string(::geteuid())), std::string::npos) << out;
  EXPECT_NE(out.find("umask=0022 home=/tmp pwd=" + folder.path().string()), std::string::npos) << out;
}

TEST(TerminalProgramTest, AHangUpEndsItAndItsStatusTellsSo) {
  // With exec, sleep takes the shell's place, so the process whose status is read is the one hung
  // up. Waiting for "ready" makes sure that the script had started.
  TerminalProgram program(shell("echo ready; exec sleep 60"),
                          UserAccount{"self", ::geteuid(), ::getegid(), "/tmp", "/bin/sh", {::getegid()}, 022});
  char buffer[64];
  pollfd ready{program.terminal(), POLLIN, 0};
  ASSERT_GT(::poll(&ready, 1, 15000), 0);
  ASSERT_GT(::read(program.terminal(), buffer, sizeof buffer), 0);
  program.hang_up();
  pollfd ended{program.exit_watch(), POLLIN, 0};
  ASSERT_GT(::poll(&ended, 1, 15000), 0) << "the process did not end";
  const auto status = program.reap();
  ASSERT_TRUE(status);
  // The signal's number means something only when WIFSIGNALED holds, hence the order.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP);
}

}  // namespace
}  // namespace catalogo::web
