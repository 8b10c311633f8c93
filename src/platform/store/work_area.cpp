#include "platform/store/work_area.h"

#include "platform/store/field_codec.h"
#include "platform/store/store_errors.h"

namespace catalogo {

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

bool WorkArea::attempt(const std::function<void()>& body, const std::source_location& where) {
  bool reopen = false;
  for (;;) {
    try {
      if (reopen) {
        reopen_table();
        reopen = false;
      }
      body();
      return true;
    } catch (const RuntimeError& error) {
      if (errors_.handle(error.met_at(where)) == ErrorAction::Default) return false;
      if (error.info().kind == ErrorKind::ConnectionLost) reopen = true;
    }
  }
}

void WorkArea::reopen_table() {
  try {
    connection_.reconnect();
  } catch (const RuntimeError& error) {
    // However the store words a failed reconnect, the box is the one the loss first showed.
    throw store_errors::connection_lost(table_.name, error.info().detail);
  }
  store_ = connection_.open_table(table_);
}

void WorkArea::report(const RuntimeError& error, const std::source_location& where) const {
  errors_.handle(error.met_at(where));
}

Visibility WorkArea::visibility() const { return settings_.hide_deleted ? Visibility::VisibleOnly : Visibility::All; }

void WorkArea::become_eof() {
  eof_recno_ = store_->record_count() + 1;
  current_ = StoredRecord{};
  eof_ = true;
  found_ = false;
}

void WorkArea::land(std::optional<StoredRecord> record) {
  found_ = false;
  bof_ = false;
  if (!record) {
    become_eof();
    bof_ = true;
    return;
  }
  current_ = std::move(*record);
  eof_ = false;
}

std::string WorkArea::ORDSETFOCUS(std::string_view tag, std::source_location where) {
  std::string previous = order_ == 0 ? "" : table_.orders.at(static_cast<std::size_t>(order_ - 1)).tag;
  order_ = table_.order_number(tag);
  refresh_key(where);
  return previous;
}

std::string WorkArea::ORDSETFOCUS(int order, std::source_location where) {
  std::string previous = order_ == 0 ? "" : table_.orders.at(static_cast<std::size_t>(order_ - 1)).tag;
  order_ = order >= 1 && order <= static_cast<int>(table_.orders.size()) ? order : 0;
  refresh_key(where);
  return previous;
}

// The current record keeps its place, now in the new order: movement goes on from its key.
void WorkArea::refresh_key(const std::source_location& where) {
  if (eof_) return;
  attempt(
      [&] {
        if (auto record = store_->fetch(current_.recno, order_)) current_.key = record->key;
      },
      where);
}

std::int64_t WorkArea::RECCOUNT(std::source_location where) {
  std::int64_t count = 0;
  attempt([&] { count = store_->record_count(); }, where);
  return count;
}

void WorkArea::DBGOTOP(std::source_location where) {
  attempt([&] { land(store_->first(order_, visibility())); }, where);
}

void WorkArea::DBGOBOTTOM(std::source_location where) {
  attempt([&] { land(store_->last(order_, visibility())); }, where);
}

void WorkArea::DBSKIP(std::int64_t n, std::source_location where) {
  attempt(
      [&] {
        found_ = false;
        if (n == 0) {
          if (!eof_) {
            auto record = store_->fetch(current_.recno, order_);
            if (record) {
              current_ = std::move(*record);
            } else {
              become_eof();
            }
          }
          return;
        }
        bof_ = false;
        if (n > 0) {
          for (std::int64_t i = 0; i < n && !eof_; ++i) {
            auto record = store_->next(order_, position(), visibility());
            if (!record) {
              become_eof();
              return;
            }
            current_ = std::move(*record);
          }
          return;
        }
        std::int64_t steps = -n;
        if (eof_) {
          // Back from end of file: the last record is one step.
          land(store_->last(order_, visibility()));
          if (eof_) return;
          --steps;
        }
        for (std::int64_t i = 0; i < steps; ++i) {
          auto record = store_->previous(order_, position(), visibility());
          if (!record) {
            land(store_->first(order_, visibility()));
            bof_ = true;
            return;
          }
          current_ = std::move(*record);
        }
      },
      where);
}

void WorkArea::DBGOTO(std::int64_t recno, std::source_location where) {
  attempt(
      [&] {
        bof_ = false;
        found_ = false;
        auto record = recno > 0 ? store_->fetch(recno, order_) : std::nullopt;
        if (!record) {
          become_eof();
          return;
        }
        current_ = std::move(*record);
        eof_ = false;
      },
      where);
}

std::int64_t WorkArea::RECNO() const { return eof_ ? eof_recno_ : current_.recno; }

bool WorkArea::DBSEEK(std::string_view value, std::source_location where) {
  return DBSEEK(value, settings_.soft_seek, where);
}

bool WorkArea::DBSEEK(std::string_view value, bool soft, std::source_location where) {
  attempt(
      [&] {
        if (order_ == 0) throw store_errors::no_controlling_order(table_.name);
        SeekResult result = store_->seek(order_, value, visibility());
        bof_ = false;
        if (result.record && (soft || result.prefix_match)) {
          current_ = std::move(*result.record);
          eof_ = false;
          found_ = result.prefix_match;
        } else {
          become_eof();
        }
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
        locked = false;
        store_->unlock_all();
        if (eof_ || !store_->try_lock(current_.recno)) return;
        auto record = store_->fetch(current_.recno, order_);
        if (!record) {
          store_->unlock_all();
          become_eof();
          return;
        }
        current_ = std::move(*record);
        locked = true;
      },
      where);
  return locked;
}

void WorkArea::DBUNLOCK(std::source_location where) {
  attempt([&] { store_->unlock_all(); }, where);
}

void WorkArea::check_writable() const {
  if (read_only_) throw store_errors::write_not_allowed(table_.name, "the table was opened read-only");
  if (eof_) throw store_errors::lock_required(table_.name);
}

void WorkArea::set_mark(bool deleted, const std::source_location& where) {
  attempt(
      [&] {
        check_writable();
        current_.revision = store_->set_deleted(current_.recno, current_.revision, deleted);
        current_.deleted = deleted;
      },
      where);
}

void WorkArea::DBDELETE(std::source_location where) { set_mark(true, where); }

void WorkArea::DBRECALL(std::source_location where) { set_mark(false, where); }

void WorkArea::DBEVAL(const std::function<void()>& block, const std::function<bool()>& condition,
                      std::source_location where) {
  for (DBGOTOP(where); !eof_; DBSKIP(1, where)) {
    if (!condition || condition()) block();
  }
}

void WorkArea::commit(std::source_location where) {
  attempt([&] { store_->flush(); }, where);
}

int WorkArea::field_or_report(std::string_view name, const std::source_location& where) const {
  const int field = table_.field_index(name);
  if (field < 0) report(store_errors::unknown_field(table_.name, name), where);
  return field;
}

int WorkArea::FIELDPOS(std::string_view name) const {
  const int field = table_.field_index(name);
  return field >= 0 && store_->has_field(field) ? field + 1 : 0;
}

FieldValue WorkArea::FIELDGET(std::string_view name, std::source_location where) const {
  const int field = field_or_report(name, where);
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
  if (table_.field_index(name) >= 0) report(store_errors::data_type_error(table_.name, name), where);
  return Decimal();
}

void WorkArea::FIELDPUT(std::string_view name, const FieldValue& value, std::source_location where) {
  const int field = field_or_report(name, where);
  if (field < 0) return;
  if (!store_->has_field(field)) {
    report(store_errors::unknown_field(table_.name, name), where);
    return;
  }
  const bool written = attempt(
      [&] {
        check_writable();
        FieldValue fitted = fit_to_field(table_, field, value);
        current_.revision = store_->write_field(current_.recno, current_.revision, field, fitted);
        current_.values.at(static_cast<std::size_t>(field)) = std::move(fitted);
      },
      where);
  // A key field written moves the record in its order: movement goes on from the new key.
  if (written && order_ > 0) {
    for (const auto& key_field : table_.orders.at(static_cast<std::size_t>(order_ - 1)).fields) {
      if (table_.field_index(key_field) == field) refresh_key(where);
    }
  }
}

}  // namespace catalogo
