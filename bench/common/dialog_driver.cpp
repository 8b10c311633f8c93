/*
 * Runs the real program in a pseudo-terminal, sends it keys and turns each measured key into a
 * Sample of time, bytes, statements and round trips. bench_main parses the command line, fills an
 * empty catalogue and calls the benchmark, which hands its measuring function to run_compared.
 * That calls it for each delay and program, then prints the collected series side by side. The
 * search functions drive a DialogDriver in two phases: unmeasured keys that lead up to a step,
 * then the one key that is timed. The driver and the program under test share a counter in a
 * mapped file, which has to exist before the program starts.
 */
#include "common/dialog_driver.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "catalog/catcue.h"
#include "e2e/browse_screen.h"
#include "platform/common/cp437.h"
#include "platform/common/decimal.h"
#include "platform/store/backend.h"
#include "platform/store/connect/open_connection.h"
#include "support/before_after.h"

namespace catalogo::bench {

using namespace std::chrono;
using e2e::lit_row;
using e2e::VtScreen;

std::vector<Account> spread_accounts(const std::string& database, int count,
                                     const std::function<bool(const Account&)>& wanted) {
  auto connection = open_connection({database, "", ""}, false);
  const auto& table = catcue_table();
  auto store = connection->open_table(table);
  std::vector<Account> matching;
  store->scan(1, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    // Fields are padded with spaces on the right. For an all-blank value find_last_not_of gives
    // npos, and npos + 1 wraps to 0, so the erase leaves an empty string.
    auto text = [&](const char* field) {
      std::string value = std::get<std::string>(record.values[table.field_index(field)]);
      value.erase(value.find_last_not_of(' ') + 1);
      return value;
    };
    Account a;
    a.number = text("CUENTA") + text("SUBCUENTA") + text("SSUBCUENTA") + text("AUXILIAR");
    // A segment that is blank or short after trimming leaves fewer than 16 digits. Such a record
    // is skipped, since the fixed cuts below need four full segments.
    if (a.number.size() != 16) return;
    a.shown = a.number.substr(0, 4) + "-" + a.number.substr(4, 4) + "-" + a.number.substr(8, 4) + "-" +
              a.number.substr(12, 4);
    // Kept with its padding; search_description trims the part it types.
    a.description = std::get<std::string>(record.values[table.field_index("DESCRIPCIO")]);
    a.tipo = text("TIPO");
    a.subtipo = text("SUBTIPO");
    a.major = text("SUBCUENTA") == kUnusedSegment;
    for (std::string_view field : balance_fields()) {
      if (!std::get<Decimal>(record.values[table.field_index(field)]).is_zero()) a.moves = true;
    }
    // The filter runs last because it may look at any field of the account, so all of them must be
    // filled by now.
    if (wanted(a)) matching.push_back(std::move(a));
  });
  // Half a step in, so that no account has fewer accounts before it than the rows above the
  // highlight (which would move the highlight up for every later search).
  std::vector<Account> accounts;
  const std::size_t wanted_count = std::min(matching.size(), static_cast<std::size_t>(std::max(count, 0)));
  // Takes the middle of each of wanted_count equal slices. With 10 matches and 3 wanted the
  // indexes are 10/6 = 1, 30/6 = 5 and 50/6 = 8. Since wanted_count is at most the number of
  // matches, the indexes are distinct and stay below it; with no matches the loop does not run, so
  // nothing divides by zero.
  for (std::size_t k = 0; k < wanted_count; ++k)
    accounts.push_back(matching[(2 * k + 1) * matching.size() / (2 * wanted_count)]);
  return accounts;
}

// The process id keeps benchmarks running at the same time apart. Within one process only one
// counter should be alive at a time, because a second would truncate and then remove the same
// file.
StatementCounter::StatementCounter()
    : path_(std::filesystem::temp_directory_path() / ("catalogo-statements-" + std::to_string(getpid()))) {
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  // Growing the truncated file fills it with zero bytes, so the count starts at 0. Without the
  // eight bytes behind it, touching the mapping would raise SIGBUS.
  if (fd < 0 || ::ftruncate(fd, sizeof(std::uint64_t)) != 0) throw std::runtime_error("no counter file");
  // MAP_SHARED lets additions made in the other process show up here. The mapping stays valid
  // after the descriptor is closed.
  void* memory = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (memory == MAP_FAILED) throw std::runtime_error("cannot map the counter file");
  value_ = static_cast<std::atomic<std::uint64_t>*>(memory);
}

// DialogDriver declares counter_ before program_, so this runs after the program object is gone.
StatementCounter::~StatementCounter() {
  ::munmap(value_, sizeof(std::uint64_t));
  std::filesystem::remove(path_);
}

DialogDriver::DialogDriver(const std::string& binary, const std::string& database, const testing::LatencyProxy* proxy)
    : proxy_(proxy) {
  e2e::PtyOptions options;
  // The preloaded library opens this path without creating it, so the counter must be built first;
  // the member order of DialogDriver sees to that.
  options.env = {{"LD_PRELOAD", STATEMENT_COUNTER}, {"CATALOGO_STATEMENT_COUNTER", counter_.path().string()}};
  program_ = std::make_unique<e2e::PtyProgram>(std::vector<std::string>{binary, "--database", database}, options);
  if (!program_->wait_for_text(1, "Conectado con ADS remoto", 60s)) {
    throw std::runtime_error("no connection:\n" + program_->screen().dump());
  }
  program_->write(" ");
  // Column 4 holds the first dash of an account number, so a dash on row 23 means the list has
  // been drawn down to that row.
  if (!program_->wait_for([](const VtScreen& s) { return s.text(23, 4, 1) == "-"; }, 60s)) {
    throw std::runtime_error("no browse:\n" + program_->screen().dump());
  }
  // Eight Downs, one row each, bring the highlight from the first row of the list, row 7, to row
  // 15.
  for (int i = 0; i < 8; ++i) program_->write("\x1b[B");
  program_->wait_for([](const VtScreen& s) { return lit_row(s) == 15; }, 5s);
}

DialogDriver::~DialogDriver() {
  program_->write("\x1b");
  program_->wait_exit(10s);
}

// The starting figures are read before the key is written, so a quick answer cannot slip in ahead
// of them. On a timeout it returns false and leaves the sample untouched.
bool DialogDriver::step(const std::string& keys, const Settled& settled, Sample& sample) {
  const std::size_t bytes = program_->output().size();
  const std::uint64_t statements = counter_.now();
  const std::uint64_t trips = proxy_ ? proxy_->round_trips() : 0;
  const auto start = steady_clock::now();
  program_->write(keys);
  if (!program_->wait_for(settled, 20s)) return false;
  const auto end = steady_clock::now();
  // The condition is never true, so this reads output for the full 30 ms. The end time is already
  // taken, so the wait adds nothing to ms, while late bytes, statements and round trips still
  // count.
  program_->wait_for([](const VtScreen&) { return false; }, 30ms);
  sample.ms = duration<double, std::milli>(end - start).count();
  sample.bytes = program_->output().size() - bytes;
  sample.statements = counter_.now() - statements;
  sample.trips = proxy_ ? proxy_->round_trips() - trips : 0;
  return true;
}

bool DialogDriver::keys(const std::string& keys, const Settled& settled) {
  Sample ignored;
  return step(keys, settled, ignored);
}

// The cursor reaching its place shows that the program has handled the typed text, which keeps
// that work out of the step measured next.
bool DialogDriver::typed(const std::string& text, int row, int col) {
  program_->write(text);
  return program_->wait_for([&](const VtScreen& s) { return s.cursor_row() == row && s.cursor_col() == col; });
}

bool DialogDriver::fail(const std::string& what) const {
  std::fprintf(stderr, "%s did not settle:\n%s\n", what.c_str(), program_->screen().dump().c_str());
  return false;
}

namespace {

// Compares exactly 16 cells, so any other text there, a message included, counts as gone. Callers
// that need the browse also check lit_row.
bool search_box_gone(const VtScreen& s) { return s.text(10, 10, 16) != "Buscar Cuenta : "; }

bool open_search(DialogDriver& driver, const char* function_key) {
  return driver.keys(function_key,
                     [](const VtScreen& s) { return s.row_text(10).find("Buscar Cuenta") != std::string::npos; });
}

}  // namespace

// The number field starts at column 29, so fifteen digits leave the cursor at column 44. The
// sixteenth digit starts the search by itself, without Enter.
bool search_number(DialogDriver& driver, const Account& target, Sample& found) {
  if (!open_search(driver, "\x1bOQ") || !driver.typed(target.number.substr(0, 15), 10, 44)) {
    return driver.fail("F2 " + target.shown + ", typing");
  }
  return driver.step(
             target.number.substr(15),
             [&](const VtScreen& v) {
               // lit_row is negative when no row is lit, so it has to be checked before it serves
               // as a row index.
               return search_box_gone(v) && lit_row(v) >= 0 && v.text(lit_row(v), 0, 19) == target.shown;
             },
             found) ||
         driver.fail("F2 " + target.shown);
}

// Each Enter skips a four-digit segment, so three of them move the cursor from column 29 to 29 + 3
// * 4 = 41, and the fourth submits the number.
bool search_miss(DialogDriver& driver, Sample& message, Sample& back) {
  if (!open_search(driver, "\x1bOQ") || !driver.typed("\r\r\r", 10, 41)) return driver.fail("F2 miss typing");
  if (!driver.step(
          "\r", [](const VtScreen& v) { return v.text(10, 10, 16) == "No Existe Cuenta"; }, message)) {
    return driver.fail("F2 miss (is 0000-0000-0000-0000 an account here?)");
  }
  return driver.step(
             "x", [](const VtScreen& v) { return v.text(10, 10, 16) != "No Existe Cuenta"; }, back) ||
         driver.fail("F2 miss, back to the browse");
}

// In code page 437 one byte is one character, so the prefix length is also its width on screen.
// "BANCOS" followed by spaces is trimmed and typed as "bancos", leaving the cursor at 26 + 6 = 32.
// The length is taken before the conversion to UTF-8, where a character may need several bytes.
// Only A to Z are lowered; accented letters keep their case.
bool search_description(DialogDriver& driver, const Account& target, Sample& found) {
  std::string prefix = target.description.substr(0, 12);
  prefix.erase(prefix.find_last_not_of(' ') + 1);
  for (char& c : prefix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const int end_col = 26 + static_cast<int>(prefix.size());
  if (!open_search(driver, "\x1bOR") || !driver.typed(cp437::to_utf8(prefix), 10, end_col)) {
    return driver.fail("F3 typing");
  }
  // Settles on whichever account is lit, without comparing it to the target as search_number does.
  return driver.step(
             "\r", [](const VtScreen& v) { return search_box_gone(v) && lit_row(v) >= 0; }, found) ||
         driver.fail("F3");
}

namespace {

// Options come in name and value pairs; an unknown name or a missing value fails the whole line. A
// first argument starting with a dash is refused as a database name.
bool parse_options(int argc, char** argv, Options& options) {
  if (argc < 2 || argv[1][0] == '-') return false;
  options.database = argv[1];
  for (int i = 2; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[i + 1];
    if (option == "--repeat") {
      // atoi gives 0 for text that is not a number, which becomes 1 here, so there is at least one
      // repetition.
      options.repeat = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--before") {
      options.before = value;
    } else if (option == "--after") {
      options.after = value;
    } else if (option == "--delays") {
      options.delays = value;
    } else if (option == "--accounts") {
      options.accounts = std::atoll(value.c_str());
    } else {
      return false;
    }
  }
  return true;
}

// A failure to open or count is treated like an empty table. If the cause is something else, such
// as an unreachable server, the generating run fails too and its error text is what gets reported.
void ensure_catalogue(const std::string& binary, const Options& options) {
  std::int64_t rows = 0;
  try {
    rows = open_connection({options.database, "", ""}, false)->row_count(catcue_table());
  } catch (const std::exception&) {
    rows = 0;  // no file, no table: made below
  }
  if (rows > 0) return;
  std::printf("generating %lld accounts in %s\n", static_cast<long long>(options.accounts), options.database.c_str());
  std::fflush(stdout);
  const auto run = e2e::run_without_terminal(
      {binary, "--database", options.database, "init", "--generate", std::to_string(options.accounts)}, {}, 30min);
  if (run.status != e2e::ExitStatus::exit_code(0))
    throw std::runtime_error("cannot generate the catalogue: " + run.err);
}

template <class T, class F>
T quantile(const std::vector<Sample>& samples, F field, double q) {
  std::vector<T> values;
  values.reserve(samples.size());
  for (const auto& s : samples) values.push_back(field(s));
  std::sort(values.begin(), values.end());
  return values.empty() ? T{} : values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// "median (least-most)".
template <class F>
std::string spread(const std::vector<Sample>& samples, F field) {
  return std::to_string(quantile<std::uint64_t>(samples, field, 0.5)) + " (" +
         std::to_string(quantile<std::uint64_t>(samples, field, 0.0)) + "-" +
         std::to_string(quantile<std::uint64_t>(samples, field, 1.0)) + ")";
}

// Row names come from the last program, and the others are read at the same index. Each program
// must therefore have recorded the same steps in the same order.
void print_table(const std::vector<testing::ComparedProgram>& programs,
                 std::map<std::string, std::vector<Series>>& measured, bool server) {
  std::printf("%-34s", "step");
  for (const char* column : {"median ms", "p90 ms", "worst ms", "bytes", "statements", "round trips"}) {
    for (const auto& program : programs) std::printf(" %18s", (std::string(column) + " " + program.label).c_str());
  }
  std::printf("\n");
  auto ms = [](const Sample& s) { return s.ms; };
  auto bytes = [](const Sample& s) { return s.bytes; };
  auto statements = [](const Sample& s) { return s.statements; };
  auto trips = [](const Sample& s) { return s.trips; };
  const auto& names = measured[programs.back().label];
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::printf("%-34s", names[k].name.c_str());
    for (double q : {0.5, 0.9, 1.0}) {
      for (const auto& program : programs) {
        std::printf(" %18.3f", quantile<double>(measured[program.label][k].samples, ms, q));
      }
    }
    for (const auto& program : programs) {
      std::printf(" %18zu", quantile<std::size_t>(measured[program.label][k].samples, bytes, 0.5));
    }
    for (const auto& program : programs) {
      std::printf(" %18s", spread(measured[program.label][k].samples, statements).c_str());
    }
    for (const auto& program : programs) {
      // The temporary string from spread lives until printf returns, so its c_str() stays valid
      // for the call.
      std::printf(" %18s", server ? spread(measured[program.label][k].samples, trips).c_str() : "-");
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int run_compared(const Options& options, const char* what, const Measure& measure) {
  const bool server = testing::names_server_database(options.database);
  const auto programs = testing::compared_programs(options.before, options.after);
  for (int delay : testing::delays_of(options.delays, options.database)) {
    std::map<std::string, std::vector<Series>> measured;
    for (const auto& program : programs) {
      // Owns the proxy that measure gets as a plain pointer, so it must stay in scope until
      // measure returns.
      const auto reached = testing::reach_database(options.database, delay);
      // A failed program ends the whole comparison: this delay prints no table, while tables of
      // earlier delays are already out.
      if (!measure(program.binary, reached.database, reached.proxy.get(), measured[program.label])) {
        std::fprintf(stderr, "%s: the run failed\n", program.label);
        return 1;
      }
    }
    if (server) {
      std::printf("\n== %s, %d of each, server store through the latency proxy, %d ms each way ==\n", what,
                  options.repeat, delay);
    } else {
      std::printf("\n== %s, %d of each, embedded store ==\n", what, options.repeat);
    }
    print_table(programs, measured, server);
  }
  return 0;
}

int bench_main(int argc, char** argv, const char* name, int repeat, const std::function<int(const Options&)>& run) {
  Options options;
  // Set before parsing, so that --repeat can override the benchmark's own default.
  options.repeat = repeat;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(
        stderr, "usage: %s DATABASE [--before BINARY] [--after BINARY] [--delays MS,...] [--repeat N] [--accounts N]\n",
        name);
    return 2;
  }
  try {
    // Generates with CATALOGO_BINARY even when --after names another build, and must come before
    // run, which needs accounts to search.
    ensure_catalogue(CATALOGO_BINARY, options);
    return run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace catalogo::bench
