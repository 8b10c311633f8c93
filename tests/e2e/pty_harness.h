// Runs a program in a pseudo-terminal (80×25, TERM=xterm-256color unless told otherwise) and
// reads its screen through a real terminal emulator (VtScreen); bytes go in as a user's
// terminal would send them. Every wait has a deadline and wakes on the program's output or
// exit, never on a timer. Also runs a program with pipes instead of a terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/vt_screen.h"

namespace catalogo::e2e {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kDefaultDeadline = 10s;

struct PtyOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  // Set in the program's environment (beside what the test process has).
  std::vector<std::pair<std::string, std::string>> env;
  // Signals the program starts with ignored (as under nohup).
  std::vector<int> ignored_signals;
};

// How a program ended: its exit code, or the signal that ended it.
struct ExitStatus {
  bool exited = false;
  int code = 0;
  int signal = 0;
  std::string text() const;  // "exit 0", "signal 15"
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
  static ExitStatus exit_code(int c) { return {true, c, 0}; }
  static ExitStatus by_signal(int s) { return {false, 0, s}; }
};

class PtyProgram {
 public:
  // Starts argv[0] (a path) with its arguments on a new pseudo-terminal, as the leader of a
  // new session with the terminal as its controlling one. Throws std::runtime_error when the
  // terminal or the process cannot be made.
  explicit PtyProgram(const std::vector<std::string>& argv, const PtyOptions& options = {});
  ~PtyProgram();  // kills the program if it still runs
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void write(std::string_view bytes);
  // Sends what the emulator's keyboard sends for a key (a VTermKey) or a typed character,
  // with VTermModifier bits; returns the bytes sent.
  std::string press_key(int vterm_key, int modifiers = 0);
  std::string press_char(char32_t character, int modifiers = 0);

  // Takes the program's output until `done(screen)` holds; false when the deadline passes or
  // the program ended without it holding.
  bool wait_for(const std::function<bool(const VtScreen&)>& done,
                std::chrono::milliseconds deadline = kDefaultDeadline);
  // Waits until `row` holds `utf8` somewhere.
  bool wait_for_text(int row, std::string_view utf8, std::chrono::milliseconds deadline = kDefaultDeadline);

  // Waits for the program to end, taking its output meanwhile; nothing at the deadline.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds deadline = kDefaultDeadline);

  const VtScreen& screen() const { return screen_; }
  // Every byte the program wrote to the terminal.
  const std::string& output() const { return output_; }

  void send_signal(int sig);
  // Changes the terminal's size (the program gets SIGWINCH) and the emulator's.
  void resize(int rows, int cols);
  // Hangs the terminal up: the program's reads fail from now on.
  void hang_up();

  // The terminal's modes now, and as they were when the program started.
  termios modes() const;
  const termios& initial_modes() const { return initial_modes_; }

  pid_t pid() const { return pid_; }

 private:
  // Takes the output that is there, waiting for some at most until `until` (not at all once
  // the program has ended); true when bytes were read.
  bool pump(std::chrono::steady_clock::time_point until);
  void reap(int options);

  VtScreen screen_;
  std::string output_;
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  termios initial_modes_{};
};

struct PipeRun {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs argv[0] with standard input, output and error on pipes (no terminal anywhere),
// giving it `input`. Throws std::runtime_error when it does not end by the deadline.
PipeRun run_without_terminal(const std::vector<std::string>& argv, std::string_view input = {},
                             std::chrono::milliseconds deadline = kDefaultDeadline);

// Whether every bit of `mask` in `flags` is as in `expected`.
inline bool same_bits(tcflag_t flags, tcflag_t expected, tcflag_t mask) { return (flags & mask) == (expected & mask); }

}  // namespace catalogo::e2e
