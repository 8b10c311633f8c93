// bench_browse DATABASE [--before BINARY] [--delays MS,MS,...] [--idle SECONDS] [--repeat N]
//
// Starts catalogo on DATABASE (a file or a postgresql:// URI holding a catalogue, e.g. one
// made by "catalogo init --generate 1000000") in a pseudo-terminal and measures, through the
// terminal emulator a user's screen would be: the time from start to the first full browse
// screen; for Down on the bottom row, Up on the top row, PgDn, PgUp, Ctrl+PgDn and Ctrl+PgUp
// the time from writing the key to the screen showing its result (median, 99th percentile),
// the bytes the program wrote for it and the cells that changed; the CPU time of the program
// idling on the browse, then in the calculator (F10); its peak memory.
//
// With --before, an earlier build of the program (bench/browse/before_after.sh makes one from
// a commit) runs the same keys first and the figures stand side by side. On the server store
// each run goes through a latency proxy (tests/support/latency_proxy.h) once for each delay
// of --delays (one way, in milliseconds; default 0), which also counts the network round
// trips of each key.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "support/before_after.h"
#include "support/latency_proxy.h"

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
  std::vector<double> trips;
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

// Presses the key and waits for the top row to change; records time, bytes, cells and the
// round trips the proxy saw meanwhile.
bool press(PtyProgram& program, KeyRun& run, const catalogo::testing::LatencyProxy* proxy) {
  const std::string before = top_account(program.screen());
  const auto shown = cells(program.screen());
  const std::size_t out_before = program.output().size();
  const std::uint64_t trips_before = proxy ? proxy->round_trips() : 0;
  const auto start = steady_clock::now();
  program.write(run.bytes);
  if (!program.wait_for([&](const VtScreen& s) { return top_account(s) != before; }, 10s)) return false;
  const auto end = steady_clock::now();
  // Whatever else the key draws arrives with the same write; take what is still coming.
  program.wait_for([](const VtScreen&) { return false; }, 30ms);
  run.ms.push_back(duration<double, std::milli>(end - start).count());
  run.written.push_back(program.output().size() - out_before);
  run.changed.push_back(changed_cells(shown, program.screen()));
  run.trips.push_back(proxy ? static_cast<double>(proxy->round_trips() - trips_before) : 0.0);
  return true;
}

struct Measured {
  std::vector<KeyRun> runs;
  double connect_ms = 0;
  double browse_ms = 0;
  double idle_cpu = 0;
  double calculator_cpu = 0;
  std::string peak;
};

// One program on one database, every key `repeat` times.
bool measure(const std::string& binary, const std::string& database, int repeat, int idle, int delay,
             const catalogo::testing::LatencyProxy* proxy, Measured& out) {
  const auto started = steady_clock::now();
  PtyProgram program({binary, "--database", database});
  if (!program.wait_for_text(1, "Conectado con ADS remoto", 60s)) {
    std::fprintf(stderr, "no connection:\n%s\n", program.screen().dump().c_str());
    return false;
  }
  const auto connected = steady_clock::now();
  program.write(" ");
  if (!program.wait_for([](const VtScreen& s) { return s.text(23, 4, 1) == "-" && s.text(24, 0, 1) == "█"; }, 60s)) {
    std::fprintf(stderr, "no browse:\n%s\n", program.screen().dump().c_str());
    return false;
  }
  out.connect_ms = duration<double, std::milli>(connected - started).count();
  out.browse_ms = duration<double, std::milli>(steady_clock::now() - connected).count();
  // Sixteen keys written at once, each a few round trips of `delay` each way.
  auto settle = [&] {
    program.wait_for([](const VtScreen&) { return false; }, milliseconds(300 + 16 * 4 * 2 * std::max(delay, 0)));
  };
  auto run_keys = [&](KeyRun& run, int times) {
    for (int i = 0; i < times; ++i) {
      if (!press(program, run, proxy)) {
        std::fprintf(stderr, "%s did not change the screen\n", run.name);
        return false;
      }
    }
    return true;
  };

  // Down sixteen times to stand on the bottom row, from where every Down scrolls; then up
  // to the top row, from where every Up does.
  for (int i = 0; i < 16; ++i) program.write("\x1b[B");
  settle();
  KeyRun down{"Down on the bottom row", "\x1b[B", {}, {}, {}, {}};
  KeyRun page_down{"PgDn", "\x1b[6~", {}, {}, {}, {}};
  KeyRun up{"Up on the top row", "\x1b[A", {}, {}, {}, {}};
  KeyRun page_up{"PgUp", "\x1b[5~", {}, {}, {}, {}};
  if (!run_keys(down, repeat) || !run_keys(page_down, repeat)) return false;
  for (int i = 0; i < 16; ++i) program.write("\x1b[A");
  settle();
  if (!run_keys(up, repeat) || !run_keys(page_up, repeat)) return false;
  KeyRun bottom{"Ctrl+PgDn", "\x1b[6;5~", {}, {}, {}, {}};
  KeyRun top{"Ctrl+PgUp", "\x1b[5;5~", {}, {}, {}, {}};
  for (int i = 0; i < std::max(1, repeat / 2); ++i) {
    if (!run_keys(bottom, 1) || !run_keys(top, 1)) return false;
  }
  out.runs = {down, up, page_down, page_up, bottom, top};

  if (idle > 0) {
    const double cpu_before = cpu_seconds(program.pid());
    program.wait_for([](const VtScreen&) { return false; }, seconds(idle));
    out.idle_cpu = cpu_seconds(program.pid()) - cpu_before;
    // F10: the calculator over the browse, its tape head on row 0 from column 51.
    program.write("\x1b[21~");
    if (!program.wait_for([](const VtScreen& s) { return s.text(0, 51, 1) == "\u2553"; }, 10s)) {
      std::fprintf(stderr, "no calculator:\n%s\n", program.screen().dump().c_str());
      return false;
    }
    const double calc_before = cpu_seconds(program.pid());
    program.wait_for([](const VtScreen&) { return false; }, seconds(idle));
    out.calculator_cpu = cpu_seconds(program.pid()) - calc_before;
    program.write("\x1b");
  }
  out.peak = peak_memory(program.pid());
  program.write("\x1b");
  program.wait_exit(10s);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: bench_browse DATABASE [--before BINARY] [--delays MS,...] [--idle SECONDS] [--repeat N]\n");
    return 2;
  }
  const std::string database = argv[1];
  int idle = 30;
  int repeat = 200;
  std::string before;
  std::string delay_list = "0";
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--idle") idle = std::atoi(argv[i + 1]);
    if (option == "--repeat") repeat = std::atoi(argv[i + 1]);
    if (option == "--before") before = argv[i + 1];
    if (option == "--delays") delay_list = argv[i + 1];
  }
  const bool server = catalogo::testing::names_server_database(database);
  const std::vector<int> delays = catalogo::testing::delays_of(delay_list, database);

  const auto programs = catalogo::testing::compared_programs(before, CATALOGO_BINARY);

  for (int delay : delays) {
    std::map<std::string, Measured> measured;
    for (const auto& program : programs) {
      const auto reached = catalogo::testing::reach_database(database, delay);
      if (!measure(program.binary, reached.database, repeat, delay <= 0 ? idle : 0, delay, reached.proxy.get(),
                   measured[program.label])) {
        std::fprintf(stderr, "%s: the run failed\n", program.label);
        return 1;
      }
    }

    if (server) {
      std::printf("\n== server store through the latency proxy, %d ms each way ==\n", delay);
    } else {
      std::printf("\n== embedded store ==\n");
    }
    for (const auto& program : programs) {
      const Measured& m = measured[program.label];
      std::printf("%-6s start to connection message %.1f ms, key to first full browse screen %.1f ms", program.label,
                  m.connect_ms, m.browse_ms);
      if (delay <= 0 && idle > 0) {
        std::printf(", CPU idling %d s on the browse %.3f s, in the calculator %.3f s", idle, m.idle_cpu,
                    m.calculator_cpu);
      }
      std::printf(", peak memory%s\n", m.peak.c_str());
    }
    std::printf("%-24s", "key");
    for (const char* column : {"median ms", "p99 ms", "round trips", "bytes", "cells"}) {
      for (const auto& program : programs) {
        std::printf(" %*s", column == std::string("round trips") || column == std::string("median ms") ? 18 : 14,
                    (std::string(column) + " " + program.label).c_str());
      }
    }
    std::printf("\n");
    const std::size_t keys = measured[programs.back().label].runs.size();
    for (std::size_t k = 0; k < keys; ++k) {
      std::printf("%-24s", measured[programs.back().label].runs[k].name);
      for (const auto& program : programs) std::printf(" %18.3f", median_of(measured[program.label].runs[k].ms));
      for (const auto& program : programs) std::printf(" %14.3f", percentile(measured[program.label].runs[k].ms, 0.99));
      for (const auto& program : programs) {
        if (server) {
          std::printf(" %18.0f", median_of(measured[program.label].runs[k].trips));
        } else {
          std::printf(" %18s", "-");
        }
      }
      for (const auto& program : programs) std::printf(" %14zu", median_of(measured[program.label].runs[k].written));
      for (const auto& program : programs) std::printf(" %14d", median_of(measured[program.label].runs[k].changed));
      std::printf("\n");
    }
  }
  return 0;
}
