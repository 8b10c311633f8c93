// The seam between the work-area semantics (work_area.h) and a database. A backend
// (SQLite file in sqlite/, PostgreSQL server in postgres/) implements these two interfaces
// with keyset queries over its indexes, never holding a table in memory, and maps its own
// failures into the store's faults (store_errors.h) at this edge. This header is the
// backends' only door: nothing above the store includes a backend header or sees SQL, and
// only the connector (connect/) knows which backends there are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/connection_settings.h"
#include "platform/store/table_def.h"

namespace catalogo {

// One record as read, with what movement from it needs.
struct StoredRecord {
  std::int64_t recno = 0;
  bool deleted = false;
  std::int64_t revision = 0;       // bumped by every write, ours or another program's
  std::vector<FieldValue> values;  // one per field of the definition, at full width
  std::string key;                 // the order's key as the store compares it; "" in record-number order
};

// A place in an order to move on from: the key and record number of a record.
struct Position {
  std::string key;
  std::int64_t recno = 0;
};

enum class Visibility { VisibleOnly, All };  // VisibleOnly passes over marked records

// A field of a record to write (its number in the definition) and its new value.
struct FieldWrite {
  int field = 0;
  FieldValue value;
};

// A save's change: fields, or else the deletion mark; made only while the first record
// after this one in the save's order, as `visibility` shows them, is still the one read
// there (record `recno` at `revision`; recno 0: none, the order ends), when `next` says so.
struct NextRecord {
  std::int64_t recno = 0;
  std::int64_t revision = 0;
  Visibility visibility = Visibility::VisibleOnly;
};
struct RecordChange {
  std::vector<FieldWrite> fields;  // none: the deletion mark is written
  bool deleted = false;
  std::optional<NextRecord> next;
};

// A record and the first one after it in an order, read together.
struct RecordAndNext {
  std::optional<StoredRecord> record;  // nullopt when gone
  std::optional<StoredRecord> next;    // nullopt when the order ends after it (or it is gone)
};

// What a save gave.
struct Saved {
  bool locked = false;                 // the lock was held or taken: nothing was written otherwise
  bool written = false;                // the change was made
  std::optional<StoredRecord> record;  // the record as stored afterwards; nullopt when gone
  std::optional<StoredRecord> next;    // with a change's `next`: the first record after it as stored afterwards
};

// What RLOCK's lock and read gave.
struct LockedRead {
  bool locked = false;                 // the lock is held now
  std::optional<StoredRecord> record;  // the record read under it; nullopt when not locked or gone
};

// What a window read gave: consecutive records of the order, ascending; those before `split`
// come before the window's anchor, the others are at or after it.
struct WindowRead {
  std::vector<StoredRecord> records;
  std::size_t split = 0;
};

struct SeekResult {
  std::optional<StoredRecord> record;  // the first record whose key is >= the value
  bool prefix_match = false;           // its key begins with the value
};

// Records per read of the default scan: large enough that a statement's cost (and a server's
// round trip) is spread over many records, small enough that a run stays a few megabytes.
inline constexpr int kScanRun = 2000;

// One open table on one connection; its locks are this handle's own (two handles in one
// process conflict as two users would). `order` is 0 for record-number order, n for the
// definition's orders[n - 1]. Every read sees what other users have committed.
class TableStore {
 public:
  virtual ~TableStore() = default;

  // All records, marked ones included; cheap (not a count of the rows).
  virtual std::int64_t record_count() = 0;

  virtual std::optional<StoredRecord> first(int order, Visibility visibility) = 0;
  virtual std::optional<StoredRecord> last(int order, Visibility visibility) = 0;
  // The record strictly after (before) `from` in the order, ties going by record number.
  virtual std::optional<StoredRecord> next(int order, const Position& from, Visibility visibility) = 0;
  virtual std::optional<StoredRecord> previous(int order, const Position& from, Visibility visibility) = 0;
  // A run of up to `count` (>= 1) consecutive records of the order in one read, nearest
  // first: the records at or after `from` (at or before it, for previous_n), `from` itself
  // included when it is there and passes `visibility`; from the first (last) record when
  // `from` is nullopt. Fewer than `count`: the order ends there.
  virtual std::vector<StoredRecord> next_n(int order, const std::optional<Position>& from, Visibility visibility,
                                           int count) = 0;
  virtual std::vector<StoredRecord> previous_n(int order, const std::optional<Position>& from, Visibility visibility,
                                               int count) = 0;
  // A window in one read: up to `before` records before `from` and up to `after` + 1 at or
  // after it (`from` itself included when it is there and passes `visibility`). A seek's
  // window stands at {seek_key(value), 0}: its first record at or after it is the one the
  // seek finds.
  virtual WindowRead window(int order, const Position& from, Visibility visibility, int before, int after) = 0;
  // The commands that read a table through (export, check, the reports): every record of
  // `order` that `visibility` shows, each once and in the order, handed to `visit` (the
  // record lives for the call only). Never the table in memory at once. `visit` runs on the
  // calling thread while the store reads on another (scan_pipe.h), so it must not use this
  // handle. By default, keyset runs of kScanRun records through next_n, each going on from
  // the last record of the one before (a record marked before its run is read is passed
  // over, and nothing after it is lost); a store may instead stream the order from one
  // statement, whose records are then those the store held when the scan began.
  virtual void scan(int order, Visibility visibility, const std::function<void(const StoredRecord&)>& visit);

  // `value` is code page 437 text; a folded order folds it as its keys are folded.
  // REQUIRES: order >= 1.
  virtual SeekResult seek(int order, std::string_view value, Visibility visibility) = 0;
  // The record with that number, marked or not, with its key in `order`; nullopt when none.
  virtual std::optional<StoredRecord> fetch(std::int64_t recno, int order) = 0;
  // The same, with the first record after it in the order that `visibility` shows, in one
  // read where the database allows (by default fetch, then next).
  virtual RecordAndNext fetch_with_next(std::int64_t recno, int order, Visibility visibility);

  // Whether the open table has field `field` of the definition: false only for an optional
  // field its table lacks, which reads blank or zero and which write_fields refuses.
  virtual bool has_field(int field) const = 0;

  // Whether this handle may change the table's records (their fields and deletion marks),
  // and whether it may add records (the file's mode, the role's UPDATE and INSERT rights), as
  // found when it was opened.
  virtual bool may_write() const = 0;
  virtual bool may_add() const = 0;

  // Locks the record for this handle: true when held now, false when another holder has it.
  virtual bool try_lock(std::int64_t recno) = 0;
  virtual void unlock_all() = 0;
  virtual bool holds_lock(std::int64_t recno) const = 0;
  // RLOCK's work: releases this handle's locks, locks the record (as try_lock) and, locked,
  // reads it under the lock with its key in `order`; in one round trip where the database
  // allows.
  virtual LockedRead relock(std::int64_t recno, int order) = 0;

  // Writes fields of a record read at `revision` (each field once) in one statement in one
  // transaction, durable when the call returns: all of them or none. Returns the new
  // revision, or nullopt when the record has changed since (another program or user wrote
  // it; nothing is written then). REQUIRES: every value fitted to its field (fit_to_field in
  // field_codec.h, which the work area applies once). Throws RuntimeError "Lock required"
  // when this handle does not hold the record's lock, "Write error" when the record is gone,
  // "Data width error", "Write not allowed" or "Write error" as the database refuses a value;
  // "Field does not exist" for a field the table lacks (has_field).
  virtual std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                                   const std::vector<FieldWrite>& writes) = 0;
  // The deletion mark, written as write_fields writes fields.
  virtual std::optional<std::int64_t> set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) = 0;

  // A dialog's save as one step, in one round trip where the database allows: takes the
  // record's lock (kept when held already), makes the change (as write_fields or set_deleted
  // make it) only when the lock is held, the record is still at `revision` and the change's
  // `next` holds, reads the record back with its key in `order` (and, with `next`, the record
  // after it), and lets every lock of this handle go. The write is
  // durable before the lock goes, so the lock's next holder reads it. Throws as write_fields
  // does (nothing written then), every lock let go. By default one operation after another.
  virtual Saved save(std::int64_t recno, std::int64_t revision, const RecordChange& change, int order);

  // Adds one visible record with these values (one per field of the definition, fitted as
  // write_fields needs them; those of fields the table lacks are left out), durable when the call
  // returns, and gives it back read with its key in `order`. Nothing is added, and nullopt
  // returned, when a visible record holds its key in a unique order: the check and the
  // insert are one step against other users of the store, and the unique index keeps it
  // against other programs. Throws as write_fields does.
  virtual std::optional<StoredRecord> append(const std::vector<FieldValue>& values, int order) = 0;

  // Everything written is on disk (writes are durable already; this is the explicit commit).
  virtual void flush() = 0;
};

// A record to load with init or import.
struct NewRecord {
  std::int64_t recno = 0;  // 0: the next number
  bool deleted = false;
  std::vector<FieldValue> values;  // one per field of the definition
};

// The company whose catalogue a database holds, kept in a one-row table beside the account
// table: its name as the main frame shows it and its RFC for the SAT's files, code page 437
// texts without trailing blanks (blank when never set).
struct CompanyData {
  std::string name;
  std::string rfc;
};

// A company as `catalogo companies` lists it.
struct CompanyListing {
  std::string place;          // the server's schema; the embedded store's file, as shown
  CompanyData data;           // blank where it keeps none, or this user may not read it
  std::int64_t accounts = 0;  // the record count its account table keeps
};

// One change to one field of one account, as the table's history keeps it (texts as stored,
// UTF-8). An account added or removed from the table is one change of the pseudo-field
// kAdded (new value: its description) or kRemoved (old value: its description).
struct HistoryEntry {
  std::string when;  // UTC, "AAAA-MM-DD HH:MM:SS.mmm", by the database's clock
  std::string user;  // the server's role; the operating-system user embedded ("" for another program)
  std::string origin{};
  std::string account;  // "1101-0001-0000-0000"
  std::int64_t recno = 0;
  std::string field;  // the column: "descripcio", "deleted" (old and new "0" or "1") …
  std::string old_value;
  std::string new_value;
};
inline constexpr std::string_view kAdded = "alta";
inline constexpr std::string_view kRemoved = "baja";

// Which changes to read; an empty member does not filter.
struct HistoryFilter {
  std::string account;  // this account number only, as HistoryEntry::account gives it
  std::string since;    // from this day on, "AAAA-MM-DD" (UTC)
  std::string user;
  // Only the changes after those the last recorded SAT sending covered (none recorded: none).
  bool since_last_sending = false;
};

// A connection to one database.
class Connection {
 public:
  virtual ~Connection() = default;

  // Throws RuntimeError "Open error" (file name = the table's name) when the table is
  // missing or cannot be opened.
  virtual std::unique_ptr<TableStore> open_table(const TableDef& table) = 0;

  // After a lost connection: connects again. Every lock held before is gone. Throws
  // RuntimeError when the database still cannot be reached (the work area whose operation
  // met the loss reports it as its table's "Connection lost" again).
  virtual void reconnect() = 0;

  // Init and import: create the table with its orders when missing (adding the optional
  // fields an existing table lacks); count its rows; load
  // records in one transaction (all or nothing), pulling them from `next` until it returns
  // false, so that millions of records never sit in memory at once. An exception thrown by
  // `next` rolls the load back and propagates.
  virtual void create_table(const TableDef& table) = 0;
  virtual std::int64_t row_count(const TableDef& table) = 0;
  virtual void load(const TableDef& table, const std::function<bool(NewRecord&)>& next) = 0;

  // Check: the record count the table keeps (row_count, which another program may have
  // set wrong) beside its rows counted one by one; with `repair` the kept count is set to
  // the rows counted, other writers held off meanwhile. The counts are those before repair.
  struct Recount {
    std::int64_t kept = 0;
    std::int64_t rows = 0;
  };
  virtual Recount recount(const TableDef& table, bool repair) = 0;

  // The company's data; nullopt when the database keeps none (no company table, as in a
  // catalogue made before it, or nothing set yet). Throws RuntimeError ("Read error", or
  // "Open error" with kAccessDenied) when the database refuses the read.
  virtual std::optional<CompanyData> company() = 0;
  // Init: makes the company table when it is missing. Throws RuntimeError as a write would.
  virtual void create_company_table() = 0;
  // Sets the name and the RFC, each only when given (the other is kept), in one statement;
  // makes the table first when missing. Throws RuntimeError "Write not allowed" when the
  // user may not, "Write error" otherwise.
  virtual void write_company(const std::optional<std::string>& name, const std::optional<std::string>& rfc) = 0;
  // The companies whose account table `table` this user may read: on the server, each
  // schema that holds one (by name); embedded, the file's own. Throws RuntimeError.
  virtual std::vector<CompanyListing> companies(const TableDef& table) = 0;

  // The history of the table's changes and the record of its SAT sendings, kept beside it by
  // the database's triggers (create_table makes them; a table made before them has none).
  virtual bool has_history(const TableDef& table) = 0;
  // The changes `filter` lets through, newest first, one call of `each` per change, streamed.
  // Throws RuntimeError "Open error" when the table has no history.
  virtual void read_history(const TableDef& table, const HistoryFilter& filter,
                            const std::function<void(const HistoryEntry&)>& each) = 0;
  // Records that the chart was sent to the SAT for `year` and `month`, now by the database's
  // clock, covering every change recorded so far. Throws RuntimeError when the table has no
  // history or the write is refused.
  virtual void record_sending(const TableDef& table, int year, int month) = 0;
};

}  // namespace catalogo
