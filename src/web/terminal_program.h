// One `catalogo` process on a pseudo-terminal of its own, fixed at 80×25: started as the
// user who logged in when the server runs as root (their groups, ids, home and umask, and an
// environment of their own, none of the server's), hung up with SIGHUP when its tab goes.
// Relies on forkpty and pidfd_open (Linux 5.3).
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/user_directory.h"

namespace catalogo::web {

inline constexpr int kProgramRows = 25;
inline constexpr int kProgramCols = 80;

struct ProgramLaunch {
  std::string executable;                // an absolute path
  std::vector<std::string> arguments;    // after the program's name
  std::vector<std::string> environment;  // NAME=value set beside the account's own (LANG …)
  bool switch_user = false;              // run as the account (the server runs as root)
  std::string work_folder;               // where it runs when not switching; else the account's home
};

class TerminalProgram {
 public:
  // Starts the program for `account`. Throws std::system_error when the terminal or the
  // process cannot be made; a process that cannot take the account's ids ends at once with
  // exit code 126 (it never runs as anyone else).
  TerminalProgram(const ProgramLaunch& launch, const UserAccount& account);
  ~TerminalProgram();  // a program still running is killed and reaped
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  // The terminal's master side: what the program writes is read here, keys are written here.
  int terminal() const { return master_; }
  // Readable once the process has ended.
  int exit_watch() const { return pidfd_; }
  pid_t pid() const { return pid_; }

  // SIGHUP, as a terminal hung up; SIGKILL for one that does not end. Nothing once reaped.
  void hang_up() const;
  void kill() const;
  // The wait status once the process has ended (it is reaped then); nothing before.
  std::optional<int> reap();

 private:
  int master_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// The environment a program for `account` gets: HOME, USER, LOGNAME, SHELL, a plain PATH and
// TERM=xterm-256color, then `extra`.
std::vector<std::string> program_environment(const UserAccount& account, const std::vector<std::string>& extra);

}  // namespace catalogo::web
