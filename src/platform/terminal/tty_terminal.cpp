/*
 * Runs a screen on the process's own terminal. open() checks the terminal and saves its modes, the
 * constructor prepares the enter and restore strings and only then installs the handlers and
 * switches modes. Signal handlers set flags in g_state and write a byte to a pipe;
 * handle_signals(), called from present(), poll_key() and wait_key(), turns those flags into a new
 * size and a redraw. Keys go from read_input() through the decoder into ready_, where wait_key()
 * leaves them for poll_key() to take. restore() undoes it all once, and later calls find restored_
 * set.
 */
#include "platform/terminal/tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/common/cp437.h"
#include "platform/terminal/tone.h"

// Sections: the process-wide restore state that signal handlers reach; the handlers; the
// TtyTerminal methods (set-up, frames, keys, restore).

namespace catalogo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// ---- Restore state ----------------------------------------------------------------------
// A signal handler can reach nothing but globals, so the bytes and modes that give the
// terminal back live here, prebuilt; one TtyTerminal at a time owns them. The restore string
// is double-buffered so a handler never reads one being rebuilt (after a resize).

constexpr std::size_t kRestoreCapacity = 512;

// `saved` must be filled before the constructor runs, because `raw` starts as a copy of it.
// `previous` is indexed by signal number, and `current` picks which of the two restore strings is
// valid.
struct RestoreState {
  termios saved{};
  termios raw{};
  char restore[2][kRestoreCapacity]{};
  std::size_t restore_length[2]{};
  volatile sig_atomic_t current = 0;
  char enter[kRestoreCapacity]{};
  std::size_t enter_length = 0;
  volatile sig_atomic_t owned = 0;   // a TtyTerminal exists
  volatile sig_atomic_t in_raw = 0;  // the terminal is in the program's modes now
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  int wake_pipe[2] = {-1, -1};
  struct sigaction previous[NSIG] {};
};

RestoreState g_state;

// Signals whose default action ends the process; SIGKILL is not listed because no handler can
// catch it.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGABRT, SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,    SIGXCPU, SIGXFSZ, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// Gives up quietly on an error, since a handler has nobody to report it to; a partial write goes
// on from where it stopped.
void write_fully(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: write() and tcsetattr() only.
void leave_raw_mode() {
  // restore(), exit() and the handlers can each come here, so a later call must not write the
  // restore string a second time.
  if (!g_state.in_raw) return;
  g_state.in_raw = 0;
  const int which = g_state.current;
  write_fully(STDOUT_FILENO, g_state.restore[which], g_state.restore_length[which]);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_state.saved);
}

void enter_raw_mode() {
  // TCSAFLUSH also throws away input typed before the switch, so it does not arrive as keys.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_state.raw);
  write_fully(STDOUT_FILENO, g_state.enter, g_state.enter_length);
  g_state.in_raw = 1;
}

// The pipe does not block: when it is full the byte is lost, which does no harm because the bytes
// already there wake the poll.
void wake() {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_state.wake_pipe[1], &byte, 1);
}

// ---- Handlers ---------------------------------------------------------------------------

void on_ending_signal(int sig) {
  const int saved_errno = errno;
  leave_raw_mode();
  // SA_RESETHAND put the default action back; the signal stays blocked until we return,
  // so the process ends with it (a fault re-executes and ends the same way).
  raise(sig);
  errno = saved_errno;
}

void on_other_signal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGWINCH) {
    g_state.resized = 1;
  } else if (sig == SIGTSTP) {
    // Stop as a job should, with the terminal given back; SIGCONT takes it again.
    leave_raw_mode();
    // SIGSTOP cannot be caught, so this really stops the process; the SIGCONT that resumes it
    // brings the terminal back through the branch below.
    raise(SIGSTOP);
  } else if (sig == SIGCONT && g_state.owned) {
    // Done even if no SIGTSTP came first, as after a plain SIGSTOP, because another program may
    // have changed the modes meanwhile. Redrawing is left to handle_signals(), since rendering
    // allocates memory and a handler must not.
    enter_raw_mode();
    g_state.continued = 1;
  }
  // A signal that lands after wait_key() looked at the flags but before its poll() would otherwise
  // go unnoticed until a key came.
  wake();
  errno = saved_errno;
}

// Covers exit() called while a TtyTerminal still exists, when its destructor may not run.
void restore_at_exit() { leave_raw_mode(); }

void install_handlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_ending_signal;
  action.sa_flags = SA_RESETHAND;
  for (int sig : kEndingSignals) {
    sigaction(sig, nullptr, &g_state.previous[sig]);
    // A signal ignored from the start (nohup) stays ignored.
    if (g_state.previous[sig].sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
  }
  action.sa_handler = on_other_signal;
  // Lets an interrupted read or write resume; poll() still returns EINTR, which wait_key()
  // accepts.
  action.sa_flags = SA_RESTART;
  for (int sig : kOtherSignals) sigaction(sig, &action, &g_state.previous[sig]);
}

void remove_handlers() {
  for (int sig : kEndingSignals) sigaction(sig, &g_state.previous[sig], nullptr);
  for (int sig : kOtherSignals) sigaction(sig, &g_state.previous[sig], nullptr);
}

// Bytes beyond the capacity are refused whole, leaving the buffer and its length as they were.
bool copy_into(char* buffer, std::size_t& length, const std::string& bytes) {
  if (bytes.size() > kRestoreCapacity) return false;
  std::copy_n(bytes.data(), bytes.size(), buffer);  // written with its length, never as a C string
  length = bytes.size();
  return true;
}

bool frames_equal(const Frame& a, const Frame& b) {
  return a.cells == b.cells && a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
         a.cursor_shape == b.cursor_shape;
}

// The terminfo string wins; without one the erase character saved from the terminal decides, and
// anything but 0x08 counts as 0x7f. Needs g_state.saved to be filled already.
std::uint8_t backspace_byte(const TerminalDescription& d) {
  if (d.has_backspace_string) return d.backspace;
  const auto erase = static_cast<std::uint8_t>(g_state.saved.c_cc[VERASE]);
  return erase == 0x08 ? 0x08 : 0x7f;
}

}  // namespace

// ---- TtyTerminal ------------------------------------------------------------------------

std::unique_ptr<TtyTerminal> TtyTerminal::open(TtyOptions options) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw NoTerminal(msg("the screen program needs a terminal: standard input and output must both be one"));
  }
  if (g_state.owned) throw NoTerminal(msg("the terminal is already in use by this program"));
  const char* term = std::getenv("TERM");
  TerminalDescription description;
  try {
    description = describe_terminal(term ? term : "");
  } catch (const UnknownTerminal& e) {
    throw NoTerminal(msg("the screen program cannot use this terminal: {1}", {e.message()}));
  }
  // NO_COLOR, set and not empty, asks for no colours whatever the terminal can show.
  if (const char* no_color = std::getenv("NO_COLOR"); no_color != nullptr && *no_color != '\0') {
    description.abilities.ansi_sgr = false;
    description.abilities.colors = 0;
  }
  // Must come before the constructor, which reads the saved modes for the Backspace byte and for
  // the raw modes.
  if (tcgetattr(STDIN_FILENO, &g_state.saved) != 0) {
    throw NoTerminal(msg("cannot read the terminal's modes: {1}", {std::strerror(errno)}));
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<TtyTerminal>(new TtyTerminal(std::move(description), options));
}

// input_ is built from description_, so description_ has to stay declared before it in the class.
TtyTerminal::TtyTerminal(TerminalDescription description, TtyOptions options)
    : description_(std::move(description)),
      input_(KeyDecoder(description_.keys, backspace_byte(description_)), options.esc_timeout) {
  // O_NONBLOCK keeps a handler from hanging on a full pipe and lets the draining loop in
  // wait_key() end; O_CLOEXEC keeps the pipe out of programs this one executes.
  if (pipe2(g_state.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw NoTerminal(msg("cannot set up the terminal: {1}", {std::strerror(errno)}));
  }
  // Raw: no signals from Ctrl+C/Z/\, no flow control from Ctrl+S/Q, no echo, no line editing,
  // no CR/NL translation either way.
  g_state.raw = g_state.saved;
  cfmakeraw(&g_state.raw);
  // A read returns as soon as one byte is there, with no timer between bytes; the decoder does its
  // own timing of escape sequences.
  g_state.raw.c_cc[VMIN] = 1;
  g_state.raw.c_cc[VTIME] = 0;
  copy_into(g_state.enter, g_state.enter_length, description_.smcup + description_.smkx + description_.rmam);
  // Builds the first restore string, which must exist before a handler could need it.
  take_size();
  g_state.owned = 1;
  // The static makes the registration happen once per process, however many terminals are opened
  // one after another.
  static const bool registered = std::atexit(restore_at_exit) == 0;
  (void)registered;
  install_handlers();
  enter_raw_mode();
  if (small_) show_notice();
}

TtyTerminal::~TtyTerminal() { restore(); }

void TtyTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  sigset_t all, previous;
  sigfillset(&all);
  // With every signal held back, no handler can run while the terminal, the handlers and the owner
  // flag are half undone. A signal that arrives meanwhile is delivered at the unblocking, to the
  // earlier handler.
  sigprocmask(SIG_BLOCK, &all, &previous);
  leave_raw_mode();
  remove_handlers();
  g_state.owned = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::close(g_state.wake_pipe[0]);
  ::close(g_state.wake_pipe[1]);
  g_state.wake_pipe[0] = g_state.wake_pipe[1] = -1;
}

// The size now; rebuilds the restore string, whose scroll-region reset names the last row.
void TtyTerminal::take_size() {
  winsize size{};
  int rows = kScreenRows;
  int cols = kScreenCols;
  // Some terminals report 0 by 0; that, like a failed call, counts as the standard screen size.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
  TerminalAbilities& a = description_.abilities;
  // The renderer is told of at least a full screen, while small_ goes by the real size: 100
  // columns by 24 rows gives lines = 25 and small_ = true.
  a.lines = std::max(rows, kScreenRows);
  a.columns = std::max(cols, kScreenCols);
  small_ = rows < kScreenRows || cols < kScreenCols;
  // Rows count from 0, so 40 rows reset the scroll region to 0 to 39. Leaving the alternate screen
  // comes last, undoing what was entered first.
  const std::string restore = expand(a.csr, 0, rows - 1) + a.sgr0 + a.cnorm + description_.cursor_style_reset +
                              description_.rmkx + description_.smam + description_.rmcup;
  // The index moves only once the other buffer is complete, so a handler that interrupts this
  // still finds a whole string. If the new one does not fit, the old one stays in use.
  const int spare = 1 - g_state.current;
  if (copy_into(g_state.restore[spare], g_state.restore_length[spare], restore)) g_state.current = spare;
}

void TtyTerminal::show_notice() {
  const TerminalAbilities& a = description_.abilities;
  winsize size{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
  std::string text = cp437::to_utf8("Agrande la ventana: se necesitan 80x25 (ahora " + std::to_string(size.ws_col) +
                                    "x" + std::to_string(size.ws_row) + ")");
  std::string out = a.sgr0 + a.clear + a.civis;
  // The notice must fit on the one line it has.
  std::string line;
  int count = 0;
  // `count` goes by characters and `i` by bytes, so a UTF-8 sequence is never cut in two. At least
  // one byte is taken each time, so the loop ends. A window 20 columns wide gets "Agrande la
  // ventana: ".
  for (std::size_t i = 0; i < text.size() && count < size.ws_col; ++count) {
    const std::size_t length = std::max<std::size_t>(1, cp437::decode_utf8(std::string_view(text).substr(i)).length);
    line.append(text, i, length);
    i += length;
  }
  write_all(out + line);
  // The notice has wiped the cells that shown_ describes, so the next frame must be drawn whole.
  screen_unknown_ = true;
}

void TtyTerminal::handle_signals() {
  bool redraw = false;
  if (g_state.resized) {
    // Cleared before the size is read: a resize arriving during take_size() sets it again and is
    // handled next time.
    g_state.resized = 0;
    take_size();
    redraw = true;
  }
  if (g_state.continued) {
    g_state.continued = 0;
    redraw = true;
  }
  if (!redraw) return;
  screen_unknown_ = true;
  if (small_) {
    show_notice();
  } else {
    // present() calls back into this method, but the flags are clear by then, so the nesting ends
    // unless a new signal has come.
    present(wanted_);
  }
}

void TtyTerminal::present(const Frame& frame) {
  if (restored_) return;
  // Stored before the signals are handled, so a redraw they cause already shows this frame; the
  // comparison below then finds nothing left to draw.
  wanted_ = frame;
  handle_signals();
  if (small_) return;
  if (!screen_unknown_ && frames_equal(shown_, frame)) return;
  const Repaint repaint = screen_unknown_ ? Repaint::kFull : Repaint::kDiff;
  write_all(render(shown_, frame, description_.abilities, repaint));
  shown_ = frame;
  screen_unknown_ = false;
}

void TtyTerminal::tone(int frequency, std::chrono::milliseconds length) {
  if (restored_) return;
  write_all(tone_bytes(description_.abilities.bel, description_.linux_console, frequency, length));
}

bool TtyTerminal::looks_alike(std::uint8_t a, std::uint8_t b) const {
  return catalogo::looks_alike(a, b, description_.abilities);
}

void TtyTerminal::write_all(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // Standard output may be in non-blocking mode; this waits until it takes more bytes instead
      // of spinning.
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else {
      throw TerminalLost(msg("cannot write to the terminal: {1}", {std::strerror(errno)}));
    }
  }
}

// Reads what the terminal has sent, without waiting.
void TtyTerminal::read_input() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&in, 1, 0);
  if (ready <= 0) return;
  // A hang-up with input still unread is not reported yet: the last bytes are read first.
  if ((in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (in.revents & POLLIN) == 0) {
    throw TerminalLost(msg("the terminal hung up"));
  }
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n == 0) throw TerminalLost(msg("the terminal hung up"));
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    throw TerminalLost(msg("cannot read the terminal: {1}", {std::strerror(errno)}));
  }
  input_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), SteadyClock::now());
}

std::optional<int> TtyTerminal::next_key() {
  // A key found by wait_key() is still here, so nothing more is read until poll_key() has taken
  // it.
  if (!ready_) {
    read_input();
    ready_ = input_.next(SteadyClock::now());
  }
  if (small_) ready_.reset();  // typed blind: dropped
  return ready_;
}

std::optional<int> TtyTerminal::poll_key() {
  if (restored_) throw TerminalLost(msg("the terminal has been given back"));
  handle_signals();
  auto key = next_key();
  ready_.reset();
  return key;
}

bool TtyTerminal::wait_key(std::chrono::milliseconds timeout) {
  if (restored_) throw TerminalLost(msg("the terminal has been given back"));
  const auto start = SteadyClock::now();
  const std::optional<SteadyClock::time_point> deadline =
      timeout == kForever ? std::nullopt : std::optional(start + timeout);
  for (;;) {
    handle_signals();
    // Looked at before the deadline, so a timeout of zero still finds a key that has already
    // arrived.
    if (next_key()) return true;
    const auto now = SteadyClock::now();
    if (deadline && now >= *deadline) return false;
    std::optional<SteadyClock::time_point> wake_at = deadline;
    // Wakes for the decoder too: with a 1000 ms timeout and a lone Esc just read, the poll ends
    // after about 25 ms so the Esc can be delivered.
    if (const auto pending = input_.deadline(); pending && (!wake_at || *pending < *wake_at)) wake_at = *pending;
    int wait_ms = -1;
    if (wake_at) {
      // Rounded up, because 0.4 ms cut to 0 would make poll() return at once, over and over, until
      // the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count();
      // A moment already past gives 0, not a negative number, which poll() takes as no limit. The
      // upper bound, about 12 days, keeps the value inside an int; the loop simply waits again
      // after it.
      wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_state.wake_pipe[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready < 0 && errno != EINTR)
      throw TerminalLost(msg("cannot wait for the terminal: {1}", {std::strerror(errno)}));
    // Emptied before the flags are looked at again at the top of the loop; left in the pipe, the
    // bytes would make every later poll() return at once.
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      char drain[64];
      while (::read(g_state.wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0) {
      throw TerminalLost(msg("the terminal hung up"));
    }
  }
}

}  // namespace catalogo
