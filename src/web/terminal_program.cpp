/*
 * Forks a child onto a new pseudo-terminal and execs the program there, while the parent keeps the
 * master descriptor, a pidfd and the pid. The strings for exec are built before the fork, since
 * the child must not allocate. Either reap or the destructor collects the exit status; once reap
 * has done so, reaped_ stops further signals, because the system may give the pid to another
 * process.
 */
#include "web/terminal_program.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace catalogo::web {
namespace {

// The pointers lead into `strings`, which must outlive them unchanged; the closing null is the end
// mark execve looks for.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: only async-signal-safe calls (the server has other
// threads), everything computed beforehand. Never returns.
[[noreturn]] void become_program(const ProgramLaunch& launch, const UserAccount& account, char* const* argv,
                                 char* const* envp) {
  // Blocked and ignored signals stay so across execve, so both are reset; otherwise the program
  // might never react to SIGHUP.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  if (launch.switch_user) {
    // initgroups' list, taken before the fork; then the group, then the user, and the
    // way back to root must be shut.
    if (::setgroups(account.groups.size(), account.groups.data()) != 0 || ::setgid(account.gid) != 0 ||
        ::setuid(account.uid) != 0 || (account.uid != 0 && ::setuid(0) == 0)) {
      ::_exit(126);
    }
  }
  // When switching, the ids have already changed, so a home the account cannot enter fails here
  // and the program starts in / instead.
  const std::string& folder = launch.switch_user ? account.home : launch.work_folder;
  if (folder.empty() || ::chdir(folder.c_str()) != 0) {
    if (::chdir("/") != 0) ::_exit(126);
  }
  ::umask(account.umask);
  ::close_range(3, ~0U, 0);
  ::execve(launch.executable.c_str(), argv, envp);
  ::_exit(127);
}

}  // namespace

std::vector<std::string> program_environment(const UserAccount& account, const std::vector<std::string>& extra) {
  std::vector<std::string> env{"HOME=" + account.home,
                               "USER=" + account.name,
                               "LOGNAME=" + account.name,
                               "SHELL=" + account.shell,
                               "PATH=/usr/local/bin:/usr/bin:/bin",
                               "TERM=xterm-256color"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

TerminalProgram::TerminalProgram(const ProgramLaunch& launch, const UserAccount& account) {
  std::vector<std::string> args{"catalogo"};
  args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> env = program_environment(account, launch.environment);
  const std::vector<char*> argv = c_strings(args);
  const std::vector<char*> envp = c_strings(env);
  winsize size{};
  size.ws_row = kProgramRows;
  size.ws_col = kProgramCols;
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "forkpty");
  if (pid_ == 0) become_program(launch, account, argv.data(), envp.data());
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) {
    // The cleanup calls may overwrite errno, so it is saved first. They are needed because the
    // destructor does not run for a constructor that throws.
    const int error = errno;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(master_);
    throw std::system_error(error, std::generic_category(), "pidfd_open");
  }
}

TerminalProgram::~TerminalProgram() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    // A signal can interrupt the wait; without the retry the ended child could stay behind as a
    // zombie.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(pidfd_);
  ::close(master_);
}

void TerminalProgram::hang_up() const {
  if (!reaped_) ::kill(pid_, SIGHUP);
}

void TerminalProgram::kill() const {
  if (!reaped_) ::kill(pid_, SIGKILL);
}

std::optional<int> TerminalProgram::reap() {
  if (reaped_) return std::nullopt;
  int status = 0;
  // WNOHANG makes waitpid return 0 while the program still runs, so this does not block. The
  // status is the raw one, to be read with WIFEXITED and its kin.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  reaped_ = true;
  return status;
}

}  // namespace catalogo::web
