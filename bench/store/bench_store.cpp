// The table layer on a generated catalogue (1,000,000 accounts unless told): open, RECCOUNT,
// DBGOTOP/DBGOBOTTOM, DBSKIP +1, -1 and a run of 17, exact and soft seeks, RLOCK + write +
// DBUNLOCK, each beside the bare query it wraps, then a table of ratios and the peak memory.
//   bench_store [--database=FILE|URI] [--accounts=N] [google benchmark options]
// The database comes from --database, else CATALOGO_BENCH_DATABASE, else a file in the
// temporary folder named by the count (kept, so a second run does not generate again). The
// catalogue is generated (timed) in a child process when the table does not hold N accounts,
// so that the peak memory shown is the browsing process's own.
#include "store/bench_store.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "catalog/catcue.h"
#include "catalog/generate.h"
#include "platform/errors/error_handler.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/field_codec.h"
#include "platform/store/workspace.h"

namespace catalogo::bench {
namespace {

struct Registered {
  std::function<bool(const std::string&)> serves;
  BareFactory make;
};

// A function-local static is built on its first use, so a backend's file can call register_bare
// while its own statics are initialised, whatever order the files come in.
std::vector<Registered>& backends() {
  static std::vector<Registered> all;
  return all;
}

struct Options {
  std::string database;
  std::int64_t accounts = 1'000'000;
};

bool is_file(const std::string& database) { return database.find("://") == std::string::npos; }

// Makes sure the table holds exactly `accounts` generated accounts, in a child process.
void prepare(const Options& options) {
  std::cout.flush();
  const pid_t child = fork();
  // The child leaves by _exit, on a std::exception too: it must not return into main and run the
  // benchmarks, nor run the exit handlers copied from the parent.
  if (child == 0) {
    try {
      auto connection = open_connection({options.database, "", ""}, true);
      connection->create_table(catcue_table());
      const std::int64_t rows = connection->row_count(catcue_table());
      if (rows == options.accounts) _exit(0);
      if (rows != 0) {
        // Only a file is rebuilt: one holding 10,000 accounts when 1,000,000 are asked for is
        // deleted and generated again, while a server table with a wrong count other than zero
        // stops the benchmark.
        if (!is_file(options.database)) {
          std::cerr << "the benchmark needs an empty table or one of " << options.accounts << " accounts\n";
          _exit(1);
        }
        // The connection closes before its files go. The companions go too, or the new database
        // would start beside the old one's write-ahead log; removing a name that does not exist is
        // no error.
        connection.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-catcue.lock"})
          std::filesystem::remove(options.database + suffix);
        connection = open_connection({options.database, "", ""}, true);
        connection->create_table(catcue_table());
      }
      const auto start = std::chrono::steady_clock::now();
      AccountGenerator generator(options.accounts);
      connection->load(catcue_table(), [&](NewRecord& record) { return generator.next(record); });
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("generated %lld accounts (create + load, one transaction): %.2f s\n",
                  static_cast<long long>(options.accounts), seconds);
      // _exit does not flush stdio, so without this the line would be lost on a pipe or file.
      std::fflush(stdout);
      _exit(0);
    } catch (const std::exception& error) {
      std::cerr << "cannot prepare the catalogue: " << error.what() << "\n";
      _exit(1);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
}

// What every benchmark works on: one user's work area and the bare queries, and samples of
// existing accounts to seek.
struct Context {
  Options options;
  // Declared before workspace, which is constructed with it, so that it is destroyed after it.
  RethrowErrorHandler errors;
  std::unique_ptr<Workspace> workspace;
  WorkArea* area = nullptr;
  std::unique_ptr<BareQueries> bare;
  std::vector<std::string> numbers;          // 16 characters
  std::vector<std::string> prefixes;         // code page 437, as typed
  std::vector<std::string> folded_prefixes;  // as the description keys are
  std::int64_t locked_recno = 0;
};

// Leaves the area in account number order, which the skips and exact seeks rely on. `area` is
// taken from the returned workspace, so the caller must keep that workspace while using it.
std::unique_ptr<Workspace> open_user(Context& context, WorkArea*& area) {
  auto workspace = std::make_unique<Workspace>(context.errors, open_connection);
  workspace->register_table(catcue_table());
  workspace->settings().hide_deleted = true;
  workspace->connect({context.options.database, "", ""});
  workspace->DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  area = &workspace->area("CATCUE");
  area->ORDSETFOCUS("NUMCUENTA");
  return workspace;
}

// The fixed seed makes runs over the same data seek the same accounts. The table must hold records
// that are not deleted: the count is a divisor, and the loop goes on until 1000 are drawn, repeats
// allowed.
void sample(Context& context) {
  WorkArea& area = *context.area;
  std::mt19937_64 random(20080521);
  const std::int64_t count = area.RECCOUNT();
  while (context.numbers.size() < 1000) {
    // The remainder is 0 to count - 1, so with 1,000,000 records the draw falls between 1 and
    // 1,000,000.
    area.DBGOTO(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(count)) + 1);
    if (area.DELETED()) continue;
    context.numbers.push_back(area.field_text("CUENTA") + area.field_text("SUBCUENTA") + area.field_text("SSUBCUENTA") +
                              area.field_text("AUXILIAR"));
    std::string typed = area.field_text("DESCRIPCIO").substr(0, 3 + random() % 6);
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Folded here, outside the timed loops, so the bare seek gets a ready key; this has to come
    // before `typed` is moved away.
    context.folded_prefixes.push_back(seek_key(catcue_table(), kOrderNomcta, typed));
    context.prefixes.push_back(std::move(typed));
  }
  context.locked_recno = count / 2;
}

using Body = std::function<void(benchmark::State&)>;

// The name's ending matters: RatioReporter pairs "X/area" with "X/sql". The lambda keeps its own
// copy of `body`, as it runs after add has returned.
void add(const std::string& name, const Body& body) {
  benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) {
    body(state);
  })->Unit(benchmark::kMicrosecond);
}

// The bodies run later, from RunSpecifiedBenchmarks, and hold the context by reference, so it must
// outlive them. The library may call a body several times with growing iteration counts: what
// precedes the state loop is repeated, untimed, and the shared area must be left fit for the next
// call.
void register_all(Context& c) {
  add("open/area", [&c](benchmark::State& state) {
    for (auto _ : state) {
      WorkArea* area = nullptr;
      // The workspace is destroyed at the end of each iteration, so closing it is part of the
      // time.
      auto workspace = open_user(c, area);
      benchmark::DoNotOptimize(area->RECNO());
    }
  });
  add("RECCOUNT/area", [&c](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(c.area->RECCOUNT());
  });
  add("DBGOTOP/area", [&c](benchmark::State& state) {
    for (auto _ : state) c.area->DBGOTOP();
  });
  add("DBGOBOTTOM/area", [&c](benchmark::State& state) {
    for (auto _ : state) c.area->DBGOBOTTOM();
  });
  add("DBSKIP +1/area", [&c](benchmark::State& state) {
    c.area->DBSEEK(c.numbers[0], false);
    for (auto _ : state) {
      c.area->DBSKIP(1);
      // Going back to the top keeps a record ahead for the next skip; the occasional DBGOTOP is
      // timed too.
      if (c.area->EOF_()) c.area->DBGOTOP();
    }
  });
  add("DBSKIP -1/area", [&c](benchmark::State& state) {
    c.area->DBSEEK(c.numbers[0], false);
    for (auto _ : state) {
      c.area->DBSKIP(-1);
      if (c.area->BOF()) c.area->DBGOBOTTOM();
    }
  });
  add("DBSKIP x17/area", [&c](benchmark::State& state) {
    c.area->DBSEEK(c.numbers[0], false);
    for (auto _ : state) {
      // One iteration is 17 moves and the figure covers them together. Testing the end after each
      // lets a run wrap part way.
      for (int i = 0; i < 17; ++i) {
        c.area->DBSKIP(1);
        if (c.area->EOF_()) c.area->DBGOTOP();
      }
    }
  });
  add("DBSEEK exact/area", [&c](benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c.area->DBSEEK(c.numbers[i++ % c.numbers.size()], false));
  });
  add("DBSEEK soft/area", [&c](benchmark::State& state) {
    c.area->ORDSETFOCUS("NOMCTA");
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(c.area->DBSEEK(c.prefixes[i++ % c.prefixes.size()], true));
    // The area is shared and other bodies seek account numbers in it, so the account number order
    // has to come back.
    c.area->ORDSETFOCUS("NUMCUENTA");
  });
  add("RLOCK+write+DBUNLOCK/area", [&c](benchmark::State& state) {
    c.area->DBGOTO(c.locked_recno);
    bool flip = false;
    for (auto _ : state) {
      c.area->RLOCK();
      // Alternating the text, "Orden" first and then "Activo", makes successive writes in the loop
      // differ. The record keeps whichever was written last.
      c.area->FIELDPUT("TIPO", std::string((flip = !flip) ? "Orden" : "Activo"));
      c.area->DBUNLOCK();
    }
  });
  if (!c.bare) return;
  BareQueries& bare = *c.bare;
  add("open/sql", [&bare](benchmark::State& state) {
    for (auto _ : state) bare.open_and_read_first();
  });
  add("RECCOUNT/sql", [&bare](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bare.record_count());
  });
  // No "/area" benchmark has this operation name, so it gets no ratio; Finalize prints it on a
  // line of its own.
  add("RECCOUNT/sql count(*)", [&bare](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bare.count_rows());
  });
  add("DBGOTOP/sql", [&bare](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bare.first(kOrderNumcuenta));
  });
  add("DBGOBOTTOM/sql", [&bare](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bare.last(kOrderNumcuenta));
  });
  add("DBSKIP +1/sql", [&c, &bare](benchmark::State& state) {
    BareRow row = bare.seek(kOrderNumcuenta, c.numbers[0]);
    for (auto _ : state) {
      row = bare.next(kOrderNumcuenta, row);
      // A row not found gives no position to move on from, so the walk restarts at the first, as
      // the area's does.
      if (!row.found) row = bare.first(kOrderNumcuenta);
    }
  });
  add("DBSKIP -1/sql", [&c, &bare](benchmark::State& state) {
    BareRow row = bare.seek(kOrderNumcuenta, c.numbers[0]);
    for (auto _ : state) {
      row = bare.previous(kOrderNumcuenta, row);
      if (!row.found) row = bare.last(kOrderNumcuenta);
    }
  });
  add("DBSKIP x17/sql", [&c, &bare](benchmark::State& state) {
    BareRow row = bare.seek(kOrderNumcuenta, c.numbers[0]);
    for (auto _ : state) {
      for (int i = 0; i < 17; ++i) {
        row = bare.next(kOrderNumcuenta, row);
        if (!row.found) row = bare.first(kOrderNumcuenta);
      }
    }
  });
  add("DBSEEK exact/sql", [&c, &bare](benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bare.seek(kOrderNumcuenta, c.numbers[i++ % c.numbers.size()]));
  });
  add("DBSEEK soft/sql", [&c, &bare](benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(bare.seek(kOrderNomcta, c.folded_prefixes[i++ % c.folded_prefixes.size()]));
    }
  });
  add("RLOCK+write+DBUNLOCK/sql", [&c, &bare](benchmark::State& state) {
    bool flip = false;
    for (auto _ : state) bare.lock_write_unlock(c.locked_recno, (flip = !flip) ? "Orden" : "Activo");
  });
}

// The console report, then each work-area figure beside its bare query's, as a ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::int64_t accounts) : accounts_(accounts) {}

  // Results arrive in batches, so they are only collected here and compared in Finalize.
  // Aggregates such as means, and runs that failed, are left out; a later run of the same name
  // replaces the earlier.
  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const auto& run : reports) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %14s %14s %8s   (%lld accounts)\n", "operation", "work area us", "bare query us", "ratio",
                static_cast<long long>(accounts_));
    // The map is sorted, so rows come by name, not by registration. "DBSKIP +1/area" is cut to
    // "DBSKIP +1" and looked up as "DBSKIP +1/sql"; 6.00 us against 2.00 us gives a ratio of 3.00.
    for (const auto& [name, area] : times_) {
      const auto slash = name.find("/area");
      if (slash == std::string::npos) continue;
      const std::string operation = name.substr(0, slash);
      const auto bare = times_.find(operation + "/sql");
      if (bare == times_.end()) {
        std::printf("%-24s %14.2f %14s %8s\n", operation.c_str(), area, "-", "-");
      } else {
        std::printf("%-24s %14.2f %14.2f %8.2f\n", operation.c_str(), area, bare->second, area / bare->second);
      }
    }
    const auto count = times_.find("RECCOUNT/sql count(*)");
    if (count != times_.end()) std::printf("%-24s %14s %14.2f\n", "(COUNT(*) for RECCOUNT)", "", count->second);
    rusage usage{};
    // RUSAGE_SELF leaves out the child that generated the catalogue. Linux gives ru_maxrss in KiB,
    // so 204,800 prints as 200.0 MiB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (resident): %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  }

 private:
  std::int64_t accounts_;
  std::map<std::string, double> times_;
};

// Takes out its own two options and closes up the rest for benchmark::Initialize: with
// --accounts=5000 --benchmark_filter=open, argc becomes 2 and the filter moves to argv[1]. The
// command line wins over the environment variable.
Options parse(int& argc, char** argv) {
  Options options;
  if (const char* database = std::getenv("CATALOGO_BENCH_DATABASE")) options.database = database;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("--database=")) {
      options.database = argument.substr(11);
    } else if (argument.starts_with("--accounts=")) {
      options.accounts = std::stoll(argument.substr(11));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (options.database.empty()) {
    options.database =
        (std::filesystem::temp_directory_path() / ("catalogo-bench-" + std::to_string(options.accounts) + ".db"))
            .string();
  }
  return options;
}

}  // namespace

bool register_bare(std::function<bool(const std::string& database)> serves, BareFactory make) {
  backends().push_back({std::move(serves), std::move(make)});
  return true;
}

}  // namespace catalogo::bench

int main(int argc, char** argv) {
  using namespace catalogo::bench;
  Context context;
  context.options = parse(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Comes before open_user, so that this process has no connection open when it forks.
  prepare(context.options);
  context.workspace = open_user(context, context.area);
  sample(context);
  for (const auto& backend : backends()) {
    // If several backends serve the database, the last one asked is kept. register_all must come
    // after, as it tests context.bare.
    if (backend.serves(context.options.database)) context.bare = backend.make(context.options.database);
  }
  register_all(context);
  RatioReporter reporter(context.options.accounts);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
