// bench_search DATABASE [--before BINARY] [--delays MS,MS,...] [--repeat N]
//
// Starts catalogo on DATABASE (a file or a postgresql:// URI holding a catalogue, e.g. one
// made by "catalogo init --generate 1000000") in a pseudo-terminal, with the statement
// counter preloaded (statement_counter.cpp), and runs the searches as a user would, on
// accounts spread over the whole catalogue:
//   F2 hit   the sixteenth digit of an existing account to the browse showing it;
//   F2 miss  the fourth Enter (the key "0000000000000000") to "No Existe Cuenta", then the
//            key that dismisses it to the browse shown again;
//   F3       Enter after the first letters of a description, in lower case, to the browse
//            showing the account found in description order.
// For each: the time from the last key to the screen settling (median, 90th percentile,
// worst), the bytes the program wrote after that key, the statements it sent to the store
// for that key and, on the server store, the network round trips of that key.
//
// With --before, an earlier build of the program (bench/browse/before_after.sh makes one from
// a commit, with BENCH=bench_search) runs the same searches first and the figures stand side
// by side. On the server store each run goes through a latency proxy
// (tests/support/latency_proxy.h) once for each delay of --delays (one way, in milliseconds;
// default 0), which counts the round trips.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "e2e/browse_screen.h"
#include "e2e/pty_harness.h"
#include "platform/common/cp437.h"
#include "platform/store/backend.h"
#include "platform/store/connect/open_connection.h"
#include "support/before_after.h"
#include "support/latency_proxy.h"

namespace {

using namespace std::chrono;
using catalogo::e2e::lit_row;
using catalogo::e2e::PtyOptions;
using catalogo::e2e::PtyProgram;
using catalogo::e2e::VtScreen;

struct Target {
  std::string number;       // 16 digits
  std::string shown;        // "1234-5678-9012-3456"
  std::string description;  // UTF-8, as typed for F3: its first letters in lower case
};

// Accounts spread evenly over the table, read through the store itself.
std::vector<Target> pick_targets(const std::string& database, int count) {
  auto connection = catalogo::open_connection({database, "", ""}, false);
  const auto& table = catalogo::catcue_table();
  auto store = connection->open_table(table);
  const std::int64_t records = store->record_count();
  std::vector<Target> targets;
  for (int i = 0; static_cast<int>(targets.size()) < count && i < count * 4; ++i) {
    // Half a step in, so that no target has fewer accounts before it than the rows above the
    // highlight (which would move the highlight up for every later search).
    const std::int64_t step = records / count;
    const std::int64_t recno = 1 + step / 2 + step * (i % count) + i / count;
    auto record = store->fetch(recno, 0);
    if (!record || record->deleted) continue;
    auto text = [&](const char* field) { return std::get<std::string>(record->values[table.field_index(field)]); };
    Target t;
    t.number = text("CUENTA") + text("SUBCUENTA") + text("SSUBCUENTA") + text("AUXILIAR");
    t.shown = t.number.substr(0, 4) + "-" + t.number.substr(4, 4) + "-" + t.number.substr(8, 4) + "-" +
              t.number.substr(12, 4);
    std::string prefix = text("DESCRIPCIO").substr(0, 12);
    prefix.erase(prefix.find_last_not_of(' ') + 1);
    for (char& c : prefix) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    t.description = catalogo::cp437::to_utf8(prefix);
    targets.push_back(t);
  }
  return targets;
}

// The counter the preloaded library adds to, shared through a file.
class StatementCounter {
 public:
  StatementCounter()
      : path_(std::filesystem::temp_directory_path() / ("catalogo-statements-" + std::to_string(getpid()))) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, sizeof(std::uint64_t)) != 0) throw std::runtime_error("no counter file");
    void* memory = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED) throw std::runtime_error("cannot map the counter file");
    value_ = static_cast<std::atomic<std::uint64_t>*>(memory);
  }
  ~StatementCounter() {
    ::munmap(value_, sizeof(std::uint64_t));
    std::filesystem::remove(path_);
  }
  std::uint64_t now() const { return value_->load(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::atomic<std::uint64_t>* value_ = nullptr;
};

struct Sample {
  double ms;
  std::size_t bytes;
  std::uint64_t statements;
  std::uint64_t trips;
};

struct Series {
  const char* name;
  std::vector<Sample> samples;
};

template <class T, class F>
T quantile(const std::vector<Sample>& samples, F field, double q) {
  std::vector<T> values;
  values.reserve(samples.size());
  for (const auto& s : samples) values.push_back(field(s));
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

bool box_gone(const VtScreen& s) { return s.text(10, 10, 16) != "Buscar Cuenta : "; }

class Bench {
 public:
  Bench(PtyProgram& program, const StatementCounter& counter, const catalogo::testing::LatencyProxy* proxy)
      : program_(program), counter_(counter), proxy_(proxy) {}

  bool open(int function_key) {
    program_.press_key(VTERM_KEY_FUNCTION(function_key));
    return program_.wait_for_text(10, "Buscar Cuenta");
  }

  // Writes the last key and waits for `settled`; then takes what is still coming.
  bool last_key(const std::string& key, const std::function<bool(const VtScreen&)>& settled, Sample& sample) {
    const std::size_t before = program_.output().size();
    const std::uint64_t statements = counter_.now();
    const std::uint64_t trips = proxy_ ? proxy_->round_trips() : 0;
    const auto start = steady_clock::now();
    program_.write(key);
    if (!program_.wait_for(settled, 20s)) return false;
    const auto end = steady_clock::now();
    program_.wait_for([](const VtScreen&) { return false; }, 30ms);
    sample.ms = duration<double, std::milli>(end - start).count();
    sample.bytes = program_.output().size() - before;
    sample.statements = counter_.now() - statements;
    sample.trips = proxy_ ? proxy_->round_trips() - trips : 0;
    return true;
  }

  bool typed(const std::string& text, int row, int col) {
    program_.write(text);
    return program_.wait_for([&](const VtScreen& s) { return s.cursor_row() == row && s.cursor_col() == col; });
  }

 private:
  PtyProgram& program_;
  const StatementCounter& counter_;
  const catalogo::testing::LatencyProxy* proxy_;
};

// One program on one database: every search `repeat` times, on the targets in turn.
bool measure(const std::string& binary, const std::string& database, const std::vector<Target>& targets, int repeat,
             const catalogo::testing::LatencyProxy* proxy, std::vector<Series>& out) {
  StatementCounter counter;
  PtyOptions options;
  options.env = {{"LD_PRELOAD", STATEMENT_COUNTER}, {"CATALOGO_STATEMENT_COUNTER", counter.path().string()}};
  PtyProgram program({binary, "--database", database}, options);
  if (!program.wait_for_text(1, "Conectado con ADS remoto", 60s)) {
    std::fprintf(stderr, "no connection:\n%s\n", program.screen().dump().c_str());
    return false;
  }
  program.write(" ");
  if (!program.wait_for([](const VtScreen& s) { return s.text(23, 4, 1) == "-"; }, 60s)) {
    std::fprintf(stderr, "no browse:\n%s\n", program.screen().dump().c_str());
    return false;
  }
  // The highlight in the middle of the page, where a found account keeps its row.
  for (int i = 0; i < 8; ++i) program.write("\x1b[B");
  program.wait_for([](const VtScreen& s) { return lit_row(s) == 15; }, 5s);

  Bench bench(program, counter, proxy);
  out = {{"F2 hit", {}}, {"F2 miss: message", {}}, {"F2 miss: browse back", {}}, {"F3", {}}};
  Series& hit = out[0];
  Series& miss_message = out[1];
  Series& miss_back = out[2];
  Series& name = out[3];
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s did not settle:\n%s\n", what, program.screen().dump().c_str());
    return false;
  };
  for (int i = 0; i < repeat; ++i) {
    const Target& t = targets[static_cast<std::size_t>(i) % targets.size()];
    Sample s{};
    if (!bench.open(2) || !bench.typed(t.number.substr(0, 15), 10, 44)) return fail("F2 hit typing");
    if (!bench.last_key(
            t.number.substr(15),
            [&](const VtScreen& v) { return box_gone(v) && lit_row(v) >= 0 && v.text(lit_row(v), 0, 19) == t.shown; },
            s)) {
      return fail("F2 hit");
    }
    hit.samples.push_back(s);

    if (!bench.open(2) || !bench.typed("\r\r\r", 10, 41)) return fail("F2 miss typing");
    if (!bench.last_key(
            "\r", [](const VtScreen& v) { return v.text(10, 10, 16) == "No Existe Cuenta"; }, s)) {
      return fail("F2 miss (is 0000-0000-0000-0000 an account here?)");
    }
    miss_message.samples.push_back(s);
    if (!bench.last_key(
            "x", [](const VtScreen& v) { return v.text(10, 10, 16) != "No Existe Cuenta"; }, s)) {
      return fail("F2 miss, back to the browse");
    }
    miss_back.samples.push_back(s);

    const int end_col = 26 + static_cast<int>(catalogo::cp437::from_utf8(t.description).size());
    if (!bench.open(3) || !bench.typed(t.description, 10, end_col)) return fail("F3 typing");
    if (!bench.last_key(
            "\r", [](const VtScreen& v) { return box_gone(v) && lit_row(v) >= 0; }, s))
      return fail("F3");
    name.samples.push_back(s);
  }
  program.write("\x1b");
  program.wait_exit(10s);
  return true;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_search DATABASE [--before BINARY] [--delays MS,...] [--repeat N]\n");
    return 2;
  }
  const std::string database = argv[1];
  int repeat = 30;
  std::string before;
  std::string delay_list = "0";
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--repeat") repeat = std::atoi(argv[i + 1]);
    if (option == "--before") before = argv[i + 1];
    if (option == "--delays") delay_list = argv[i + 1];
  }
  const std::vector<Target> targets = pick_targets(database, repeat);
  if (targets.empty()) {
    std::fprintf(stderr, "no accounts to search for in %s\n", database.c_str());
    return 1;
  }
  const bool server = catalogo::testing::names_server_database(database);
  const std::vector<int> delays = catalogo::testing::delays_of(delay_list, database);
  const auto programs = catalogo::testing::compared_programs(before, CATALOGO_BINARY);

  for (int delay : delays) {
    std::map<std::string, std::vector<Series>> measured;
    for (const auto& program : programs) {
      const auto reached = catalogo::testing::reach_database(database, delay);
      if (!measure(program.binary, reached.database, targets, repeat, reached.proxy.get(), measured[program.label])) {
        std::fprintf(stderr, "%s: the run failed\n", program.label);
        return 1;
      }
    }
    if (server) {
      std::printf("\n== %d searches of each kind, server store through the latency proxy, %d ms each way ==\n", repeat,
                  delay);
    } else {
      std::printf("\n== %d searches of each kind, embedded store ==\n", repeat);
    }
    std::printf("%-22s", "search");
    for (const char* column : {"median ms", "p90 ms", "worst ms", "bytes", "statements", "round trips"}) {
      for (const auto& program : programs) std::printf(" %18s", (std::string(column) + " " + program.label).c_str());
    }
    std::printf("\n");
    auto ms = [](const Sample& s) { return s.ms; };
    auto bytes = [](const Sample& s) { return s.bytes; };
    auto statements = [](const Sample& s) { return s.statements; };
    auto trips = [](const Sample& s) { return s.trips; };
    for (std::size_t k = 0; k < measured[programs.back().label].size(); ++k) {
      std::printf("%-22s", measured[programs.back().label][k].name);
      for (double q : {0.5, 0.9, 1.0}) {
        for (const auto& program : programs) {
          std::printf(" %18.3f", quantile<double>(measured[program.label][k].samples, ms, q));
        }
      }
      for (const auto& program : programs) {
        std::printf(" %18zu", quantile<std::size_t>(measured[program.label][k].samples, bytes, 0.5));
      }
      for (const auto& program : programs) {
        const auto& v = measured[program.label][k].samples;
        const std::string range = std::to_string(quantile<std::uint64_t>(v, statements, 0.5)) + " (" +
                                  std::to_string(quantile<std::uint64_t>(v, statements, 0.0)) + "-" +
                                  std::to_string(quantile<std::uint64_t>(v, statements, 1.0)) + ")";
        std::printf(" %18s", range.c_str());
      }
      for (const auto& program : programs) {
        if (server) {
          const auto& v = measured[program.label][k].samples;
          const std::string range = std::to_string(quantile<std::uint64_t>(v, trips, 0.5)) + " (" +
                                    std::to_string(quantile<std::uint64_t>(v, trips, 0.0)) + "-" +
                                    std::to_string(quantile<std::uint64_t>(v, trips, 1.0)) + ")";
          std::printf(" %18s", range.c_str());
        } else {
          std::printf(" %18s", "-");
        }
      }
      std::printf("\n");
    }
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_search: %s\n", e.what());
    return 1;
  }
}
