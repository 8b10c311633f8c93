// bench_search DATABASE [--repeat N]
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
// worst), the bytes the program wrote after that key, and the statements it sent to the
// store for the whole search (from the F2 or F3 key on).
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
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "e2e/browse_screen.h"
#include "e2e/pty_harness.h"
#include "platform/common/cp437.h"
#include "platform/store/backend.h"
#include "platform/store/connect/open_connection.h"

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
  Bench(PtyProgram& program, const StatementCounter& counter) : program_(program), counter_(counter) {}

  bool open(int function_key) {
    start_statements_ = counter_.now();
    program_.press_key(VTERM_KEY_FUNCTION(function_key));
    return program_.wait_for_text(10, "Buscar Cuenta");
  }

  // Writes the last key and waits for `settled`; then takes what is still coming.
  bool last_key(const std::string& key, const std::function<bool(const VtScreen&)>& settled, Sample& sample) {
    const std::size_t before = program_.output().size();
    const auto start = steady_clock::now();
    program_.write(key);
    if (!program_.wait_for(settled, 20s)) return false;
    const auto end = steady_clock::now();
    program_.wait_for([](const VtScreen&) { return false; }, 30ms);
    sample.ms = duration<double, std::milli>(end - start).count();
    sample.bytes = program_.output().size() - before;
    sample.statements = counter_.now() - start_statements_;
    return true;
  }

  bool typed(const std::string& text, int row, int col) {
    program_.write(text);
    return program_.wait_for([&](const VtScreen& s) { return s.cursor_row() == row && s.cursor_col() == col; });
  }

 private:
  PtyProgram& program_;
  const StatementCounter& counter_;
  std::uint64_t start_statements_ = 0;
};

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_search DATABASE [--repeat N]\n");
    return 2;
  }
  const std::string database = argv[1];
  int repeat = 30;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--repeat") repeat = std::atoi(argv[i + 1]);
  }
  const std::vector<Target> targets = pick_targets(database, repeat);
  if (targets.empty()) {
    std::fprintf(stderr, "no accounts to search for in %s\n", database.c_str());
    return 1;
  }

  StatementCounter counter;
  PtyOptions options;
  options.env = {{"LD_PRELOAD", STATEMENT_COUNTER}, {"CATALOGO_STATEMENT_COUNTER", counter.path().string()}};
  PtyProgram program({CATALOGO_BINARY, "--database", database}, options);
  if (!program.wait_for_text(1, "Conectado con ADS remoto", 60s)) {
    std::fprintf(stderr, "no connection:\n%s\n", program.screen().dump().c_str());
    return 1;
  }
  program.write(" ");
  if (!program.wait_for([](const VtScreen& s) { return s.text(23, 4, 1) == "-"; }, 60s)) {
    std::fprintf(stderr, "no browse:\n%s\n", program.screen().dump().c_str());
    return 1;
  }
  // The highlight in the middle of the page, where a found account keeps its row.
  for (int i = 0; i < 8; ++i) program.write("\x1b[B");
  program.wait_for([](const VtScreen& s) { return lit_row(s) == 15; }, 5s);

  Bench bench(program, counter);
  Series hit{"F2 hit", {}}, miss_message{"F2 miss: message", {}}, miss_back{"F2 miss: browse back", {}}, name{"F3", {}};
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s did not settle:\n%s\n", what, program.screen().dump().c_str());
    return 1;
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

  std::printf("%d searches of each kind on %s\n", repeat, database.c_str());
  std::printf("%-22s %10s %10s %10s %12s %18s\n", "search", "median ms", "p90 ms", "worst ms", "bytes (med)",
              "statements (med)");
  for (const Series* series : {&hit, &miss_message, &miss_back, &name}) {
    const auto& v = series->samples;
    auto ms = [](const Sample& s) { return s.ms; };
    auto bytes = [](const Sample& s) { return s.bytes; };
    auto statements = [](const Sample& s) { return s.statements; };
    std::printf("%-22s %10.3f %10.3f %10.3f %12zu %12llu (%llu-%llu)\n", series->name, quantile<double>(v, ms, 0.5),
                quantile<double>(v, ms, 0.9), quantile<double>(v, ms, 1.0), quantile<std::size_t>(v, bytes, 0.5),
                static_cast<unsigned long long>(quantile<std::uint64_t>(v, statements, 0.5)),
                static_cast<unsigned long long>(quantile<std::uint64_t>(v, statements, 0.0)),
                static_cast<unsigned long long>(quantile<std::uint64_t>(v, statements, 1.0)));
  }
  program.write("\x1b");
  program.wait_exit(10s);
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
