// What the benchmarks of the program's dialogs share (bench_search, bench_dialog): the real
// program in a pseudo-terminal on the browse, with the statement counter preloaded
// (statement_counter.cpp); a step measured from its last key to the screen settling, with the
// bytes, statements and round trips (counted at the latency proxy) of that key; the searches
// as a user makes them; accounts picked from the whole table; and the run itself: options,
// the catalogue generated when the table is empty, each program (--before's, then this
// tree's) at each delay, and the table of figures.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "support/latency_proxy.h"

namespace catalogo::bench {

struct Account {
  std::string number;       // 16 digits
  std::string shown;        // "1234-5678-9012-3456", as the browse shows it
  std::string description;  // code page 437, 30 characters
  std::string tipo;
  std::string subtipo;
  bool major = false;
  bool moves = false;  // a balance field is not zero
};

// Up to `count` visible accounts that `wanted` accepts, spread evenly over those it accepts in
// account-number order (one scan of the table, through the store itself).
std::vector<Account> spread_accounts(const std::string& database, int count,
                                     const std::function<bool(const Account&)>& wanted);

// The counter the preloaded library adds to, shared through a file.
class StatementCounter {
 public:
  StatementCounter();
  ~StatementCounter();
  StatementCounter(const StatementCounter&) = delete;
  StatementCounter& operator=(const StatementCounter&) = delete;
  std::uint64_t now() const { return value_->load(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::atomic<std::uint64_t>* value_ = nullptr;
};

struct Sample {
  double ms = 0;
  std::size_t bytes = 0;
  std::uint64_t statements = 0;
  std::uint64_t trips = 0;
};

// One step's samples, by the step's name.
struct Series {
  std::string name;
  std::vector<Sample> samples;
};

using Settled = std::function<bool(const e2e::VtScreen&)>;

// One program on one database, standing on the browse with the highlight in the middle of the
// page (where a found account keeps its row).
class DialogDriver {
 public:
  // Throws std::runtime_error when the program shows no browse.
  DialogDriver(const std::string& binary, const std::string& database, const testing::LatencyProxy* proxy);
  ~DialogDriver();  // Esc: the program ends
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Writes `keys` (a step's last key) and waits for `settled`, then takes what is still
  // coming; the figures go into `sample`.
  bool step(const std::string& keys, const Settled& settled, Sample& sample);
  // The same, unmeasured: the keys that lead to a step.
  bool keys(const std::string& keys, const Settled& settled);
  // Writes `text` and waits for the cursor at (row, col).
  bool typed(const std::string& text, int row, int col);
  // Prints what did not settle and the screen; false.
  bool fail(const std::string& what) const;

  const e2e::VtScreen& screen() const { return program_->screen(); }

 private:
  StatementCounter counter_;
  std::unique_ptr<e2e::PtyProgram> program_;
  const testing::LatencyProxy* proxy_;
};

// The searches. F2 on `target`'s number, its sixteenth digit measured, to the browse showing
// it. F2 on "0000000000000000" (no account here), the fourth Enter measured to "No Existe
// Cuenta", then the key that dismisses it to the browse. F3 on the first letters of `target`'s
// description, in lower case, Enter measured to the browse on the account found.
bool search_number(DialogDriver& driver, const Account& target, Sample& found);
bool search_miss(DialogDriver& driver, Sample& message, Sample& back);
bool search_description(DialogDriver& driver, const Account& target, Sample& found);

struct Options {
  std::string database;
  std::string before;                   // an earlier build, measured first
  std::string after = CATALOGO_BINARY;  // the build measured after it: this tree's unless told
  std::string delays = "0";             // one way, ms, on the server store
  int repeat = 100;                     // samples of each step
  std::int64_t accounts = 1'000'000;    // generated when the table is empty
};

// A benchmark's main: reads DATABASE [--before BINARY] [--after BINARY] [--delays MS,...]
// [--repeat N] [--accounts N] (repeat `repeat` unless told), generates the accounts with this tree's program
// (catalogo init --generate) when the table is missing or empty, and runs `run`; the usage on
// a bad command line (2), what went wrong on an exception (1).
int bench_main(int argc, char** argv, const char* name, int repeat, const std::function<int(const Options&)>& run);

// Runs `measure` for each delay, each program (--before's, then --after's), on the database
// reached through a fresh latency proxy (the server store) or directly, and prints the table
// of its series: median, 90th percentile and worst time, median bytes, and the statements
// and round trips (median and range). `what` names the run in the headings.
using Measure = std::function<bool(const std::string& binary, const std::string& database,
                                   const testing::LatencyProxy* proxy, std::vector<Series>& out)>;
int run_compared(const Options& options, const char* what, const Measure& measure);

}  // namespace catalogo::bench
