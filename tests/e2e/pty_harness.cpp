/*
 * Runs a program on a new pseudo-terminal or on three pipes, and polls its output together with a
 * pidfd so that either output or exit ends a wait. On the terminal, pump does all the reading:
 * bytes go to the raw record and the emulator, and the emulator's replies go back to the program.
 * The wait functions repeat pump until their condition, the deadline or the exit. Once reap has
 * stored a status, pump stops waiting and only takes what is left.
 */
#include "e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace catalogo::e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The descriptor turns readable when the process ends. A child that has already ended still has
// its pid here, since nobody has waited for it yet.
int open_pidfd(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) fail("pidfd_open");
  return fd;
}

// Rounded up, so 0.4 ms left gives 1 rather than a 0 that would make callers spin. A passed
// deadline gives 0, because poll takes a negative timeout as endless.
int poll_timeout(SteadyClock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

ExitStatus status_of(int raw) {
  if (WIFEXITED(raw)) return ExitStatus::exit_code(WEXITSTATUS(raw));
  return ExitStatus::by_signal(WTERMSIG(raw));
}

// The pointers lead into the strings of `argv`, which must stay alive and unchanged until the
// exec.
std::vector<char*> argv_pointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void exec_child(char* const* argv) {
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

std::string ExitStatus::text() const {
  return exited ? "exit " + std::to_string(code) : "signal " + std::to_string(signal);
}

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const PtyOptions& options)
    : screen_(options.rows, options.cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Read before the fork, so the program cannot have changed the modes yet.
  if (tcgetattr(slave_, &initial_modes_) != 0) fail("tcgetattr");
  // Argument and environment arrays are built before the fork because allocating memory is not
  // async-signal-safe in the child.
  auto args = argv_pointers(argv);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto name = entry.substr(0, entry.find('='));
    // Inherited entries that are set again below are dropped, so the program finds one value for
    // each. LINES and COLUMNS go too, as they could overrule the terminal's real size.
    bool replaced = name == "TERM" || name == "LINES" || name == "COLUMNS";
    for (const auto& [key, value] : options.env) replaced = replaced || name == key;
    if (!replaced) env_strings.emplace_back(entry);
  }
  env_strings.push_back("TERM=" + options.term);
  for (const auto& [key, value] : options.env) env_strings.push_back(key + "=" + value);
  auto env = argv_pointers(env_strings);
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(slave_, STDOUT_FILENO);
    ::dup2(slave_, STDERR_FILENO);
    // An ignored signal stays ignored across exec, whereas a handler would be reset.
    for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    const rlimit no_core{0, 0};  // the crash tests want no core files
    ::setrlimit(RLIMIT_CORE, &no_core);
    environ = env.data();
    exec_child(args.data());
  }
  pidfd_ = open_pidfd(pid_);
}

PtyProgram::~PtyProgram() {
  // Without a status the child is unreaped, so the pid is still its own. SIGKILL cannot be caught,
  // so the blocking reap that follows comes to an end.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtyProgram::reap(int options) {
  // A reaped pid may be given to another process, so it is waited for only once.
  if (status_) return;
  int raw = 0;
  if (::waitpid(pid_, &raw, options) == pid_) status_ = status_of(raw);
}

void PtyProgram::write(std::string_view bytes) {
  // The terminal may take only part of the bytes; the rest is sent in further rounds.
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("write to the pseudo-terminal");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PtyProgram::press_key(int vterm_key, int modifiers) {
  std::string bytes = screen_.key_bytes(vterm_key, modifiers);
  write(bytes);
  return bytes;
}

std::string PtyProgram::press_char(char32_t character, int modifiers) {
  std::string bytes = screen_.char_bytes(character, modifiers);
  write(bytes);
  return bytes;
}

bool PtyProgram::pump(SteadyClock::time_point until) {
  // poll skips negative descriptors: the pidfd after the exit, when it would stay readable for
  // good, and the master after hang_up.
  pollfd fds[2] = {{master_, POLLIN, 0}, {status_ ? -1 : pidfd_, POLLIN, 0}};
  // Once the program has ended, only output already written is left to read.
  const int ready = ::poll(fds, 2, status_ ? 0 : poll_timeout(until));
  if (ready < 0 && errno != EINTR) fail("poll");
  if (ready <= 0) return false;
  if ((fds[0].revents & POLLIN) != 0) {
    char buffer[8192];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      const std::string_view chunk(buffer, static_cast<std::size_t>(n));
      output_.append(chunk);
      screen_.feed(chunk);
      if (const std::string replies = screen_.take_replies(); !replies.empty()) write(replies);
      return true;
    }
  }
  // Reached only when this round read nothing, so output that is ready is taken before the exit is
  // recorded.
  if ((fds[1].revents & POLLIN) != 0) reap(0);
  return false;
}

bool PtyProgram::wait_for(const std::function<bool(const VtScreen&)>& done, std::chrono::milliseconds deadline) {
  const auto until = SteadyClock::now() + deadline;
  for (;;) {
    if (done(screen_)) return true;
    if (SteadyClock::now() >= until) return false;
    // A false from pump may also be a timeout or an interrupted poll, so it is final only along
    // with a status.
    if (!pump(until) && status_) return done(screen_);
  }
}

bool PtyProgram::wait_for_text(int row, std::string_view utf8, std::chrono::milliseconds deadline) {
  return wait_for([&](const VtScreen& s) { return s.row_text(row).find(utf8) != std::string::npos; }, deadline);
}

std::optional<ExitStatus> PtyProgram::wait_exit(std::chrono::milliseconds deadline) {
  const auto until = SteadyClock::now() + deadline;
  while (!status_ && SteadyClock::now() < until) pump(until);
  // Takes the output written just before the exit, such as a closing report; pump no longer waits
  // here, so the loop stops at the first empty read.
  while (status_ && pump(until)) {
  }
  return status_;
}

void PtyProgram::send_signal(int sig) {
  if (::kill(pid_, sig) != 0) fail("kill");
}

void PtyProgram::resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  // Output reaches the emulator only through pump, so the redraw after the resize is read at the
  // new size.
  screen_.resize(rows, cols);
}

void PtyProgram::hang_up() {
  ::close(master_);
  master_ = -1;
  ::close(slave_);
  slave_ = -1;
}

termios PtyProgram::modes() const {
  termios t{};
  // The harness keeps its own slave descriptor open, so the modes can still be read after the
  // program has ended.
  if (slave_ < 0 || tcgetattr(slave_, &t) != 0) fail("tcgetattr");
  return t;
}

PipeRun run_without_terminal(const std::vector<std::string>& argv, std::string_view input,
                             std::chrono::milliseconds deadline) {
  int in[2], out[2], err[2];
  // Close-on-exec leaves the child only its dup2 copies. Holding the write end of its own input,
  // it would never see end of file.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) fail("pipe");
  auto args = argv_pointers(argv);
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    exec_child(args.data());
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, a program that has closed its input causes only a failed write here, not
  // the end of the test process.
  [[maybe_unused]] const ssize_t written = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  const int pidfd = open_pidfd(pid);
  PipeRun run;
  const auto until = SteadyClock::now() + deadline;
  bool out_open = true, err_open = true, running = true;
  // The streams and the process may finish in any order, so each is tracked by itself and late
  // output is kept.
  while (out_open || err_open || running) {
    if (SteadyClock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(pidfd);
      throw std::runtime_error(argv[0] + " did not end without a terminal");
    }
    pollfd fds[3] = {
        {out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}, {running ? pidfd : -1, POLLIN, 0}};
    if (::poll(fds, 3, poll_timeout(until)) < 0 && errno != EINTR) fail("poll");
    const auto drain = [](pollfd& p, std::string& into, bool& open) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP, and the
      // read returning 0 is what marks it finished.
      if (p.fd < 0 || p.revents == 0) return;
      char buffer[4096];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
      } else {
        open = false;
      }
    };
    drain(fds[0], run.out, out_open);
    drain(fds[1], run.err, err_open);
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      int raw = 0;
      ::waitpid(pid, &raw, 0);
      run.status = status_of(raw);
      running = false;
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  ::close(pidfd);
  return run;
}

}  // namespace catalogo::e2e
