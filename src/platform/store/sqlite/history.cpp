/*
 * Writes the SQL that keeps a change history for one table, and runs the parts that name the
 * writer. Triggers on the table add rows to its history, taking user and origin from a one-row
 * writer table. WriterMark fills that row before a write and empties it afterwards, in the same
 * transaction; a change made with no mark is recorded as "externo" with an empty user. Each
 * sending stores the last history id of its moment, so a read can be limited to what changed
 * since.
 */
#include "platform/store/sqlite/history.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/store/backend.h"

namespace catalogo::sqlite {
namespace {

// The database's clock, in UTC to the millisecond: texts that sort as times do.
constexpr const char* kNow = "strftime('%Y-%m-%d %H:%M:%f', 'now')";

// An order the table does not have gives an empty list, which the callers turn into a constant SQL
// expression.
std::vector<std::string> order_columns(const TableDef& table, std::size_t order) {
  std::vector<std::string> columns;
  if (order < table.orders.size()) {
    for (const auto& name : table.orders[order].fields) columns.push_back(sql_name(name));
  }
  return columns;
}

}  // namespace

HistorySql::HistorySql(const TableDef& table)
    : table_(table),
      table_name_(sql_name(table.name)),
      history_(table_name_ + "_history"),
      sendings_(table_name_ + "_sat_sendings"),
      writer_(table_name_ + "_history_writer") {}

// The account number: the fields of the first order joined by "-" (the segments).
std::string HistorySql::account_expression(const char* row) const {
  // For a first order of fields a and b and the row NEW this gives NEW.a || '-' || NEW.b, so the
  // values 110 and 02 are kept as 110-02. `row` is NEW or OLD in a trigger and a table alias in
  // record_load_sql.
  std::string expression;
  for (const auto& column : order_columns(table_, 0)) {
    if (!expression.empty()) expression += " || '-' || ";
    expression += std::string(row) + "." + column;
  }
  return expression.empty() ? "''" : expression;
}

// The description of an added or removed account: the field of the second order.
std::string HistorySql::description_expression(const char* row) const {
  // A second order of several fields, or none, has no single description column, so the literal
  // NULL is written.
  const auto columns = order_columns(table_, 1);
  return columns.size() == 1 ? std::string(row) + "." + columns[0] : "NULL";
}

// Stops in the middle of the SELECT, after the first three of eight columns: the caller must add
// account, recno, field, old value and new value, in that order.
std::string HistorySql::insert_prefix() const {
  return "INSERT INTO " + history_ + " (fecha, usuario, origen, cuenta, recno, campo, anterior, nuevo) SELECT " + kNow +
         ", coalesce((SELECT usuario FROM " + writer_ + "), ''), coalesce((SELECT origen FROM " + writer_ +
         "), 'externo'), ";
}

std::string HistorySql::create_sql() const {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + history_ +
                    " (\n  id INTEGER PRIMARY KEY,\n  fecha TEXT NOT NULL,\n  usuario TEXT NOT NULL,\n"
                    "  origen TEXT NOT NULL,\n  cuenta TEXT NOT NULL,\n  recno INTEGER NOT NULL,\n"
                    "  campo TEXT NOT NULL,\n  anterior TEXT,\n  nuevo TEXT\n);\n";
  sql += "CREATE TABLE IF NOT EXISTS " + sendings_ +
         " (id INTEGER PRIMARY KEY, anio INTEGER NOT NULL, mes INTEGER NOT NULL, fecha TEXT NOT NULL,"
         " ultimo_cambio INTEGER NOT NULL);\n";
  // The CHECK allows one row at most, so the subqueries of insert_prefix cannot meet two writers.
  sql += "CREATE TABLE IF NOT EXISTS " + writer_ +
         " (id INTEGER PRIMARY KEY CHECK (id = 1), origen TEXT NOT NULL, usuario TEXT NOT NULL);\n";

  std::string columns = "deleted";
  // Turns one updated record into a row per column. The names campo, anterior and nuevo are given
  // only here, since a UNION takes its column names from its first SELECT.
  std::string changes = "SELECT 'deleted' AS campo, OLD.deleted AS anterior, NEW.deleted AS nuevo";
  for (const auto& field : table_.fields) {
    const std::string column = sql_name(field.name);
    columns += ", " + column;
    changes += " UNION ALL SELECT '" + column + "', OLD." + column + ", NEW." + column;
  }
  // Made again every time, so that it names every field the table has now.
  sql += "DROP TRIGGER IF EXISTS " + history_ + "_update;\n";
  // IS NOT also compares NULLs, so a change from NULL to a value is kept, where <> would lose it.
  // An update that sets every field but alters only one adds one history row.
  sql += "CREATE TRIGGER " + history_ + "_update AFTER UPDATE OF " + columns + " ON " + table_name_ + " BEGIN " +
         insert_prefix() + account_expression("NEW") + ", NEW.recno, campo, anterior, nuevo FROM (" + changes +
         ") WHERE anterior IS NOT nuevo; END;\n";
  sql += "CREATE TRIGGER IF NOT EXISTS " + history_ + "_delete AFTER DELETE ON " + table_name_ + " BEGIN " +
         insert_prefix() + account_expression("OLD") + ", OLD.recno, '" + std::string(kRemoved) + "', " +
         description_expression("OLD") + ", NULL; END;\n";
  return sql + remake_after_load_sql();
}

// Shared by create_sql and the load, so the trigger is the same whichever of them makes it.
std::string HistorySql::remake_after_load_sql() const {
  return "CREATE TRIGGER IF NOT EXISTS " + history_ + "_insert AFTER INSERT ON " + table_name_ + " BEGIN " +
         insert_prefix() + account_expression("NEW") + ", NEW.recno, '" + std::string(kAdded) + "', NULL, " +
         description_expression("NEW") + "; END;\n";
}

std::string HistorySql::drop_for_load_sql() const { return "DROP TRIGGER IF EXISTS " + history_ + "_insert;\n"; }

// Stands in for the insert trigger after a load, with ?1 the highest recno from before it. It must
// run while the writer's mark is still there. SQLite keeps 'now' fixed within a step, so the rows
// share one time.
std::string HistorySql::record_load_sql() const {
  return insert_prefix() + account_expression("loaded") + ", loaded.recno, '" + std::string(kAdded) + "', NULL, " +
         description_expression("loaded") + " FROM " + table_name_ +
         " AS loaded WHERE loaded.recno > ?1 ORDER BY loaded.recno";
}

std::string HistorySql::exists_sql() const {
  return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1";
}

// REPLACE overwrites a row already there instead of failing on id 1.
std::string HistorySql::mark_sql() const {
  return "INSERT OR REPLACE INTO " + writer_ + " (id, origen, usuario) VALUES (1, ?1, ?2)";
}

std::string HistorySql::unmark_sql() const { return "DELETE FROM " + writer_; }

// An empty text or a 0 switches its condition off. Times are compared as text, so a `since`
// holding only a date sorts before every time of that day and takes in the whole day.
std::string HistorySql::read_sql() const {
  return "SELECT fecha, usuario, origen, cuenta, recno, campo, coalesce(anterior, ''), coalesce(nuevo, '') FROM " +
         history_ +
         " WHERE (?1 = '' OR cuenta = ?1) AND (?2 = '' OR fecha >= ?2) AND (?3 = '' OR usuario = ?3)"
         " AND (?4 = 0 OR id > (SELECT ultimo_cambio FROM " +
         sendings_ + " ORDER BY id DESC LIMIT 1)) ORDER BY id DESC";
}

// With 57 as the highest history id, the next reading since this sending starts at 58; an empty
// history stores 0.
std::string HistorySql::record_sending_sql() const {
  return "INSERT INTO " + sendings_ + " (anio, mes, fecha, ultimo_cambio) VALUES (?1, ?2, " + kNow +
         ", (SELECT coalesce(max(id), 0) FROM " + history_ + "))";
}

bool has_history(Database& database, const HistorySql& sql) {
  Statement exists(database, sql.exists_sql());
  auto use = exists.use();
  use.bind(1, sql.history_table());
  return use.step() && use.integer(0) > 0;
}

WriterMark::WriterMark(Database& database, const TableDef& table, std::string origin)
    : origin_(origin.empty() ? "externo" : std::move(origin)), user_(os_user_name()) {
  const HistorySql sql(table);
  // Without the history there is no writer table and preparing the statements would fail, so they
  // stay null and mark and unmark do nothing.
  if (!has_history(database, sql)) return;
  mark_ = std::make_unique<Statement>(database, sql.mark_sql());
  unmark_ = std::make_unique<Statement>(database, sql.unmark_sql());
}

void WriterMark::mark() {
  if (!mark_) return;
  auto use = mark_->use();
  use.bind(1, origin_).bind(2, user_);
  use.step();
}

void WriterMark::unmark() {
  // The temporary Use ends with this statement and resets it, so it is no longer active when the
  // caller commits.
  if (unmark_) unmark_->use().step();
}

// Uses the effective user. With no entry, or one too long for the buffer, the number itself is the
// name, such as "1001". The name points into `buffer` and is copied into the result before that
// goes.
std::string os_user_name() {
  const uid_t uid = ::geteuid();
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}

}  // namespace catalogo::sqlite
