// CPU time of a process idling in the key wait on a real pseudo-terminal with no key typed,
// over a given time (10 s unless told): the browse-style loop that wakes each second to
// redraw its clock, one long wait, and, for comparison, a loop of INKEY polls with their
// rests. The parent reads the terminal meanwhile and reports the child's getrusage figures.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/terminal/tty_terminal.h"

namespace {

using namespace std::chrono;
using catalogo::Keyboard;

enum class Mode { kClockLoop, kOneWait, kInkeyLoop };

void idle(Mode mode, milliseconds duration) {
  auto terminal = catalogo::TtyTerminal::open();
  catalogo::Console console;
  Keyboard keyboard(*terminal, console);
  const auto end = steady_clock::now() + duration;
  switch (mode) {
    case Mode::kClockLoop:
      while (steady_clock::now() < end) {
        const auto now = system_clock::now();
        const std::time_t t = system_clock::to_time_t(now);
        console.DEVPOS(24, 70);
        console.DEVOUT(std::to_string(t % 86400));
        const auto next_second = time_point_cast<seconds>(now) + seconds(1);
        keyboard.wait(ceil<milliseconds>(next_second - now));
      }
      break;
    case Mode::kOneWait:
      keyboard.wait(duration);
      break;
    case Mode::kInkeyLoop:
      while (steady_clock::now() < end) keyboard.INKEY();
      break;
  }
}

// Runs `mode` in a child on a new pseudo-terminal; returns the child's CPU seconds.
double measure(Mode mode, milliseconds duration) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(master);
    close(slave);
    setenv("TERM", "xterm-256color", 1);
    idle(mode, duration);
    std::_Exit(0);
  }
  close(slave);
  char buffer[4096];
  for (;;) {
    pollfd in{master, POLLIN, 0};
    if (poll(&in, 1, -1) <= 0) continue;
    if (read(master, buffer, sizeof buffer) <= 0) break;  // EIO once the child has gone
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  close(master);
  const auto seconds_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  const milliseconds duration(argc > 1 ? std::atoi(argv[1]) * 1000 : 10000);
  const struct {
    const char* name;
    Mode mode;
  } modes[] = {{"clock loop (wait to the next second)", Mode::kClockLoop},
               {"one wait with no key", Mode::kOneWait},
               {"INKEY polling loop", Mode::kInkeyLoop}};
  std::printf("CPU time over %lld s idle on a pseudo-terminal\n", static_cast<long long>(duration.count() / 1000));
  for (const auto& m : modes) std::printf("%-40s %8.3f ms\n", m.name, measure(m.mode, duration) * 1000);
  return 0;
}
