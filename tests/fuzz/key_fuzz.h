// Key fuzzing of the browse and its dialogs: a seeded random stream of keys (every key code
// the keyboard gives, typed characters, codes no key gives, raw bytes through the terminal's
// key decoder, pauses) played into CATBROW on a copy of the demo catalogue, the browse started
// again whenever Esc leaves it. After every key the run checks that no exception escaped,
// that the picture is sound, and that the table differs from its start only where a user may
// change it: the descriptions, the classification of major accounts (and the answers
// recorded with it), and deletion marks set on accounts with no visible subaccount and no
// movement, every write made under the writer's lock. The same seed always gives the same
// stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/backend.h"
#include "support/catalogue_fixture.h"

namespace catalogo::testing {

struct KeyFuzzOptions {
  std::uint64_t seed = 1;
  std::int64_t keys = 10000;  // entries in the stream (a raw byte string or a pause counts as one)
  Store store = Store::Embedded;
  // A session of the soak: this catalogue, shared with other processes, instead of a copy of
  // the demo; the table is compared by the soak once all sessions are over, not here.
  std::optional<ConnectionSettings> database;
  // Real time between two keys (the virtual terminal's pauses take none), so that sessions
  // sharing a catalogue write at a user's pace rather than back to back.
  std::chrono::microseconds key_interval{0};
  // The stream ends at this time, if it comes first.
  std::optional<std::chrono::steady_clock::time_point> until;
  // When set, every description written is appended to this file ("recno\tvalue\n") while
  // the record's lock is still held, so the file's order for a record is the order of its
  // writes.
  std::string write_log;
};

struct KeyFuzzResult {
  std::int64_t keys_taken = 0;  // keys the program read
  std::int64_t writes = 0;      // fields and deletion marks written
  std::int64_t deletions = 0;   // accounts marked during the run
  std::int64_t browses = 0;     // times the browse was started
  std::string failure;          // "" when every check held; else what broke, where, and the screen
};

KeyFuzzResult run_key_fuzz(const KeyFuzzOptions& options);

// The checks on a table against its state before the sessions: "" when it differs only as
// users of the browse may change it (accounts added after the others, none held twice),
// else what differs. Counts the accounts marked since.
std::string compare_with_start(const std::vector<StoredRecord>& start, const std::vector<StoredRecord>& now,
                               std::int64_t& marked);

// Every record, marked ones included, in record-number order.
std::vector<StoredRecord> read_table(TableStore& table);

// A copy of the demo catalogue in the catalogue given (whose table is empty).
void load_demo(const TempCatalogue& catalogue);

// Connections whose tables note every write: `writes` counts them, `violation` names the
// first made without the record's lock, and with a log file (KeyFuzzOptions::write_log)
// each description written is appended to it under the lock.
struct WriteWatch {
  std::int64_t writes = 0;
  std::string violation;
  int log_fd = -1;
};
Connector watched_connector(WriteWatch& watch);

}  // namespace catalogo::testing
