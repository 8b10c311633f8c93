// bench_browse DATABASE [--idle SECONDS] [--repeat N]
//
// Starts catalogo on DATABASE (a file or a postgresql:// URI holding a catalogue, e.g. one
// made by "catalogo init --generate 1000000") in a pseudo-terminal and measures, through the
// terminal emulator a user's screen would be: the time from start to the first full browse
// screen; for Down on the bottom row, PgDn, PgUp, Ctrl+PgDn and Ctrl+PgUp the time from
// writing the key to the screen showing its result (median, 99th percentile), the bytes the
// program wrote for it and the cells that changed; the CPU time of the program idling on the
// browse, then in the calculator (F10); its peak memory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"

namespace {

using namespace std::chrono;
using catalogo::e2e::PtyProgram;
using catalogo::e2e::VtScreen;

std::string top_account(const VtScreen& s) { return s.text(7, 0, 19); }

int changed_cells(const std::vector<std::string>& before, const VtScreen& after) {
  int count = 0;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (before[row * 80 + col] != after.text(row, col, 1)) ++count;
    }
  }
  return count;
}

std::vector<std::string> cells(const VtScreen& s) {
  std::vector<std::string> out;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) out.push_back(s.text(row, col, 1));
  }
  return out;
}

// utime + stime of a process, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string peak_memory(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return line.substr(6);
  }
  return "?";
}

struct KeyRun {
  const char* name;
  std::string bytes;
  std::vector<double> ms;
  std::vector<std::size_t> written;
  std::vector<int> changed;
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

template <class T>
T median_of(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Presses the key and waits for the top row to change; records time, bytes and cells.
bool press(PtyProgram& program, KeyRun& run) {
  const std::string before = top_account(program.screen());
  const auto shown = cells(program.screen());
  const std::size_t out_before = program.output().size();
  const auto start = steady_clock::now();
  program.write(run.bytes);
  if (!program.wait_for([&](const VtScreen& s) { return top_account(s) != before; }, 10s)) return false;
  const auto end = steady_clock::now();
  // Whatever else the key draws arrives with the same write; take what is still coming.
  program.wait_for([](const VtScreen&) { return false; }, 30ms);
  run.ms.push_back(duration<double, std::milli>(end - start).count());
  run.written.push_back(program.output().size() - out_before);
  run.changed.push_back(changed_cells(shown, program.screen()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_browse DATABASE [--idle SECONDS] [--repeat N]\n");
    return 2;
  }
  const std::string database = argv[1];
  int idle = 30;
  int repeat = 200;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--idle") idle = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--repeat") repeat = std::atoi(argv[i + 1]);
  }

  const auto started = steady_clock::now();
  PtyProgram program({CATALOGO_BINARY, "--database", database});
  if (!program.wait_for_text(1, "Conectado con ADS remoto", 60s)) {
    std::fprintf(stderr, "no connection:\n%s\n", program.screen().dump().c_str());
    return 1;
  }
  const auto connected = steady_clock::now();
  program.write(" ");
  if (!program.wait_for([](const VtScreen& s) { return s.text(23, 4, 1) == "-" && s.text(24, 0, 1) == "█"; }, 60s)) {
    std::fprintf(stderr, "no browse:\n%s\n", program.screen().dump().c_str());
    return 1;
  }
  const auto browsing = steady_clock::now();
  std::printf("start to connection message: %.1f ms\n", duration<double, std::milli>(connected - started).count());
  std::printf("key to first full browse screen: %.1f ms\n", duration<double, std::milli>(browsing - connected).count());

  // Down sixteen times to stand on the bottom row, from where every Down scrolls.
  for (int i = 0; i < 16; ++i) program.write("\x1b[B");
  program.wait_for([](const VtScreen&) { return false; }, 300ms);

  std::vector<KeyRun> runs{{"Down on the bottom row", "\x1b[B", {}, {}, {}},
                           {"PgDn", "\x1b[6~", {}, {}, {}},
                           {"PgUp", "\x1b[5~", {}, {}, {}}};
  for (auto& run : runs) {
    for (int i = 0; i < repeat; ++i) {
      if (!press(program, run)) {
        std::fprintf(stderr, "%s did not change the screen\n", run.name);
        return 1;
      }
    }
  }
  KeyRun bottom{"Ctrl+PgDn", "\x1b[6;5~", {}, {}, {}};
  KeyRun top{"Ctrl+PgUp", "\x1b[5;5~", {}, {}, {}};
  for (int i = 0; i < repeat / 2; ++i) {
    if (!press(program, bottom) || !press(program, top)) {
      std::fprintf(stderr, "Ctrl+PgDn/Ctrl+PgUp did not change the screen\n");
      return 1;
    }
  }
  runs.push_back(bottom);
  runs.push_back(top);

  std::printf("%-24s %10s %10s %12s %14s\n", "key", "median ms", "p99 ms", "bytes (med)", "cells changed");
  for (const auto& run : runs) {
    std::printf("%-24s %10.3f %10.3f %12zu %14d\n", run.name, median_of(run.ms), percentile(run.ms, 0.99),
                median_of(run.written), median_of(run.changed));
  }

  const double cpu_before = cpu_seconds(program.pid());
  program.wait_for([](const VtScreen&) { return false; }, seconds(idle));
  const double cpu_after = cpu_seconds(program.pid());
  std::printf("CPU idling %d s on the browse: %.3f s\n", idle, cpu_after - cpu_before);

  // F10: the calculator over the browse, its tape head on row 0 from column 51.
  program.write("\x1b[21~");
  if (!program.wait_for([](const VtScreen& s) { return s.text(0, 51, 1) == "\u2553"; }, 10s)) {
    std::fprintf(stderr, "no calculator:\n%s\n", program.screen().dump().c_str());
    return 1;
  }
  const double calc_before = cpu_seconds(program.pid());
  program.wait_for([](const VtScreen&) { return false; }, seconds(idle));
  const double calc_after = cpu_seconds(program.pid());
  std::printf("CPU idling %d s in the calculator: %.3f s\n", idle, calc_after - calc_before);
  program.write("\x1b");
  std::printf("peak memory:%s\n", peak_memory(program.pid()).c_str());

  program.write("\x1b");
  program.wait_exit(10s);
  return 0;
}
