/*
 * Forks one process for each session against a shared temporary catalogue, waits for them all,
 * then compares the table with what was there before and with what the sessions noted.
 * Even-numbered sessions run the key fuzzer and odd ones run `edit`. Memory is not shared after
 * the fork, so results come back through files in one temporary folder: a line of figures per
 * session, and a common log of descriptions. The end checks run only if every session exited with
 * 0, since a failed session already explains the result.
 */
#include "soak/soak.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "catalog/catcue.h"
#include "fuzz/key_fuzz.h"
#include "platform/errors/runtime_error.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/workspace.h"

namespace catalogo::testing {
namespace {

// One session's counts, carried from child to parent as text in the order keys, descriptions,
// busy. The writer in `session_main` and the reader in `run_soak` must keep the same order.
struct SessionFigures {
  std::int64_t keys = 0;
  std::int64_t descriptions = 0;
  std::int64_t busy = 0;
};

// Between two edits an editing session rests up to this long: a user takes seconds, and
// writers that never rest starve a waiting one of the embedded store's write lock past its
// busy timeout (a retryable "Write error" for a user, a failed session here).
constexpr std::uint64_t kThinkMs = 10;

// An editing session: an account at random, locked, its description rewritten, unlocked;
// now and then a search by number, as a user between edits.
SessionFigures edit(const TempCatalogue& catalogue, std::int64_t records, std::uint64_t seed, int session,
                    std::chrono::steady_clock::time_point until, const std::string& log) {
  SessionFigures figures;
  WriteWatch watch;
  // Append mode puts each write at the current end of the file, so sessions sharing the log do not
  // overwrite one another. There is no O_CREAT: `run_soak` must have made the file before the
  // fork.
  watch.log_fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (watch.log_fd < 0) throw std::runtime_error("cannot open " + log);
  TestRuntime runtime(false, watched_connector(watch));
  WorkArea& area = runtime.open(catalogue);
  std::mt19937_64 rng(seed);
  while (std::chrono::steady_clock::now() < until) {
    // About one round in eight is a search, for a four-digit number from 1000 to 9999.
    if (rng() % 8 == 0) {
      area.DBSEEK(std::to_string(1000 + rng() % 9000), true);
      continue;
    }
    // Record numbers start at 1, so the remainder 0 to records-1 is shifted up by one. `records`
    // must be above zero, or the remainder divides by zero.
    area.DBGOTO(1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(records)));
    if (area.EOF_()) continue;
    // A refused lock is an expected outcome: it is counted, and the session picks another record
    // instead of waiting for this one.
    if (!area.RLOCK()) {
      ++figures.busy;
      continue;
    }
    // Session number and running count make each text unique within a run (session 3 starts with
    // number 0, then 1), so an overwritten or lost edit cannot pass for the expected one.
    area.FIELDPUT("DESCRIPCIO",
                  "Sesi\xA2n " + std::to_string(session) + " n\xA3m. " + std::to_string(figures.descriptions));
    area.DBUNLOCK();
    ++figures.descriptions;
    // The rest, 1 to 10 ms, comes after the unlock, so no record is held while the session sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + rng() % kThinkMs));
    if (!watch.violation.empty()) throw std::runtime_error(watch.violation);
  }
  ::close(watch.log_fd);
  return figures;
}

// The child's work; its figures go to `out` as one line, a failure to standard error.
int session_main(const SoakOptions& options, const TempCatalogue& catalogue, std::int64_t records, int session,
                 std::chrono::steady_clock::time_point until, const std::string& log, const std::string& out) {
  try {
    SessionFigures figures;
    // Gives each session its own repeatable stream: with seed 1, session 3 gets 1003. Streams of
    // neighbouring seeds stay apart as long as there are at most 1000 sessions.
    const std::uint64_t seed = options.seed * 1000 + static_cast<std::uint64_t>(session);
    if (session % 2 == 0) {
      KeyFuzzOptions fuzz;
      fuzz.seed = seed;
      // The key count is put out of reach so that the deadline in `until` decides when the run
      // ends.
      fuzz.keys = std::numeric_limits<std::int64_t>::max();
      fuzz.store = options.store;
      fuzz.database = catalogue.settings();
      fuzz.until = until;
      fuzz.write_log = log;
      fuzz.key_interval = std::chrono::microseconds(200);
      const KeyFuzzResult result = run_key_fuzz(fuzz);
      if (!result.failure.empty()) {
        std::cerr << "session " << session << ": " << result.failure << "\n";
        return 1;
      }
      figures.keys = result.keys_taken;
    } else {
      figures = edit(catalogue, records, seed, session, until, log);
    }
    std::ofstream(out) << figures.keys << ' ' << figures.descriptions << ' ' << figures.busy << "\n";
    return 0;
  } catch (const RuntimeError& e) {
    std::cerr << "session " << session << ": " << e.what() << " (" << e.info().detail.english() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "session " << session << ": " << e.what() << "\n";
    return 1;
  }
}

// The last description noted for each record.
std::map<std::int64_t, std::string> last_written(const std::string& log) {
  std::map<std::int64_t, std::string> last;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    // Later lines replace earlier ones for the same record, so file order decides which
    // description counts. A line is the record number, a tab and the text; the number must parse,
    // or stoll throws.
    last[std::stoll(line.substr(0, tab))] = line.substr(tab + 1);
  }
  return last;
}

std::string integrity(const TempCatalogue& catalogue) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open the file";
  if (sqlite3_open_v2(catalogue.file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    answer = "integrity_check failed to run";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied
      // first. Only the first row is read: "ok" for a sound file, otherwise the first problem
      // found.
      answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  // SQLite can hand back a handle even when opening fails, so the close is outside the success
  // branch; closing a null handle does nothing.
  sqlite3_close(db);
  return answer == "ok" ? "" : "PRAGMA integrity_check: " + answer;
}

// Position of the description among a record's values. If the table had no such field, at() would
// throw out_of_range and end the loop.
std::size_t description_field() {
  const auto& fields = catcue_table().fields;
  std::size_t f = 0;
  while (fields.at(f).name != "DESCRIPCIO") ++f;
  return f;
}

// The checks once every session is over; "" when all hold.
std::string check_end(const TempCatalogue& catalogue, const std::vector<StoredRecord>& start, const std::string& log,
                      SoakResult& result) {
  auto connection = open_connection(catalogue.settings(), false);
  auto table = connection->open_table(catcue_table());
  const std::vector<StoredRecord> now = read_table(*table);
  if (std::string bad = compare_with_start(start, now, result.marked); !bad.empty()) return bad;
  if (connection->row_count(catcue_table()) != static_cast<std::int64_t>(now.size())) {
    return "the row count disagrees with the full read";
  }
  for (const auto& [recno, value] : last_written(log)) {
    // Relies on the full read returning records in number order with no gaps: record 5 is at index
    // 4.
    const StoredRecord& record = now.at(static_cast<std::size_t>(recno - 1));
    const auto& held = std::get<std::string>(record.values.at(description_field()));
    if (held != value)
      return "record " + std::to_string(recno) + " holds \"" + held + "\", last written \"" + value + "\"";
  }
  // This connection can take a lock only if no session left one behind. Each lock is released
  // before the next is tried, so at most one is held at a time.
  for (const StoredRecord& record : now) {
    if (!table->try_lock(record.recno)) return "record " + std::to_string(record.recno) + " is still locked";
    table->unlock_all();
  }
  return catalogue.file().empty() || !std::filesystem::exists(catalogue.file()) ? "" : integrity(catalogue);
}

}  // namespace

SoakResult run_soak(const SoakOptions& options) {
  SoakResult result;
  TempCatalogue catalogue({}, options.store);
  load_demo(catalogue);
  std::vector<StoredRecord> start;
  {
    // The connection lives only in this block: neither an SQLite handle nor a server connection
    // may be carried across a fork and used on both sides.
    auto connection = open_connection(catalogue.settings(), false);
    start = read_table(*connection->open_table(catcue_table()));
  }
  TempFolder folder("catalogo-soak");
  const std::string log = (folder.path() / "descriptions").string();
  std::ofstream(log).close();
  // One deadline, fixed before the first fork, so sessions started later stop at the same moment
  // as the first.
  const auto until = std::chrono::steady_clock::now() + options.length;
  // Text still buffered at the fork would be copied into each child and could be printed twice.
  std::cout.flush();
  std::cerr.flush();
  std::vector<pid_t> children;
  for (int session = 0; session < options.sessions; ++session) {
    const std::string out = (folder.path() / ("session" + std::to_string(session))).string();
    const pid_t pid = fork();
    if (pid == 0) {
      // _exit skips destructors, so a child does not remove the folder or the catalogue that its
      // parent and the other sessions still use.
      _exit(session_main(options, catalogue, static_cast<std::int64_t>(start.size()), session, until, log, out));
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    children.push_back(pid);
  }
  std::ostringstream failures;
  for (std::size_t session = 0; session < children.size(); ++session) {
    int status = 0;
    waitpid(children[session], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      // The raw wait status is reported, not the exit code: on Linux, exit code 1 shows as 256.
      // The figures file is not read for such a session.
      failures << "session " << session << " ended with status " << status << "; ";
      continue;
    }
    std::ifstream in(folder.path() / ("session" + std::to_string(session)));
    SessionFigures figures;
    in >> figures.keys >> figures.descriptions >> figures.busy;
    result.keys += figures.keys;
    result.descriptions += figures.descriptions;
    result.busy += figures.busy;
  }
  result.failure = failures.str();
  if (result.failure.empty()) result.failure = check_end(catalogue, start, log, result);
  return result;
}

}  // namespace catalogo::testing
