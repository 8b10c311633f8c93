// An open table as the routines use it: the current record, the controlling order, the
// beginning/end-of-file and found flags, record locks and field access, with the table
// movement rules (hidden deleted records passed over, BOF staying on the first record, end of
// file past the last, a blank record at end of file). Written once over TableStore, so both
// backends behave alike. Failures go to the ErrorHandler at the point they happen: Retry
// repeats the operation (reconnecting after a lost connection), Default lets it fail. Each
// operation that can fail takes the caller's statement (`where`, left to its default), which
// the error carries to the handler's report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/error_handler.h"
#include "platform/store/backend.h"
#include "platform/store/store_settings.h"

namespace catalogo {

class WorkArea {
 public:
  // The rows a movement needs, asked for before it moves: the anchor and up to `before`
  // records before it and `after` after it in the controlling order. The anchor is the
  // current record, or the first or last record of the order.
  struct Window {
    enum class Anchor { Current, First, Last };
    Anchor anchor = Anchor::Current;
    int before = 0;
    int after = 0;
  };
  // While a read-ahead is open, read_window reads the window asked for in one read, and the
  // skips, gotos, re-reads (DBSKIP(0)) and jumps to the ends that follow are served from it as
  // long as they stay on it; a movement that leaves it reads record by record, as outside a
  // read-ahead. The browser opens one for each FORCESTABLE, that is for the handling of one
  // key, so a record is never shown from what was read for an earlier key. A seek, a lock, a
  // write, a change of order and the read-ahead's end discard the window.
  class ReadAhead {
   public:
    explicit ReadAhead(WorkArea& area);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

   private:
    WorkArea& area_;
    bool outer_;
  };

  // Within a read-ahead: reads `window` (REQUIRES before, after >= 0), unless the window held
  // already covers it, and makes the current record what it read of it. Outside a read-ahead,
  // or at end of file for a window on the current record, nothing is read.
  void read_window(const Window& window, std::source_location where = std::source_location::current());

  // REQUIRES: settings and errors outlive the work area. Opened with no order selected
  // (record-number order) and positioned on the first record; `where` is the open's statement.
  WorkArea(std::string alias, const TableDef& table, std::unique_ptr<TableStore> store, Connection& connection,
           const StoreSettings& settings, ErrorHandler& errors, bool read_only,
           std::source_location where = std::source_location::current());

  const std::string& alias() const { return alias_; }
  const TableDef& definition() const { return table_; }

  // Makes the order with that tag or number controlling and returns the previous one's tag
  // ("" for record-number order). An unknown tag or number leaves record-number order.
  // The current record's key in the new order is read when a movement first needs it.
  std::string ORDSETFOCUS(std::string_view tag);
  std::string ORDSETFOCUS(int order);
  // The controlling order's number, 0 for none.
  int INDEXORD() const { return order_; }

  // Records in the table, marked ones included.
  std::int64_t RECCOUNT(std::source_location where = std::source_location::current());

  // The first (last) record in the controlling order; end of file, with BOF set too, when
  // there is none. Every movement clears FOUND.
  void DBGOTOP(std::source_location where = std::source_location::current());
  void DBGOBOTTOM(std::source_location where = std::source_location::current());
  // Moves by n records in the controlling order (0: reads the current record again). Past
  // the last: end of file. Before the first: stays on the first with BOF set. Back from end
  // of file, the last record is the first step.
  void DBSKIP(std::int64_t n = 1, std::source_location where = std::source_location::current());
  // The record with that number, marked or not (hidden records are passed over only by
  // movements and seeks); an invalid number gives end of file.
  void DBGOTO(std::int64_t recno, std::source_location where = std::source_location::current());
  // The current record's number; RECCOUNT() + 1 at end of file.
  std::int64_t RECNO() const;

  // Exact: the first record whose key begins with `value`, FOUND set; else end of file with
  // FOUND clear. Soft: the first record whose key is equal to or after `value` (FOUND tells
  // whether it begins with it). Without an argument the soft-seek setting decides.
  // A seek without a controlling order is a run-time error.
  bool DBSEEK(std::string_view value, std::source_location where = std::source_location::current());
  bool DBSEEK(std::string_view value, bool soft, std::source_location where = std::source_location::current());
  // The seek of a browse that redraws around what it finds: within a read-ahead it reads, in
  // the same read, `window` around the record found (the anchor's kind aside), which then
  // serves as a window read by read_window. Found, or soft: as DBSEEK. Not found: the current
  // record and the flags stay as they were (FOUND clear) and nothing else is read.
  bool DBSEEK(std::string_view value, bool soft, const Window& window,
              std::source_location where = std::source_location::current());
  bool FOUND() const { return found_; }
  bool EOF_() const { return eof_; }  // EOF is the C library's macro
  bool BOF() const { return bof_; }
  bool DELETED() const;
  // Whether movements pass over the current record: it is marked and marked records are hidden.
  bool hidden() const;

  // Whether this user may change the table's records (their fields and marks), and whether
  // this user may add records: it was not opened read-only and the database allows it.
  bool may_write() const { return !read_only_ && store_->may_write(); }
  bool may_add() const { return !read_only_ && store_->may_add(); }

  // While one lives, a write refused for want of this user's right ("Write not allowed": the
  // area opened read-only, or a right taken away since the table was opened) is the
  // caller's, not the error handler's: the write gives Refused, nothing written. The dialogs
  // open one, to tell the user and go on.
  class OwnRefusals {
   public:
    explicit OwnRefusals(WorkArea& area);
    ~OwnRefusals();
    OwnRefusals(const OwnRefusals&) = delete;
    OwnRefusals& operator=(const OwnRefusals&) = delete;

   private:
    WorkArea& area_;
    bool outer_;
  };

  // Releases this user's locks on the table, then locks the current record and reads it
  // again (so the lock covers what is written next). True when locked, false when another
  // user holds it or at end of file (then nothing is locked). The lock lasts until DBUNLOCK
  // or the next RLOCK; when the connection is lost meanwhile, the next write takes it again.
  bool RLOCK(std::source_location where = std::source_location::current());
  void DBUNLOCK(std::source_location where = std::source_location::current());

  // What a write gave (REPLACE, DBDELETE, DBRECALL): written (or found already made: after a
  // lost connection, the write that reached the database before the loss); not written
  // because another writer changed the record (see each); not written because the lock RLOCK
  // took was lost with the connection and another user holds it now; or not written because
  // the error handler let the write fail; or refused for want of a right (OwnRefusals).
  //
  // A write whose connection is lost goes to the error handler; on Retry, once connected
  // again, it takes the record's lock again and goes on by the record as stored then: it
  // already holds the new values (done), or it holds what this area read (written again),
  // or another writer changed it meanwhile (the write's conflict rule).
  enum class Replaced { Written, Changed, InUse, Refused, Failed };

  // Set or clear the current record's deletion mark. The record stays current until the
  // next movement. REQUIRES the record's lock ("Lock required" otherwise, at end of file
  // too; "Write not allowed" in a read-only area). Changed: another writer changed the
  // record in any way since it was read (and it does not hold the mark asked for); nothing
  // is written and the current record is as stored now.
  Replaced DBDELETE(std::source_location where = std::source_location::current());
  Replaced DBRECALL(std::source_location where = std::source_location::current());

  // The record after the current one in the controlling order (among those movements
  // show), as read together with it.
  class After {
   public:
    bool exists() const { return record_.has_value(); }
    // A field by name (REQUIRES: one of the definition's) as field_text gives it; blank or
    // zero when there is no record after.
    std::string field_text(std::string_view name) const;

   private:
    friend class WorkArea;
    const TableDef* table_ = nullptr;
    std::optional<StoredRecord> record_;
  };
  // The current record read again together with the one after it, in one read; the
  // current record becomes what was read (end of file when it is gone).
  After read_with_next(std::source_location where = std::source_location::current());
  // DBDELETE as one step (one round trip on the server): takes the lock, sets the mark only
  // while the current record is as this area read it and the one after it is still `after`,
  // reads both back (into the current record and `after`) and lets every lock go, whatever
  // the outcome. InUse: another user holds the lock. Changed: the record or the one after
  // it is no longer as read (both now as stored, for the caller to judge again); nothing is
  // written. After a lost connection, Retry goes on by the record as stored: marked already
  // is done. The record read back serves the next DBSKIP(0) as a save's does.
  Replaced mark_deleted(After& after, std::source_location where = std::source_location::current());

  // Adds a visible record with these values (one per field of the definition, fitted as
  // FIELDPUT fits them; a field the table lacks is left out) in one durable write, and makes
  // it current. KeyHeld: a visible record already holds its key in a unique order, and
  // nothing was added; Failed: the error handler let the write's failure pass. Either way
  // the current record stays as it was. "Write not allowed" in a read-only area (Refused
  // under OwnRefusals).
  enum class Appended { Added, KeyHeld, Refused, Failed };
  Appended append(const std::vector<FieldValue>& values, std::source_location where = std::source_location::current());

  // From the first record to end of file, runs `block` on each record for which `condition`
  // (when given) holds; leaves the table at end of file.
  void DBEVAL(const std::function<void()>& block, const std::function<bool()>& condition = {},
              std::source_location where = std::source_location::current());

  // Writes the current record to disk (DBCOMMITALL calls this for every open table).
  void commit(std::source_location where = std::source_location::current());

  // The field's position (1 …) in the definition; 0 when the definition has no such field or
  // the open table lacks it (an optional field of the program's own, which a caller checks
  // for before writing it).
  int FIELDPOS(std::string_view name) const;

  // Field access by name, without regard to case. Character fields come at full width,
  // numbers exactly; at end of file blanks or zero. An unknown name is a run-time error
  // ("Field does not exist"); an optional field the table lacks reads blank or zero. field_text gives a number as its
  // decimal text; field_number of a character field is a run-time error ("Data type error").
  FieldValue FIELDGET(std::string_view name, std::source_location where = std::source_location::current()) const;
  std::string field_text(std::string_view name, std::source_location where = std::source_location::current()) const;
  Decimal field_number(std::string_view name, std::source_location where = std::source_location::current()) const;

  // Writes several fields of the current record in one write, durable on return: all of
  // them or none (texts padded or cut to the width, numbers at the field's scale, each
  // checked before anything is written: "Data width error" when too wide). REQUIRES the
  // record's lock, as DBDELETE does. What another program or user wrote meanwhile in other
  // fields stays and is no conflict. Changed: one of these fields is no longer what this
  // area read (another writer changed it), or the record was marked by another user;
  // nothing is written and the current record is as stored now. A key field written moves
  // the record in its order. A field the open table lacks is a run-time error ("Field does
  // not exist"), as is a field named twice.
  struct Assignment {
    std::string_view name;
    FieldValue value;
  };
  Replaced REPLACE(const std::vector<Assignment>& assignments,
                   std::source_location where = std::source_location::current());
  // A dialog's save, REPLACE and DBUNLOCK as one step (one round trip on the server): takes
  // the current record's lock (kept when RLOCK holds it), writes the fields by REPLACE's rule,
  // reads the record back and lets every lock go, whatever the outcome. InUse: another user
  // holds the lock (nothing written). After a lost connection, Retry saves again by the same
  // rule. The record read back is current, and the next DBSKIP(0) shows it without reading
  // it again, unless the area reaches the store first or forget_read_back() is called: a
  // step that waits for the user comes between, so what is shown after it must be read then.
  Replaced save(const std::vector<Assignment>& assignments,
                std::source_location where = std::source_location::current());
  void forget_read_back();
  // REPLACE of one field; a Changed record is "Lock required", as for a write without the lock.
  void FIELDPUT(std::string_view name, const FieldValue& value,
                std::source_location where = std::source_location::current());

 private:
  // Runs `body` under the error handler's rules: Retry runs it again (after a lost
  // connection, first reconnecting and reopening the table, every lock being lost), Default
  // gives up. True when the body ran to its end. The handler sees the error as met at `where`,
  // unless it is a refused write under OwnRefusals (refused_ is set then).
  bool attempt(const std::function<void()>& body, const std::source_location& where);
  // A write the last attempt gave up on: Refused under OwnRefusals, else Failed.
  Replaced unwritten() const { return refused_ ? Replaced::Refused : Replaced::Failed; }
  // After a lost connection: reconnects and opens the table again. Throws "Connection lost"
  // naming this table when the database still cannot be reached.
  void reopen_table();
  // Hands a program fault (an unknown field name) to the handler; returns if it lets it pass.
  void report(const RuntimeError& error, const std::source_location& where) const;

  // Consecutive records of the controlling order, ascending, read in one window for the
  // open read-ahead.
  struct Run {
    int order = 0;
    Visibility visibility = Visibility::VisibleOnly;
    std::vector<StoredRecord> records;
    bool to_first = false;  // no record comes before the first one
    bool to_last = false;   // none after the last one
  };

  void land(std::optional<StoredRecord> record);  // the record, or end of file (BOF too when the table shows none)
  void become_eof();
  void refresh_key();
  // Before any write: discards the run; "Write not allowed" in a read-only area.
  void start_write();
  // Before a write of the current record: the same, and "Lock required" at end of file.
  void start_record_write();
  // Before a write: the area may write and holds the current record's lock, taken again
  // when RLOCK took it and the connection was lost since; false when another user holds it
  // now. Discards the run too.
  bool hold_lock();
  Replaced set_mark(bool deleted, const std::source_location& where);  // DBDELETE, DBRECALL
  // The current record as stored now, after a write found it changed; "Write error" when it
  // is gone.
  StoredRecord reread_changed();
  // The assignments as writes of field numbers; nullopt (the fault reported) for a field
  // unknown, missing from the open table or named twice.
  std::optional<std::vector<FieldWrite>> field_writes(const std::vector<Assignment>& assignments,
                                                      const std::source_location& where) const;
  std::vector<FieldWrite> fitted(std::vector<FieldWrite> writes) const;
  // What the record as stored says of a write that found it changed: done (it holds these
  // values), to be made again (it holds what this area read), or a conflict.
  enum class Verdict { Done, Again, Conflict };
  Verdict judge(const StoredRecord& stored, const std::vector<FieldWrite>& writes) const;
  // The save's store step, again over the record's new revision when the verdict says so.
  Replaced save_current(const std::vector<FieldWrite>& writes);
  // REPLACE's write of fitted values over the current record, again over its new revision
  // when another writer changed only other fields.
  Replaced write_current(const std::vector<FieldWrite>& writes);
  int field_or_report(std::string_view name, const std::source_location& where) const;
  Visibility visibility() const;
  // The run, when it is of the controlling order and the current visibility.
  Run* usable_run();
  void drop_run();
  // Whether the run holds `window` whole (or up to the ends of the order).
  bool holds(const Window& window);
  // The run a window's read gave, the current record's place in it found.
  void keep_run(Run run);
  // The run of a window's read around its anchor.
  Run run_of(WindowRead read, const Window& window) const;
  // The record read becomes the current one, its key in the controlling order.
  void take(StoredRecord record);
  // DBGOTOP (first) or DBGOBOTTOM: the first or last record of the order, from the run when it reaches that end.
  void go_to_end(bool first);
  // One step of DBSKIP, from the run while it lasts; false when the movement stops (end of
  // file, or the first record reached with BOF set).
  bool step_forward();
  bool step_back();
  // Whether the current record is record `at_` of the run.
  bool in_run() const;
  // Lands on record `at` of the run.
  void land_in_run(std::size_t at);
  // Where the current record stands in the controlling order (its key read again first after
  // a change of order).
  Position position();

  std::string alias_;
  const TableDef& table_;
  std::unique_ptr<TableStore> store_;
  Connection& connection_;
  const StoreSettings& settings_;
  ErrorHandler& errors_;
  bool read_only_;

  int order_ = 0;
  StoredRecord current_;
  bool key_stale_ = false;  // current_.key is of another order than the controlling one
  std::int64_t eof_recno_ = 1;
  bool eof_ = true;
  bool bof_ = false;
  bool found_ = false;

  std::optional<std::int64_t> locked_;  // the record RLOCK locked, until DBUNLOCK
  bool own_refusals_ = false;           // an OwnRefusals is open
  bool refused_ = false;                // the last attempt gave up on a refused write
  bool read_back_ = false;              // the current record is as the last save read it back

  bool reading_ahead_ = false;
  std::optional<Run> run_;
  // The current record's place in the run; records.size() at end of file after its last.
  std::optional<std::size_t> at_;
};

}  // namespace catalogo
