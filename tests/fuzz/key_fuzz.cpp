/*
 * Plays a seeded stream of keys into CATBROW on a virtual terminal and checks, each time a key is
 * taken, what the keys before it left on the screen and in the table. The browse works through a
 * connection whose tables report their writes to a WriteWatch, while the checks read the table
 * through a second, unwatched connection and compare it with the records read at the start.
 * Control returns from the program in the key hook, which checks, counts the key and tops up the
 * script. A broken check leaves the program as a thrown CheckFailed and becomes the failure text
 * of the result. The watch is shared by reference, so it has to outlive the connections.
 */
#include "fuzz/key_fuzz.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/catbrow.h"
#include "app_fixture.h"
#include "catalog/catcue.h"
#include "cli/commands.h"
#include "platform/errors/runtime_error.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/store_wrappers.h"
#include "platform/terminal/key_codes.h"

namespace catalogo::testing {
namespace {

// Every named key code of the keyboard (key_codes.h), Ctrl with letters aside.
constexpr std::array kNamedKeys{key::kHome,      key::kCtrlRight,
                                key::kPgDn,      key::kRight,
                                key::kUp,        key::kEnd,
                                key::kDel,       key::kBackspace,
                                key::kTab,       key::kEnter,
                                key::kPgUp,      key::kLeft,
                                key::kIns,       key::kCtrlEnd,
                                key::kDown,      key::kCtrlLeft,
                                key::kEsc,       key::kF1,
                                key::kCtrlHome,  key::kCtrlPgDn,
                                key::kCtrlPgUp,  key::kCtrlBackspace,
                                key::kShiftTab,  key::kF2,
                                key::kF3,        key::kF4,
                                key::kF5,        key::kF6,
                                key::kF7,        key::kF8,
                                key::kF9,        key::kF10,
                                key::kUntypable, key::kNone};

// What terminals send for keys, as the decoder meets them, whole or cut short.
constexpr std::array<std::string_view, 14> kSequences{"\x1b[A",    "\x1b[B",   "\x1b[C",  "\x1b[D",  "\x1bOP",
                                                      "\x1bOQ",    "\x1b[21~", "\x1b[3~", "\x1b[5~", "\x1b[6~",
                                                      "\x1b[1;5C", "\x1b[",    "\x1bO",   "\x1b\x1b"};

// The dialogs' own keys, more often than chance gives them: the browse is left with Esc, so
// Esc is kept rare enough for dialogs to be reached and worked in.
constexpr std::array kDialogKeys{key::kDel, key::kF2, key::kF3, key::kF10, key::kEnter};

// The seeded stream, scripted into the terminal a block at a time as the keys are taken.
class KeyStream {
 public:
  // The draws depend on the seed alone and count only cuts the stream off, so a run with a smaller
  // count plays the beginning of a longer run with the same seed.
  KeyStream(std::uint64_t seed, std::int64_t count) : rng_(seed), left_(count) {}
  bool exhausted() const { return left_ == 0; }
  // Stops at whichever ends first, the entries asked for or the stream: with 100 left and 512
  // asked, 100 are scripted, and calls after that add nothing.
  void script(VirtualTerminal& terminal, std::int64_t entries) {
    for (; entries > 0 && left_ > 0; --entries, --left_) one(terminal);
  }

 private:
  // A plain remainder of the generator's output rather than a standard distribution: the standard
  // fixes what mt19937_64 yields but not how distributions use it, so a seed plays the same stream
  // with any library. n must not be zero.
  std::size_t below(std::uint64_t n) { return static_cast<std::size_t>(rng_() % n); }
  // The first draw picks the kind of entry out of a hundred: 40 named keys, 10 dialog keys, 8 Ctrl
  // letters, 12 digits, 12 characters, 6 odd codes, 6 escape sequences, 4 raw strings and 2
  // pauses. Moving a threshold, adding a draw or changing the length of a key array alters what
  // every seed plays, so a seed kept for a regression would no longer reproduce it.
  void one(VirtualTerminal& terminal) {
    const std::size_t kind = below(100);
    if (kind < 40) {
      terminal.key(kNamedKeys.at(below(kNamedKeys.size())));
    } else if (kind < 50) {
      terminal.key(kDialogKeys.at(below(kDialogKeys.size())));
    } else if (kind < 58) {
      terminal.key(key::ctrl(static_cast<char>('a' + below(26))));
    } else if (kind < 70) {
      terminal.key(static_cast<int>('0' + below(10)));  // account numbers for the searches
    } else if (kind < 82) {
      // Gives 32 to 255, leaving out the control codes below the space.
      terminal.key(static_cast<int>(32 + below(224)));  // any code page 437 character
    } else if (kind < 88) {
      // Gives -600 to 599. The cast comes before the subtraction because in unsigned arithmetic 0
      // - 600 would wrap to a huge number.
      terminal.key(static_cast<int>(below(1200)) - 600);  // codes no key gives
    } else if (kind < 94) {
      terminal.bytes(kSequences.at(below(kSequences.size())));
    } else if (kind < 98) {
      // One to six bytes of any value, zero included, so the string is built by length and not
      // from a terminated literal.
      std::string raw(1 + below(6), '\0');
      for (char& byte : raw) byte = static_cast<char>(below(256));
      terminal.bytes(raw);
    } else {
      // From 0 to 2999 milliseconds.
      terminal.pause(std::chrono::milliseconds(below(3000)));
    }
  }
  std::mt19937_64 rng_;
  // Entries not yet scripted; those already handed to the terminal are no longer counted, even if
  // it has not played them.
  std::int64_t left_;
};

// Gives -1 for an unknown name. Callers cast the result to size_t and index with at(), so a
// misspelt field ends in an out_of_range exception instead of a wrong value.
int field_index(std::string_view name) {
  const auto& fields = catcue_table().fields;
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.name == name; });
  return found == fields.end() ? -1 : static_cast<int>(found - fields.begin());
}

// Sits between the browse and the real table and notes each field write and each change of a
// deletion mark before passing it on.
class WatchedTable final : public TableStoreWrapper {
 public:
  // Keeps only a reference to the watch, so counts from several tables of a connection add up in
  // one place.
  WatchedTable(std::unique_ptr<TableStore> target, WriteWatch& watch)
      : TableStoreWrapper(std::move(target)), watch_(watch) {}
  // The write is noted before it is tried, so one that the store turns down still counts and still
  // has to hold the lock. An empty result is taken as not written and leaves no line in the log.
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override {
    note(recno);
    const auto written = TableStoreWrapper::write_fields(recno, revision, writes);
    for (const auto& write : writes) {
      if (watch_.log_fd < 0 || !written || write.field != field_index("DESCRIPCIO")) continue;
      const std::string line = std::to_string(recno) + "\t" + std::get<std::string>(write.value) + "\n";
      // The line goes out in one call, and a short count is treated like an error, since half a
      // line would spoil the log for whoever compares it with the table.
      if (::write(watch_.log_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        watch_.violation = "the write log could not be written";
      }
    }
    return written;
  }
  std::optional<std::int64_t> set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) override {
    note(recno);
    return TableStoreWrapper::set_deleted(recno, revision, deleted);
  }

 private:
  // Records a write without its lock but does not throw: check() in run_key_fuzz raises it when
  // the next key is taken or after the last one. A violation already noted is kept, so the report
  // names the cause rather than what followed.
  void note(std::int64_t recno) {
    ++watch_.writes;
    if (!holds_lock(recno) && watch_.violation.empty()) {
      watch_.violation = "record " + std::to_string(recno) + " written without its lock";
    }
  }
  WriteWatch& watch_;
};

using WatchedConnection = WrappingConnection<WatchedTable, WriteWatch>;

// For character fields only: std::get throws when the value is of another type.
std::string text_of(const StoredRecord& record, std::string_view name) {
  return std::get<std::string>(record.values.at(static_cast<std::size_t>(field_index(name))));
}

// A major account uses the first segment and leaves SUBCUENTA unused.
bool is_major(const StoredRecord& record) { return text_of(record, "SUBCUENTA") == kUnusedSegment; }

std::string number_of(const StoredRecord& record) {
  return text_of(record, "CUENTA") + "-" + text_of(record, "SUBCUENTA") + "-" + text_of(record, "SSUBCUENTA") + "-" +
         text_of(record, "AUXILIAR");
}

// Has to be asked with the record as it was at the start. DESCRIPCIO may change on any account,
// TIPO only on a major one, and the segments on none.
bool may_change(const StoredRecord& record, std::string_view field) {
  static const std::set<std::string_view> major{"DESCRIPCIO", "TIPO", "SUBTIPO", "NATURALEZA", "INFLA", "CALCUL"};
  return field == "DESCRIPCIO" || (is_major(record) && major.contains(field));
}

// `child` lies under `parent`: the same segments down to the parent's level, some segment
// below it used.
bool lies_under(const StoredRecord& child, const StoredRecord& parent) {
  // Ordered from the highest level to the lowest, which the walk below relies on.
  constexpr std::array<std::string_view, 4> kSegments{"CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR"};
  bool below = false;
  for (std::string_view segment : kSegments) {
    const std::string mine = text_of(parent, segment);
    const std::string theirs = text_of(child, segment);
    // Once the parent has an unused segment, all that matters is whether the child uses that one
    // or a later one. With a parent that uses only CUENTA, a child with the same CUENTA and a used
    // SUBCUENTA lies under it. An account never lies under itself, as it uses no segment that it
    // leaves unused.
    if (below || mine == kUnusedSegment) {
      below = true;
      if (theirs != kUnusedSegment) return true;
    } else if (mine != theirs) {
      return false;
    }
  }
  return false;
}

// Looks at each balance by itself and not at their sum: 100 in one field and -100 in another are
// movement.
bool has_movement(const StoredRecord& record) {
  for (std::string_view field : balance_fields()) {
    if (!std::get<Decimal>(record.values.at(static_cast<std::size_t>(field_index(field)))).is_zero()) return true;
  }
  return false;
}

}  // namespace

// compare_with_start pairs records by their place in this list, so the order of reading is part of
// what it relies on.
std::vector<StoredRecord> read_table(TableStore& table) {
  std::vector<StoredRecord> all;
  for (auto record = table.first(0, Visibility::All); record;
       record = table.next(0, Position{record->key, record->recno}, Visibility::All)) {
    all.push_back(std::move(*record));
  }
  return all;
}

// The connector holds the watch by reference, so the watch must outlive the connector and each
// connection it opens.
Connector watched_connector(WriteWatch& watch) {
  return [&watch](const ConnectionSettings& settings, bool create) -> std::unique_ptr<Connection> {
    return std::make_unique<WatchedConnection>(open_connection(settings, create), watch);
  };
}

void load_demo(const TempCatalogue& catalogue) {
  const Connect connect = [&] { return open_connection(catalogue.settings(), false); };
  import_file(connect, catcue_table(), demo_catalogue_path(), {});
}

// Works in three passes: the records of the start against their present state, the numbers of the
// visible accounts, then the accounts marked since. marked_count is set only when all three pass;
// on a difference it keeps its former value.
std::string compare_with_start(const std::vector<StoredRecord>& start, const std::vector<StoredRecord>& now,
                               std::int64_t& marked_count) {
  // Records are never taken out; Ins may add accounts, each after the ones there were.
  if (now.size() < start.size()) {
    return "the table holds " + std::to_string(now.size()) + " records, " + std::to_string(start.size()) + " before";
  }
  const auto& fields = catcue_table().fields;
  std::vector<const StoredRecord*> marked;
  for (std::size_t i = 0; i < start.size(); ++i) {
    // Pairing by index holds because records keep their order and additions come last; the record
    // number is compared to prove it for each pair.
    const StoredRecord& before = start[i];
    const StoredRecord& r = now[i];
    const std::int64_t recno = before.recno;
    if (r.recno != recno) return "record " + std::to_string(recno) + " is gone";
    for (std::size_t f = 0; f < fields.size(); ++f) {
      // Permission is judged on the record before the change, so a change to SUBCUENTA cannot make
      // an account count as major and excuse itself.
      if (r.values.at(f) != before.values.at(f) && !may_change(before, fields[f].name)) {
        return "record " + std::to_string(recno) + " (" + number_of(before) + "): " + fields[f].name + " changed";
      }
    }
    if (before.deleted && !r.deleted) return "record " + std::to_string(recno) + " lost its deletion mark";
    if (!before.deleted && r.deleted) marked.push_back(&r);
  }
  // Only visible accounts must have different numbers: the number of a marked account may be in
  // use again.
  std::set<std::string> visible;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const StoredRecord& r = now[i];
    if (i >= start.size() && r.deleted) marked.push_back(&r);  // added, then deleted
    if (!r.deleted && !visible.insert(number_of(r)).second) return "account " + number_of(r) + " is held twice";
  }
  // Judged on the table as it is now, not in the order of the marks: a subaccount marked first and
  // its parent afterwards pass, while a parent marked over a subaccount still visible does not.
  for (const StoredRecord* gone : marked) {
    if (has_movement(*gone)) return "account " + number_of(*gone) + " with movements was marked";
    for (const StoredRecord& other : now) {
      if (!other.deleted && lies_under(other, *gone)) {
        return "account " + number_of(*gone) + " was marked over its visible subaccount " + number_of(other);
      }
    }
  }
  marked_count = static_cast<std::int64_t>(marked.size());
  return {};
}

namespace {

// The picture the terminal shows is one the console can give: the cursor on the screen (or
// just past a row's end) in a known shape, no NUL character in a cell.
std::string check_picture(const VirtualTerminal& terminal) {
  const Frame& s = terminal.screen();
  if (s.cursor_row < 0 || s.cursor_row >= kScreenRows || s.cursor_col < 0 || s.cursor_col > kScreenCols) {
    return "the cursor stands at " + std::to_string(s.cursor_row) + "," + std::to_string(s.cursor_col);
  }
  if (s.cursor_shape < kCursorNone || s.cursor_shape > 4) {
    return "unknown cursor shape " + std::to_string(s.cursor_shape);
  }
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      if (s.at(row, col).ch == 0) return "a NUL character at " + std::to_string(row) + "," + std::to_string(col);
    }
  }
  return {};
}

// Thrown from the key hook to end the run at the first broken check; not a std::exception,
// so that no handler of the program can take it for its own.
struct CheckFailed {
  std::string what;
};

// Ends a soak session's stream at its time.
struct TimeUp {};

// A full read of the table every this many keys, and after every key that wrote.
constexpr std::int64_t kFullReadEvery = 2000;
// The stream is scripted this many entries ahead, topped up every this many keys taken.
constexpr std::int64_t kBlock = 512;

}  // namespace

// Throws when the set-up fails, for instance when the log cannot be opened; a check broken while
// keys are played is returned in the result's failure.
KeyFuzzResult run_key_fuzz(const KeyFuzzOptions& options) {
  KeyFuzzResult result;
  // Declared ahead of the reader and the runtime so that it is destroyed after them, when their
  // connections are gone.
  std::optional<TempCatalogue> copy;
  if (!options.database) {
    copy.emplace(std::vector<Account>{}, options.store);
    load_demo(*copy);
  }
  const ConnectionSettings database = options.database ? *options.database : copy->settings();
  auto reader = open_connection(database, false);
  auto table = reader->open_table(catcue_table());
  // Left empty for a shared catalogue, where no comparison is made during the run.
  const std::vector<StoredRecord> start = options.database ? std::vector<StoredRecord>{} : read_table(*table);

  WriteWatch watch;
  if (!options.write_log.empty()) {
    watch.log_fd = ::open(options.write_log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (watch.log_fd < 0) throw std::runtime_error("cannot open " + options.write_log);
  }
  TestRuntime runtime(false, watched_connector(watch));
  MainVariables shared(runtime);
  runtime.tables.settings().hide_deleted = true;
  if (!runtime.tables.connect(database)) throw std::runtime_error("cannot connect to the catalogue");
  runtime.tables.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  runtime.tables.select("CATCUE").ORDSETFOCUS("NUMCUENTA");
  KeyStream stream(options.seed, options.keys);
  // Starts two blocks ahead, 1024 entries, and gets 512 more for every 512 keys taken. Entries and
  // keys do not match one to one, as one raw string may decode to several keys, so the spare block
  // keeps the script from running dry between top-ups.
  stream.script(runtime.terminal, kBlock * 2);

  std::deque<int> recent;  // the last keys taken, for the report
  // The count of writes at the last full read; a different count in the watch means the table may
  // have changed since.
  std::int64_t writes_checked = 0;
  // The cheap checks run first, the full read of the table last and only when needed. With no keys
  // taken yet, 0 % 2000 is 0, so the very first key already compares the table before anything has
  // been typed.
  auto check = [&] {
    if (!watch.violation.empty()) throw CheckFailed{watch.violation};
    if (std::string bad = check_picture(runtime.terminal); !bad.empty()) throw CheckFailed{bad};
    if (options.database) return;  // other sessions write meanwhile: the soak compares at the end
    if (watch.writes != writes_checked || result.keys_taken % kFullReadEvery == 0) {
      writes_checked = watch.writes;
      if (std::string bad = compare_with_start(start, read_table(*table), result.deletions); !bad.empty()) {
        throw CheckFailed{bad};
      }
    }
  };
  // The check comes before the count because it judges what the earlier keys did. When it throws,
  // the code just read is already in the list of recent keys but not in keys_taken.
  runtime.hooked.on_key = [&](int code) {
    recent.push_back(code);
    if (recent.size() > 40) recent.pop_front();
    check();
    ++result.keys_taken;
    if (options.key_interval.count() > 0) std::this_thread::sleep_for(options.key_interval);
    if (result.keys_taken % kBlock == 0) {
      // The clock is read once per block, so a session may run past its time by up to 512 keys:
      // with an interval of one millisecond, about half a second.
      if (options.until && std::chrono::steady_clock::now() >= *options.until) throw TimeUp{};
      stream.script(runtime.terminal, kBlock);
    }
  };

  std::string failure;
  // Each turn is one browse, started again after Esc has left the last one. Running out of script
  // in the middle of a browse is the normal end of a run, not a failure.
  for (;;) {
    try {
      ++result.browses;
      CATBROW(runtime.rt);
      if (runtime.terminal.script_done() && stream.exhausted()) break;
    } catch (const ScriptExhausted&) {
      break;
    } catch (const TimeUp&) {
      break;
    } catch (const CheckFailed& e) {
      failure = e.what;
      break;
    } catch (const RuntimeError& e) {
      failure = std::string("an exception escaped: ") + e.what() + " (" + e.info().detail.english() + ")";
    } catch (const std::exception& e) {
      failure = std::string("an exception escaped: ") + e.what();
      break;
    }
  }
  if (failure.empty()) {
    try {
      // No further key is taken after the last one, so the hook never saw its effects; they are
      // checked here.
      check();
      // Compares again without conditions, since check() skips the table when no write was noted,
      // and this leaves the final number of marked accounts in the result.
      if (!options.database) failure = compare_with_start(start, read_table(*table), result.deletions);
    } catch (const CheckFailed& e) {
      failure = e.what;
    }
  }
  if (watch.log_fd >= 0) ::close(watch.log_fd);
  result.writes = watch.writes;
  // The seed and the options replay the stream; the recent codes and the dump of the screen show
  // where it broke.
  if (!failure.empty()) {
    std::ostringstream out;
    out << failure << "\n  seed " << options.seed << ", after " << result.keys_taken << " keys; the last keys:";
    for (int code : recent) out << ' ' << code;
    out << "\n" << runtime.terminal.dump();
    result.failure = out.str();
  }
  return result;
}

}  // namespace catalogo::testing
