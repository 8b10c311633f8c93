/*
 * Feeds damaged files to the real program and checks that it ends in order, within its time and
 * memory limits, and leaves the table alone when it refuses one. The program itself first makes a
 * sound demo database and a DBF export. Then each turn mutates a sound input, runs import or
 * update on a fresh target database in a child process, and judges the exit status, standard
 * error, peak memory and the table afterwards. The first bad outcome ends the run and keeps the
 * file that caused it. One generator serves all the turns, so a file depends on the seed and on
 * every turn before it.
 */
#include "fuzz/bad_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "catalog/catcue.h"
#include "fuzz/key_fuzz.h"
#include "platform/store/backend.h"
#include "platform/store/connect/open_connection.h"
#include "support/temp_folder.h"

namespace catalogo::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// The stream is a temporary, closed at the end of the statement, so the bytes are on file before a
// child opens it.
void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The mutator: a few edits of a sound file, each of a kind the readers must survive.
class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  Bytes mutate(Bytes bytes) {
    // One to four edits, each working on the result of the one before.
    const std::size_t edits = 1 + below(4);
    for (std::size_t i = 0; i < edits; ++i) edit(bytes);
    return bytes;
  }

 private:
  // The bytes that mean something to a CSV or DBF reader.
  static constexpr std::array<char, 14> kTelling{',',    '"',    '\r', '\n', '\0', '\x1a', '\x0d',
                                                 '\x7f', '\xff', ' ',  '-',  '.',  '9',    '\x80'};

  // A number from 0 to n - 1; zero for n = 0, which would otherwise divide by zero.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
  // Mostly near the start, where the headers are.
  std::size_t position(const Bytes& bytes) {
    // Zero for an empty file, otherwise an index inside it. Insert, erase and resize accept zero
    // on empty bytes; the edits that index a byte check for emptiness themselves.
    if (bytes.empty()) return 0;
    return below(4) == 0 ? below(std::min<std::size_t>(bytes.size(), 600)) : below(bytes.size());
  }

  void edit(Bytes& bytes) {
    const std::size_t at = position(bytes);
    switch (below(10)) {
      case 0:  // a bit flipped
        if (!bytes.empty()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(8)));
        break;
      case 1:  // a byte that means something
        if (!bytes.empty()) bytes[at] = kTelling.at(below(kTelling.size()));
        break;
      case 2:  // a random byte
        if (!bytes.empty()) bytes[at] = static_cast<char>(below(256));
        break;
      case 3:  // bytes put in
        bytes.insert(at, Bytes(1 + below(8), kTelling.at(below(kTelling.size()))));
        break;
      case 4:  // a range cut out
        bytes.erase(at, below(64));
        break;
      case 5:  // cut short
        bytes.resize(at);
        break;
      case 6:  // a 16- or 32-bit number of a header set to an edge value
        // Leaves room for four bytes from `at`, the widest number written.
        if (bytes.size() > at + 4) {
          constexpr std::array<std::uint32_t, 6> kEdges{0, 1, 0x7fff, 0xffff, 0x7fffffff, 0xffffffff};
          const std::uint32_t value = kEdges.at(below(kEdges.size()));
          for (std::size_t b = 0; b < (below(2) == 0 ? 2u : 4u); ++b)
            bytes[at + b] = static_cast<char>(value >> (8 * b));
        }
        break;
      case 7: {  // a range repeated: long lines, long fields, many rows
        if (below(8) != 0) {
          // The length never passes the end of the file, and on an empty file the range is empty.
          // At most 200 bytes repeated 200 times, this adds up to 40,000 bytes.
          const std::size_t length = 1 + below(std::min<std::size_t>(bytes.size() - std::min(at, bytes.size()), 200));
          const Bytes range = bytes.substr(at, length);
          Bytes repeated;
          for (std::size_t n = 1 + below(200); n > 0; --n) repeated += range;
          bytes.insert(at, repeated);
        } else {  // now and then a large file: megabytes of one byte or of a range
          // Shifting by 20 makes it 1 to 4 MiB.
          const std::size_t size = (1 + below(4)) << 20;
          bytes.insert(at, Bytes(size, kTelling.at(below(kTelling.size()))));
        }
        break;
      }
      case 8:  // two ranges swapped
        if (bytes.size() > 2) {
          const std::size_t other = position(bytes);
          std::swap(bytes[at], bytes[other]);
        }
        break;
      default:  // a line or record doubled
        if (!bytes.empty()) {
          // Copies from `at` through the newline, not from the start of the line: position 2 of
          // "ab,c\n" gives "ab,c\n,c\n". Without a newline ahead, as may happen in a DBF, up to 64
          // bytes are doubled.
          const std::size_t end = bytes.find('\n', at);
          bytes.insert(at, bytes.substr(at, end == Bytes::npos ? 64 : end - at + 1));
        }
        break;
    }
  }

  std::mt19937_64 rng_;
};

struct Run {
  int status = 0;
  bool timed_out = false;
  long peak_kb = 0;
  std::string err;
};

// The program with `arguments`, standard error to a file; killed past `limit`.
Run run_program(const std::vector<std::string>& arguments, const fs::path& err_file, std::chrono::seconds limit) {
  // The child sends its output to /dev/null and its errors to the file, then becomes the program.
  // If execv fails, _exit leaves without running the parent's exit handlers, and the status 127 is
  // neither 0 nor 1, so the caller reports it.
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  rusage usage{};
  for (;;) {
    // Polls without blocking so that the deadline can be checked; wait4 also hands over the
    // resource usage of this child alone.
    const pid_t done = wait4(pid, &run.status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      // The killed child is still waited for, which leaves no zombie and fills in its usage.
      wait4(pid, &run.status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // In kilobytes on Linux.
  run.peak_kb = usage.ru_maxrss;
  run.err = read_file(err_file);
  return run;
}

// Every record of the database's table; empty when there is no database or no table.
std::vector<StoredRecord> table_of(const fs::path& database) {
  if (!fs::exists(database)) return {};
  // Outside the try block, so a database that exists but cannot be opened throws to the caller and
  // does not pass for an empty table.
  auto connection = open_connection({database.string(), "", ""}, false);
  try {
    return read_table(*connection->open_table(catcue_table()));
  } catch (const std::exception&) {
    return {};  // no table: nothing imported
  }
}

bool same_records(const std::vector<StoredRecord>& a, const std::vector<StoredRecord>& b) {
  // Given both ends, std::equal also finds lists of different lengths unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StoredRecord& x, const StoredRecord& y) {
    return x.recno == y.recno && x.deleted == y.deleted && x.values == y.values;
  });
}

// The sheet of changes update is fuzzed from: descriptions and classifications of accounts
// of the demo catalogue.
constexpr const char* kSheet =
    "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP\n"
    "1101,0000,0000,0000,Caja y efectivo,Activo,Circulante,Deudora,101\n"
    "1101,0001,0000,0000,\"Caja general, matriz\",,,,101.01\n"
    "1101,0002,0001,0000,Caja chica oficinas,,,,\n";

// The values index the array of sound files in run_bad_files, so both must keep the same order.
enum class Kind { ImportCsv, ImportDbf, UpdateCsv };

}  // namespace

BadFileResult run_bad_files(const std::string& program, const BadFileOptions& options) {
  BadFileResult result;
  TempFolder folder("catalogo-bad-files");
  const fs::path demo = folder.path() / "demo.db";
  const fs::path dbf = folder.path() / "demo.dbf";
  const fs::path err = folder.path() / "stderr";
  const Run init = run_program({program, "--database", demo.string(), "init", "--demo"}, err, options.limit);
  const Run exported = run_program({program, "--database", demo.string(), "export", dbf.string()}, err, options.limit);
  if (init.status != 0 || exported.status != 0) {
    result.failure = "the sound files could not be made: " + init.err + exported.err;
    return result;
  }
  const std::vector<StoredRecord> before = table_of(demo);
  const std::array<Bytes, 3> sound{read_file(PROJECT_DATA_DIR "/demo-catalogo.csv"), read_file(dbf), Bytes(kSheet)};

  Mutator mutator(options.seed);
  const auto until = options.length ? std::chrono::steady_clock::now() + *options.length
                                    : std::chrono::steady_clock::time_point::max();
  // With a length set, the clock alone ends the loop, looked at only between runs. Otherwise the
  // three kinds take turns, `files` times each: 100 files make 300 turns.
  for (std::int64_t n = 0; options.length ? std::chrono::steady_clock::now() < until : n < options.files * 3; ++n) {
    const auto kind = static_cast<Kind>(n % 3);
    const Bytes bytes = mutator.mutate(sound.at(static_cast<std::size_t>(kind)));
    const fs::path file = folder.path() / ("bad-" + std::to_string(n) + (kind == Kind::ImportDbf ? ".dbf" : ".csv"));
    write_file(file, bytes);
    const fs::path database = folder.path() / "target.db";
    // SQLite's side files go with the database, or the last turn's log could meet the new one.
    // Removing a missing file is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database.string() + suffix);
    // An update needs accounts to change, so it starts from a copy of the demo; an import starts
    // with no database.
    if (kind == Kind::UpdateCsv) fs::copy_file(demo, database);
    const Run run = run_program(
        {program, "--database", database.string(), kind == Kind::UpdateCsv ? "update" : "import", file.string()}, err,
        options.limit);
    ++result.tried;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (run.peak_kb > result.peak_kb) {
      result.peak_kb = run.peak_kb;
      result.peak_file_bytes = size;
    }
    if (size >= result.largest_file_bytes) {
      result.largest_file_bytes = size;
      result.largest_file_peak_kb = run.peak_kb;
    }
    std::string bad;
    // Comes first because a child killed at the limit would also count as ended by a signal.
    if (run.timed_out) {
      bad = "did not end within " + std::to_string(options.limit.count()) + " s";
    } else if (!WIFEXITED(run.status)) {
      bad = "ended by signal " + std::to_string(WTERMSIG(run.status));
    } else if (WEXITSTATUS(run.status) != 0 && WEXITSTATUS(run.status) != 1) {
      bad = "exit status " + std::to_string(WEXITSTATUS(run.status));
    } else if (run.err.find("runtime error:") != std::string::npos || run.err.find("Sanitizer") != std::string::npos) {
      bad = "a sanitizer reported";
    } else if (run.peak_kb > options.memory_limit_kb) {
      bad = "held " + std::to_string(run.peak_kb) + " kB";
    } else if (WEXITSTATUS(run.status) == 1 && run.err.find("not changed (not in the table") == std::string::npos) {
      ++result.refused;
      // Counts the refusals that tell where in the file the trouble is.
      if (run.err.find(", line ") != std::string::npos || run.err.find(", record ") != std::string::npos) {
        ++result.placed;
      }
      if (run.err.find(file.string()) == std::string::npos) {
        bad = "the message does not name the file";
      } else if (kind == Kind::UpdateCsv ? !same_records(table_of(database), before) : !table_of(database).empty()) {
        bad = "refused, yet the table changed";
      }
    }
    if (!bad.empty()) {
      // Copied out of the run's own folder and named by seed and turn, so seed 7 failing at turn
      // 12 leaves catalogo-bad-file-7-12.csv.
      const fs::path kept = fs::temp_directory_path() / ("catalogo-bad-file-" + std::to_string(options.seed) + "-" +
                                                         std::to_string(n) + file.extension().string());
      fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
      result.failure = kept.string() + ": " + bad + "\n" + run.err.substr(0, 4000);
      return result;
    }
    fs::remove(file);
  }
  return result;
}

}  // namespace catalogo::testing
