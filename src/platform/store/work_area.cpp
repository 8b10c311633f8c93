// The work area, in the order of this file:
//   opening         the constructor, ReadAhead (the scope of a pass of the browser)
//   failures        attempt (the error handler's Retry and Default), reopen_table, report
//   landing         visibility, become_eof, land: the current record and the flags
//   orders          ORDSETFOCUS
//   the read-ahead  usable_run, drop_run, in_run, land_in_run, holds, keep_run, read_window
//                   (the windows the browser asks for, each read in one go), step_forward,
//                   step_back: movements served from the window, record by record past it
//   movement        refresh_key, RECCOUNT, DBGOTOP, DBGOBOTTOM, go_to_end, DBSKIP, DBGOTO,
//                   RECNO, DBSEEK
//   locks, marks    DELETED, hidden, RLOCK, DBUNLOCK, hold_lock (the one lock guard),
//                   set_mark, DBDELETE, DBRECALL, DBEVAL, commit
//   fields          field_or_report, FIELDPOS, FIELDGET, field_text, field_number, REPLACE,
//                   write_current, FIELDPUT
#include "platform/store/work_area.h"

#include <algorithm>
#include <utility>

#include "platform/store/field_codec.h"
#include "platform/store/store_errors.h"

namespace catalogo {

// The members start as end of file on an empty record, so if the handler lets this first movement
// fail, the area still exists at end of file with RECNO 1. The movement goes through attempt like
// later ones, with the opener's statement as `where`.
WorkArea::WorkArea(std::string alias, const TableDef& table, std::unique_ptr<TableStore> store, Connection& connection,
                   const StoreSettings& settings, ErrorHandler& errors, bool read_only, std::source_location where)
    : alias_(std::move(alias)),
      table_(table),
      store_(std::move(store)),
      connection_(connection),
      settings_(settings),
      errors_(errors),
      read_only_(read_only) {
  DBGOTOP(where);
}

// Any run held so far is discarded, so a nested scope also starts without the enclosing scope's
// window. `outer_` remembers whether a read-ahead was already open.
WorkArea::ReadAhead::ReadAhead(WorkArea& area) : area_(area), outer_(area.reading_ahead_) {
  area_.drop_run();
  area_.reading_ahead_ = true;
}

// Restoring `outer_` rather than clearing the flag lets an enclosing scope go on reading ahead,
// but its window is gone and it must ask for one again.
WorkArea::ReadAhead::~ReadAhead() {
  area_.drop_run();
  area_.reading_ahead_ = outer_;
}

WorkArea::OwnRefusals::OwnRefusals(WorkArea& area) : area_(area), outer_(area.own_refusals_) {
  area_.own_refusals_ = true;
}

WorkArea::OwnRefusals::~OwnRefusals() { area_.own_refusals_ = outer_; }

// The body may run several times, so bodies here set their results from the start or overwrite
// them, and a caller must not trust those results when this gives false. Only RuntimeError is
// caught; any other exception leaves through the caller.
bool WorkArea::attempt(const std::function<void()>& body, const std::source_location& where) {
  refused_ = false;
  read_back_ = false;  // anything that reaches the store reads or writes anew
  bool reopen = false;
  for (;;) {
    try {
      // Reopening happens inside the try, so a failed reconnect goes to the handler like any other
      // failure. The flag is cleared only after reopen_table returns, so the next Retry tries to
      // reconnect again before the body runs.
      if (reopen) {
        reopen_table();
        reopen = false;
      }
      body();
      return true;
    } catch (const RuntimeError& error) {
      const ErrorInfo& info = error.info();
      // Both the subsystem and the sub code must match. Other failures, a missing lock among them,
      // still go to the handler while an OwnRefusals is open.
      if (own_refusals_ && info.subsystem == store_errors::kSubsystem &&
          info.sub_code == store_errors::kWriteNotAllowed) {
        refused_ = true;
        return false;
      }
      if (errors_.handle(error.met_at(where)) == ErrorAction::Default) return false;
      // Other errors are retried on the same store; only a lost connection needs a new one.
      if (error.info().kind == ErrorKind::ConnectionLost) reopen = true;
    }
  }
}

// `current_` and `locked_` are kept on purpose: the revision read before the loss is what a
// repeated write is checked against, and `locked_` tells hold_lock which lock it may take again.
void WorkArea::reopen_table() {
  drop_run();
  try {
    connection_.reconnect();
  } catch (const RuntimeError& error) {
    // However the store words a failed reconnect, the box is the one the loss first showed.
    throw store_errors::connection_lost(table_.name, error.info().detail);
  }
  // The old store is replaced only once the new one is open; if open_table throws, `store_` still
  // points to an object.
  store_ = connection_.open_table(table_);
}

// The handler's answer is not used, so nothing is repeated here: when it returns, the caller goes
// on with its own fallback, such as a blank value or Failed.
void WorkArea::report(const RuntimeError& error, const std::source_location& where) const {
  errors_.handle(error.met_at(where));
}

// Read from the settings on each call, so a change of hide_deleted counts from the next movement
// and makes a run read under the other setting unusable.
Visibility WorkArea::visibility() const { return settings_.hide_deleted ? Visibility::VisibleOnly : Visibility::All; }

// The record must have been read with the controlling order, since its key is from now on treated
// as that order's key. The flags and `at_` are left alone and are the caller's to set.
void WorkArea::take(StoredRecord record) {
  current_ = std::move(record);
  key_stale_ = false;
}

// Only the key is copied from the record fetched. Values and revision stay as the area first read
// them, so a later write still notices what another writer changed in between.
Position WorkArea::position() {
  if (key_stale_) {
    if (auto record = store_->fetch(current_.recno, order_)) current_.key = record->key;
    key_stale_ = false;
  }
  return {current_.key, current_.recno};
}

// The count is asked for before the current record is replaced, so if it throws, the record and
// the flags are still there. With 12 records in the table RECNO becomes 13. `bof_` is not touched,
// because only some callers want it set.
void WorkArea::become_eof() {
  at_.reset();
  eof_recno_ = store_->record_count() + 1;
  take(StoredRecord{});
  eof_ = true;
  found_ = false;
}

// An absent record means the order shows nothing at all, hence both flags. `bof_` is set only
// after become_eof, so a failed count does not leave it set.
void WorkArea::land(std::optional<StoredRecord> record) {
  at_.reset();
  found_ = false;
  bof_ = false;
  if (!record) {
    become_eof();
    bof_ = true;
    return;
  }
  take(std::move(*record));
  eof_ = false;
}

// Orders are numbered from 1 and stored from 0, so order 2 is orders[1] and 0 means none. Choosing
// the order already in control keeps the run and the key. The store is not read here.
std::string WorkArea::ORDSETFOCUS(std::string_view tag) {
  std::string previous = order_ == 0 ? "" : table_.orders.at(static_cast<std::size_t>(order_ - 1)).tag;
  const int order = table_.order_number(tag);
  if (order != order_) {
    order_ = order;
    refresh_key();
  }
  return previous;
}

std::string WorkArea::ORDSETFOCUS(int order) {
  std::string previous = order_ == 0 ? "" : table_.orders.at(static_cast<std::size_t>(order_ - 1)).tag;
  // With three orders, 4 or -1 gives 0, record-number order.
  const int chosen = order >= 1 && order <= static_cast<int>(table_.orders.size()) ? order : 0;
  if (chosen != order_) {
    order_ = chosen;
    refresh_key();
  }
  return previous;
}

// A run of another order or visibility is ignored rather than dropped, so it serves again if the
// setting is switched back before something discards it.
WorkArea::Run* WorkArea::usable_run() {
  return run_ && run_->order == order_ && run_->visibility == visibility() ? &*run_ : nullptr;
}

void WorkArea::drop_run() {
  run_.reset();
  at_.reset();
}

// The size check matters at end of file, where step_forward leaves `at_` equal to the number of
// records, a place with no record behind it.
bool WorkArea::in_run() const {
  return at_ && run_ && run_->order == order_ && run_->visibility == visibility() && *at_ < run_->records.size();
}

// The record is copied, not moved, so the run can serve it again. `at` must be below the run's
// size.
void WorkArea::land_in_run(std::size_t at) {
  take(run_->records.at(at));
  at_ = at;
  eof_ = false;
  bof_ = false;
  found_ = false;
}

// A side counts as covered when enough records are there or the run reaches that end of the order.
// For a window of 2 before and 4 after, place 3 in a run of 8 is enough: 3 records before it and 8
// - 1 - 3 = 4 after.
bool WorkArea::holds(const Window& window) {
  const Run* run = usable_run();
  if (!run) return false;
  const auto size = static_cast<std::ptrdiff_t>(run->records.size());
  switch (window.anchor) {
    case Window::Anchor::First:
      // The first record itself is one of the records, so 10 after it need 11 in the run.
      return run->to_first && (size > window.after || run->to_last);
    case Window::Anchor::Last:
      return run->to_last && (size > window.before || run->to_first);
    case Window::Anchor::Current:
      break;
  }
  if (!in_run()) return false;
  const auto at = static_cast<std::ptrdiff_t>(*at_);
  return (at >= window.before || run->to_first) && (size - 1 - at >= window.after || run->to_last);
}

// The place is found by record number, as the key may have changed. At end of file, or when the
// current record is not among those read, the run is kept without a place: jumps to an end and
// DBGOTO can still use it, while steps from the current record read the store.
void WorkArea::keep_run(Run run) {
  run_ = std::move(run);
  at_.reset();
  if (eof_) return;
  const auto& records = run_->records;
  const auto held =
      std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.recno == current_.recno; });
  if (held == records.end()) return;
  at_ = static_cast<std::size_t>(held - records.begin());
  // The window's copy is newer than what the area held, so DBSKIP(0) can then be answered without
  // a read.
  take(*held);
}

// `split` is the number of records before the anchor. Asked for 5 before and given 3, the run has
// reached the first record. The part from the split on includes the anchor, so with 4 after, five
// records mean there may be more and four mean the last was reached.
WorkArea::Run WorkArea::run_of(WindowRead read, const Window& window) const {
  Run run;
  run.order = order_;
  run.visibility = visibility();
  run.to_first = static_cast<int>(read.split) < window.before;
  run.to_last = static_cast<int>(read.records.size() - read.split) <= window.after;
  // Moved last, because the line above still needs the number of records.
  run.records = std::move(read.records);
  return run;
}

void WorkArea::read_window(const Window& window, std::source_location where) {
  if (!reading_ahead_ || holds(window)) return;
  // At end of file there is no current record to read around.
  if (window.anchor == Window::Anchor::Current && eof_) return;
  attempt(
      [&] {
        // Taken once, so the run is labelled with the visibility it was read under.
        const Visibility shown = visibility();
        Run run;
        run.order = order_;
        run.visibility = shown;
        switch (window.anchor) {
          case Window::Anchor::First: {
            // One more than `after`, for the first record itself. Getting no more than `after`
            // records shows that the order ended.
            run.records = store_->next_n(order_, std::nullopt, shown, window.after + 1);
            run.to_first = true;
            run.to_last = static_cast<int>(run.records.size()) <= window.after;
            break;
          }
          case Window::Anchor::Last: {
            run.records = store_->previous_n(order_, std::nullopt, shown, window.before + 1);
            // previous_n goes backwards from the end, while a run is kept in ascending order.
            std::reverse(run.records.begin(), run.records.end());
            run.to_first = static_cast<int>(run.records.size()) <= window.before;
            run.to_last = true;
            break;
          }
          case Window::Anchor::Current:
            // Back from the current record and on from it (itself first when it is still there
            // and shown), in one read.
            run = run_of(store_->window(order_, position(), shown, window.before, window.after), window);
            break;
        }
        // Reached only when the read succeeded. A First or Last window does not move the area; the
        // DBGOTOP or DBGOBOTTOM that follows does, from this run.
        keep_run(std::move(run));
      },
      where);
}

bool WorkArea::step_forward() {
  if (eof_) return false;
  if (in_run()) {
    const std::size_t size = run_->records.size();
    if (*at_ + 1 < size) {
      land_in_run(*at_ + 1);
      return true;
    }
    if (run_->to_last) {
      become_eof();
      // Set after become_eof, which clears `at_`. The run is kept, so a step back from here lands
      // on its last record without a read.
      at_ = size;
      return false;
    }
  }
  // Past the window, or outside a read-ahead: one record read.
  at_.reset();
  // The run stays but the area has no place in it any more, so later steps also read the store
  // until a DBGOTO or a jump to an end lands in the run again.
  auto record = store_->next(order_, position(), visibility());
  if (!record) {
    become_eof();
    return false;
  }
  take(std::move(*record));
  return true;
}

bool WorkArea::step_back() {
  const Run* run = usable_run();
  if (eof_) {
    // Back from end of file: the last record is one step.
    if (run && run->to_last && (!run->records.empty() || run->to_first)) {
      // Empty and reaching both ends: the order shows no record, so there is nothing to step back
      // to.
      if (run->records.empty()) {
        land(std::nullopt);
        return false;
      }
      land_in_run(run->records.size() - 1);
      return true;
    }
    land(store_->last(order_, visibility()));
    return !eof_;
  }
  if (in_run()) {
    if (*at_ > 0) {
      land_in_run(*at_ - 1);
      return true;
    }
    if (run_->to_first) {
      // land_in_run clears `bof_`, so the flag is set after it.
      land_in_run(0);
      bof_ = true;
      return false;
    }
  }
  at_.reset();
  auto record = store_->previous(order_, position(), visibility());
  if (!record) {
    // Nothing before: the first record, BOF set.
    land(store_->first(order_, visibility()));
    // Also after the landing, since land clears the flag when it finds a record.
    bof_ = true;
    return false;
  }
  take(std::move(*record));
  return true;
}

// The current record keeps its place, now in the new order: movement goes on from its key,
// read when a movement first needs it.
void WorkArea::refresh_key() {
  drop_run();
  // At end of file there is no record whose key could be read again.
  key_stale_ = !eof_;
}

// Gives 0 when the handler lets the count fail.
std::int64_t WorkArea::RECCOUNT(std::source_location where) {
  std::int64_t count = 0;
  attempt([&] { count = store_->record_count(); }, where);
  return count;
}

void WorkArea::DBGOTOP(std::source_location where) {
  attempt([&] { go_to_end(true); }, where);
}

void WorkArea::DBGOBOTTOM(std::source_location where) {
  attempt([&] { go_to_end(false); }, where);
}

// The current record need not be in the run; it is enough that the run reaches the end asked for.
void WorkArea::go_to_end(bool first) {
  const Run* run = usable_run();
  if (run && (first ? run->to_first : run->to_last)) {
    // An empty run that reaches this end means the order shows no record.
    if (run->records.empty()) {
      land(std::nullopt);
    } else {
      land_in_run(first ? 0 : run->records.size() - 1);
    }
    return;
  }
  land(first ? store_->first(order_, visibility()) : store_->last(order_, visibility()));
}

void WorkArea::DBSKIP(std::int64_t n, std::source_location where) {
  // The exchange uses the flag up, so one save spares one re-read and a second DBSKIP(0) goes the
  // normal way. With n other than 0 the flag is not looked at here, and attempt clears it.
  if (n == 0 && std::exchange(read_back_, false) && !eof_) {
    found_ = false;
    return;  // as the save just read it back
  }
  attempt(
      [&] {
        found_ = false;
        if (n == 0) {
          // In the run the current record is already the window's copy, so it counts as read
          // again.
          if (!eof_ && !in_run()) {
            at_.reset();
            // Fetched by number whatever its mark, so a record just marked deleted stays current
            // here even when marked records are hidden.
            auto record = store_->fetch(current_.recno, order_);
            if (record) {
              take(std::move(*record));
            } else {
              become_eof();
            }
          }
          return;
        }
        bof_ = false;
        // Stops at the first step that gives false. DBSKIP(5) with two records after the current
        // one makes two steps, and the third reaches end of file and ends the loop. DBSKIP(-3)
        // from the second record moves once, then sets BOF.
        for (std::int64_t i = 0; i < (n < 0 ? -n : n) && (n > 0 ? step_forward() : step_back()); ++i) {
        }
      },
      where);
}

void WorkArea::DBGOTO(std::int64_t recno, std::source_location where) {
  attempt(
      [&] {
        bof_ = false;
        found_ = false;
        // The run can only say that it holds the record. Not finding it there says nothing about
        // the table, so the store is asked next.
        if (const Run* run = usable_run()) {
          const auto& records = run->records;
          const auto held =
              std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.recno == recno; });
          if (held != records.end()) {
            land_in_run(static_cast<std::size_t>(held - records.begin()));
            return;
          }
        }
        at_.reset();
        // Zero and negative numbers give end of file without asking the store for a record.
        auto record = recno > 0 ? store_->fetch(recno, order_) : std::nullopt;
        if (!record) {
          become_eof();
          return;
        }
        take(std::move(*record));
        eof_ = false;
      },
      where);
}

// At end of file this is the number worked out on arrival there, so no read is needed.
std::int64_t WorkArea::RECNO() const { return eof_ ? eof_recno_ : current_.recno; }

bool WorkArea::DBSEEK(std::string_view value, std::source_location where) {
  return DBSEEK(value, settings_.soft_seek, where);
}

bool WorkArea::DBSEEK(std::string_view value, bool soft, std::source_location where) {
  attempt(
      [&] {
        // Thrown inside the body, so the handler gets it with the caller's statement.
        if (order_ == 0) throw store_errors::no_controlling_order(table_.name);
        drop_run();
        SeekResult result = store_->seek(order_, value, visibility());
        bof_ = false;
        // The seek gives the first record at or after the value. Seeking "AB" when the next key is
        // "AC", a soft seek lands on it with FOUND clear, and an exact one goes to end of file.
        if (result.record && (soft || result.prefix_match)) {
          take(std::move(*result.record));
          eof_ = false;
          found_ = result.prefix_match;
        } else {
          become_eof();
        }
      },
      where);
  return found_;
}

bool WorkArea::DBSEEK(std::string_view value, bool soft, const Window& window, std::source_location where) {
  attempt(
      [&] {
        if (order_ == 0) throw store_errors::no_controlling_order(table_.name);
        drop_run();
        // Record number 0 comes before the real ones, so the split falls on the first record whose
        // key is equal to or after the one sought.
        const Position from{seek_key(table_, order_, value), 0};
        WindowRead read = store_->window(order_, from, visibility(), window.before, window.after);
        const std::size_t at = read.split;
        // A split equal to the number of records means that nothing lies at or after the key.
        const bool there = at < read.records.size();
        const bool prefix = there && read.records[at].key.starts_with(from.key);
        // Leaves before the current record, `eof_` or `bof_` is touched; only FOUND is cleared.
        if (!prefix && !soft) {
          found_ = false;
          return;
        }
        Run run = run_of(std::move(read), window);
        bof_ = false;
        if (there) {
          // Copied, because the run is still to be kept with this record in it.
          take(run.records[at]);
          eof_ = false;
        } else {
          become_eof();
        }
        found_ = prefix;
        // Outside a read-ahead the extra records are let go, so they cannot serve a later
        // movement.
        if (reading_ahead_) keep_run(std::move(run));
      },
      where);
  return found_;
}

bool WorkArea::DELETED() const { return !eof_ && current_.deleted; }

bool WorkArea::hidden() const { return DELETED() && settings_.hide_deleted; }

bool WorkArea::RLOCK(std::source_location where) {
  bool locked = false;
  attempt(
      [&] {
        // Reset inside the body, as a Retry starts it again.
        locked = false;
        locked_.reset();
        drop_run();
        if (eof_) {
          // Even with nothing to lock, the locks held before are released.
          store_->unlock_all();
          return;
        }
        LockedRead read = store_->relock(current_.recno, order_);
        if (!read.locked) return;
        if (!read.record) {
          // The record is gone, so the lock on its number is of no use.
          store_->unlock_all();
          become_eof();
          return;
        }
        take(std::move(*read.record));
        // Remembered apart from the store, so that hold_lock can tell a lock lost with the
        // connection from one never taken.
        locked_ = current_.recno;
        locked = true;
      },
      where);
  return locked;
}

void WorkArea::DBUNLOCK(std::source_location where) {
  attempt(
      [&] {
        drop_run();
        // Cleared before the store is asked, so even if the release fails, no later write takes
        // the lock again.
        locked_.reset();
        store_->unlock_all();
      },
      where);
}

// Called from within attempt, so that the refusal meets the same rule as one from the store: the
// handler, or Refused under an OwnRefusals.
void WorkArea::start_write() {
  drop_run();
  if (read_only_) throw store_errors::write_not_allowed(table_.name, msg("the table was opened read-only"));
}

void WorkArea::start_record_write() {
  start_write();
  // The one guard of "a write needs its lock" at end of file; each backend refuses such a
  // write as well.
  if (eof_) throw store_errors::lock_required(table_.name);
}

bool WorkArea::hold_lock() {
  start_record_write();
  if (store_->holds_lock(current_.recno)) return true;
  // An empty `locked_` is unequal to any record number, so a write that had no RLOCK on this
  // record ends here and never takes a lock by itself.
  if (locked_ != current_.recno) throw store_errors::lock_required(table_.name);
  // Lost with the connection: taken again. What the record holds now is for the write's own
  // revision check to find; the area keeps what it read.
  return store_->try_lock(current_.recno);
}

WorkArea::Replaced WorkArea::set_mark(bool deleted, const std::source_location& where) {
  Replaced outcome = Replaced::Failed;
  attempt(
      [&] {
        if (!hold_lock()) {
          outcome = Replaced::InUse;
          return;
        }
        if (const auto revision = store_->set_deleted(current_.recno, current_.revision, deleted)) {
          // The next write under the same lock is checked against this revision; keeping the old
          // one would make the area's own mark look like another writer's change.
          current_.revision = *revision;
          current_.deleted = deleted;
          outcome = Replaced::Written;
          return;
        }
        take(reread_changed());
        // Already so: this area's own mark, made before a lost connection, or another user's.
        outcome = current_.deleted == deleted ? Replaced::Written : Replaced::Changed;
      },
      where);
  return refused_ ? Replaced::Refused : outcome;
}

// The caller's `current_` is not changed here, because write_current must still compare it with
// the stored record.
StoredRecord WorkArea::reread_changed() {
  std::optional<StoredRecord> stored = store_->fetch(current_.recno, order_);
  if (!stored) {
    throw store_errors::record_missing(table_.name, current_.recno);
  }
  return std::move(*stored);
}

WorkArea::Replaced WorkArea::DBDELETE(std::source_location where) { return set_mark(true, where); }

WorkArea::Replaced WorkArea::DBRECALL(std::source_location where) { return set_mark(false, where); }

// The name must be in the definition: an unknown one gives a negative index, which the cast turns
// into a position out of range. Use only what read_with_next returned, since a default-made After
// has no table.
std::string WorkArea::After::field_text(std::string_view name) const {
  const auto field = static_cast<std::size_t>(table_->field_index(name));
  const FieldDef& def = table_->fields.at(field);
  if (!record_) {
    return def.type == FieldType::Character ? std::string(static_cast<std::size_t>(def.width), ' ')
                                            : Decimal(0, def.decimals).to_string();
  }
  const FieldValue& value = record_->values.at(field);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::get<Decimal>(value).to_string();
}

WorkArea::After WorkArea::read_with_next(std::source_location where) {
  After after;
  // Set before the read, so field_text gives blanks or zero even when the handler lets the read
  // fail.
  after.table_ = &table_;
  attempt(
      [&] {
        drop_run();
        found_ = false;
        after.record_.reset();
        if (eof_) return;
        RecordAndNext read = store_->fetch_with_next(current_.recno, order_, visibility());
        if (!read.record) {
          become_eof();
          return;
        }
        take(std::move(*read.record));
        after.record_ = std::move(read.next);
      },
      where);
  return after;
}

WorkArea::Replaced WorkArea::mark_deleted(After& after, std::source_location where) {
  Replaced outcome = Replaced::Failed;
  // Kept outside the body, so that it counts across Retries.
  int sent = 0;
  const bool done = attempt(
      [&] {
        start_record_write();
        // Number and revision 0 say that no record came after when the pair was read.
        const NextRecord next{after.record_ ? after.record_->recno : 0, after.record_ ? after.record_->revision : 0,
                              visibility()};
        // Sent before (its answer lost with the connection): it may have landed.
        const bool resent = sent++ > 0;
        Saved saved = store_->save(current_.recno, current_.revision, RecordChange{{}, true, next}, order_);
        if (!saved.record) {
          throw store_errors::record_missing(table_.name, current_.recno);
        }
        // Taken before the outcome is judged, so the caller sees both records as stored whether or
        // not the mark was written.
        take(std::move(*saved.record));
        after.record_ = std::move(saved.next);
        if (!saved.locked) {
          outcome = Replaced::InUse;
        } else {
          // `written` is false when the first try reached the database and only its answer was
          // lost. The mark found on a resend then counts as done; on a first send the same mark is
          // another user's, and the outcome is Changed.
          outcome = saved.written || (resent && current_.deleted) ? Replaced::Written : Replaced::Changed;
        }
      },
      where);
  locked_.reset();  // the step let every lock go, or its failure did
  // Must follow attempt, which clears the flag at its start.
  read_back_ = done;
  return done ? outcome : unwritten();
}

WorkArea::Appended WorkArea::append(const std::vector<FieldValue>& values, std::source_location where) {
  Appended outcome = Appended::Failed;
  attempt(
      [&] {
        // Not start_record_write: adding needs no current record, so it also works at end of file.
        start_write();
        std::vector<FieldValue> fitted;
        fitted.reserve(values.size());
        for (std::size_t field = 0; field < values.size(); ++field) {
          // Every value is fitted before the store is called, so one that does not fit stops the
          // append with nothing added.
          fitted.push_back(fit_to_field(table_, static_cast<int>(field), values[field]));
        }
        auto record = store_->append(fitted, order_);
        if (!record) {
          outcome = Appended::KeyHeld;
          return;
        }
        // land also clears BOF and FOUND and ends an end of file.
        land(std::move(record));
        outcome = Appended::Added;
      },
      where);
  return refused_ ? Appended::Refused : outcome;
}

// The loop goes on from wherever the block leaves the area, so a block that moves the record
// changes which ones are visited. With no condition the block runs on each record reached.
void WorkArea::DBEVAL(const std::function<void()>& block, const std::function<bool()>& condition,
                      std::source_location where) {
  for (DBGOTOP(where); !eof_; DBSKIP(1, where)) {
    if (!condition || condition()) block();
  }
}

void WorkArea::commit(std::source_location where) {
  const bool read_back = read_back_;  // a flush changes no record
  attempt([&] { store_->flush(); }, where);
  // attempt cleared the flag, so it is put back for the DBSKIP(0) after a save and commit.
  read_back_ = read_back;
}

// Gives the negative index back after reporting, so each caller must check it before using it as a
// position.
int WorkArea::field_or_report(std::string_view name, const std::source_location& where) const {
  const int field = table_.field_index(name);
  if (field < 0) report(store_errors::unknown_field(table_.name, name), where);
  return field;
}

// Reports nothing, so it can be used to ask whether a field is there. The field at index 0 gives
// 1.
int WorkArea::FIELDPOS(std::string_view name) const {
  const int field = table_.field_index(name);
  return field >= 0 && store_->has_field(field) ? field + 1 : 0;
}

FieldValue WorkArea::FIELDGET(std::string_view name, std::source_location where) const {
  const int field = field_or_report(name, where);
  // When the handler lets the unknown name pass, the value is an empty text, whatever type the
  // caller hoped for.
  if (field < 0) return std::string();
  if (!eof_) return current_.values.at(static_cast<std::size_t>(field));
  const FieldDef& def = table_.fields.at(static_cast<std::size_t>(field));
  if (def.type == FieldType::Character) return std::string(static_cast<std::size_t>(def.width), ' ');
  return Decimal(0, def.decimals);
}

std::string WorkArea::field_text(std::string_view name, std::source_location where) const {
  const FieldValue value = FIELDGET(name, where);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return std::get<Decimal>(value).to_string();
}

Decimal WorkArea::field_number(std::string_view name, std::source_location where) const {
  const FieldValue value = FIELDGET(name, where);
  if (const auto* number = std::get_if<Decimal>(&value)) return *number;
  // An unknown name was already reported by FIELDGET and came back as text; the check keeps it
  // from being reported a second time as a type error.
  if (table_.field_index(name) >= 0) report(store_errors::data_type_error(table_.name, name), where);
  return Decimal();
}

WorkArea::Replaced WorkArea::REPLACE(const std::vector<Assignment>& assignments, std::source_location where) {
  // Checked outside attempt, because a wrong name would be just as wrong on a Retry.
  const auto writes = field_writes(assignments, where);
  if (!writes) return Replaced::Failed;
  Replaced outcome = Replaced::Failed;
  const bool done = attempt(
      [&] {
        if (!hold_lock()) {
          outcome = Replaced::InUse;
          return;
        }
        // Fitting happens inside the body, so a value too wide goes to the handler, and before the
        // store is called, so nothing is half written.
        outcome = write_current(fitted(*writes));
      },
      where);
  if (!done) return unwritten();
  // A key field written moves the record in its order: movement goes on from the new key.
  if (outcome == Replaced::Written && order_ > 0) {
    const auto& key_fields = table_.orders.at(static_cast<std::size_t>(order_ - 1)).fields;
    // Being among the fields written is enough, even with an equal value: the cost is one more key
    // read when the next movement needs it.
    const bool moved = std::any_of(key_fields.begin(), key_fields.end(), [&](const std::string& name) {
      const int field = table_.field_index(name);
      return std::any_of(writes->begin(), writes->end(), [&](const auto& w) { return w.field == field; });
    });
    if (moved) refresh_key();
  }
  return outcome;
}

WorkArea::Replaced WorkArea::save(const std::vector<Assignment>& assignments, std::source_location where) {
  const auto writes = field_writes(assignments, where);
  if (!writes) return Replaced::Failed;
  Replaced outcome = Replaced::Failed;
  const bool done = attempt(
      [&] {
        // hold_lock is not used, since the store's save takes the lock itself.
        start_record_write();
        outcome = save_current(fitted(*writes));
      },
      where);
  locked_.reset();  // the save let every lock go, or its failure did
  // The record as the save read it back, with its key in the order, is what the browse redraws.
  read_back_ = done;
  return done ? outcome : unwritten();
}

std::optional<std::vector<FieldWrite>> WorkArea::field_writes(const std::vector<Assignment>& assignments,
                                                              const std::source_location& where) const {
  std::vector<FieldWrite> writes;
  for (const auto& assignment : assignments) {
    const int field = field_or_report(assignment.name, where);
    if (field < 0) return std::nullopt;
    // The first fault ends the check: of two assignments to one field, the second is reported and
    // neither is written.
    const bool twice = std::any_of(writes.begin(), writes.end(), [&](const auto& w) { return w.field == field; });
    if (!store_->has_field(field) || twice) {
      report(store_errors::unknown_field(table_.name, assignment.name), where);
      return std::nullopt;
    }
    writes.push_back({field, assignment.value});
  }
  return writes;
}

// Works on its own copy, so a Retry fits the caller's values afresh. judge relies on fitted
// values, since it compares them with what is stored.
std::vector<FieldWrite> WorkArea::fitted(std::vector<FieldWrite> writes) const {
  for (auto& write : writes) write.value = fit_to_field(table_, write.field, write.value);
  return writes;
}

// Written since it was read: done when the record holds these values already (this write,
// landed before a lost connection); else a conflict only when a field of these (or the mark)
// is no longer what was read.
WorkArea::Verdict WorkArea::judge(const StoredRecord& stored, const std::vector<FieldWrite>& writes) const {
  const auto every_field = [&](const auto& same) { return std::all_of(writes.begin(), writes.end(), same); };
  const auto stored_value = [&](const FieldWrite& write) -> const FieldValue& {
    return stored.values.at(static_cast<std::size_t>(write.field));
  };
  // The mark is compared first: a record marked or recalled since it was read is a conflict even
  // if the fields match.
  if (stored.deleted != current_.deleted) return Verdict::Conflict;
  if (every_field([&](const FieldWrite& write) { return stored_value(write) == write.value; })) return Verdict::Done;
  // Say the area read 5 and writes 7. Stored 7 is Done, stored 5 is Again (another field changed),
  // and stored 6 is Conflict.
  const bool as_read = every_field([&](const FieldWrite& write) {
    return stored_value(write) == current_.values.at(static_cast<std::size_t>(write.field));
  });
  return as_read ? Verdict::Again : Verdict::Conflict;
}

// Each new pass uses the revision just read, so the loop repeats only while other writers keep
// changing fields outside this write.
WorkArea::Replaced WorkArea::write_current(const std::vector<FieldWrite>& writes) {
  for (;;) {
    if (const auto revision = store_->write_fields(current_.recno, current_.revision, writes)) {
      current_.revision = *revision;
      // Only the values are brought up to date here; REPLACE sees to the key when one of its
      // fields was written.
      for (const auto& write : writes) current_.values.at(static_cast<std::size_t>(write.field)) = write.value;
      return Replaced::Written;
    }
    StoredRecord stored = reread_changed();
    // Must come before take, which overwrites the values the area read and with them the basis of
    // the comparison.
    const Verdict verdict = judge(stored, writes);
    take(std::move(stored));
    if (verdict != Verdict::Again) return verdict == Verdict::Done ? Replaced::Written : Replaced::Changed;
  }
}

WorkArea::Replaced WorkArea::save_current(const std::vector<FieldWrite>& writes) {
  for (;;) {
    Saved saved = store_->save(current_.recno, current_.revision, RecordChange{writes, false, std::nullopt}, order_);
    if (!saved.record) {
      throw store_errors::record_missing(table_.name, current_.recno);
    }
    // The two plain outcomes; in both the record as stored becomes current. What is left below is
    // a record that was locked but had changed since it was read.
    if (saved.written || !saved.locked) {
      take(std::move(*saved.record));
      return saved.written ? Replaced::Written : Replaced::InUse;
    }
    // Judged before take for the same reason as in write_current.
    const Verdict verdict = judge(*saved.record, writes);
    take(std::move(*saved.record));
    if (verdict != Verdict::Again) return verdict == Verdict::Done ? Replaced::Written : Replaced::Changed;
  }
}

void WorkArea::forget_read_back() { read_back_ = false; }

void WorkArea::FIELDPUT(std::string_view name, const FieldValue& value, std::source_location where) {
  // Refused and Failed are not reported below, because attempt already dealt with the error or
  // left it to the caller.
  const Replaced outcome = REPLACE({{name, value}}, where);
  if (outcome == Replaced::Changed || outcome == Replaced::InUse)
    report(store_errors::lock_required(table_.name), where);
}

}  // namespace catalogo
