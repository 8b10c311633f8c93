/*
 * Builds, from a table's definition, the SQL text for its table, key columns, indexes, triggers,
 * reads and writes; it runs none of it. Order 0 is the record number and orders from 1 are the
 * table's own, each with a stored key column that triggers keep in step with the fields. The
 * constructor prepares the text of the moves for each order, once for live and once for marked
 * rows, and these name their index, so the indexes must exist before they are used. A bulk load
 * runs drop_for_load_sql, its inserts, then remake_after_load_sql and add_to_count_sql.
 */
#include "platform/store/sqlite/schema.h"

#include "platform/common/cp437.h"
#include "platform/store/key_fold.h"

namespace catalogo::sqlite {
namespace {

// Letters folded per statement of the keys triggers: a longer chain of nested replace()
// calls overflows SQLite's parser stack.
constexpr std::size_t kFoldsPerStatement = 5;

// Both the partial indexes and the queries that name them take their condition from here. SQLite
// refuses an INDEXED BY query whose WHERE does not imply the index's condition, so the two must
// change together.
const char* predicate(Part part) { return part == Part::Live ? "deleted = 0" : "deleted <> 0"; }

std::string utf8_of(char32_t c) {
  std::string out;
  cp437::append_utf8(out, c);
  return out;
}

// A text column padded with blanks or cut to `width` characters.
std::string padded(const std::string& column, int width) {
  // With width 5, 'AB' gets five blanks and is cut to 'AB' and three blanks; substr counts
  // characters, not bytes, so accented letters keep the width right.
  return "substr(" + column + " || '" + std::string(static_cast<std::size_t>(width), ' ') + "', 1, " +
         std::to_string(width) + ")";
}

}  // namespace

Schema::Schema(const TableDef& table, std::vector<bool> present)
    : table_(table), table_name_(sql_name(table.name)), present_(std::move(present)) {
  // Must come before the loop, because select_columns asks has_field for each column. An empty
  // list means that the table has all its fields.
  if (present_.empty()) present_.assign(table_.fields.size(), true);
  for (int order = 0; order <= order_count(); ++order) {
    live_.push_back(make_moves(order, Part::Live));
    marked_.push_back(make_moves(order, Part::Marked));
    // The record number is ?2 here, as in the moves, where ?1 is the key.
    fetch_.push_back("SELECT " + select_columns(order) + " FROM " + table_name_ + " WHERE recno = ?2");
  }
}

std::string Schema::key_column(int order) const {
  // Orders count from 1, so order 1 is orders[0]; order 0 has no key column and makes at() throw.
  return "key_" + sql_name(table_.orders.at(static_cast<std::size_t>(order - 1)).tag);
}

std::string Schema::index_name(int order, Part part) const {
  const std::string which = order == 0 ? "recno" : sql_name(table_.orders.at(static_cast<std::size_t>(order - 1)).tag);
  return table_name_ + (part == Part::Live ? "_live_" : "_marked_") + which;
}

std::string Schema::select_columns(int order) const {
  std::string columns = "recno, deleted, revision";
  for (int field = 0; field < static_cast<int>(table_.fields.size()); ++field) {
    // A field the table lacks reads as an empty text: blanks, or zero for a number.
    columns += ", " + (has_field(field) ? column_name(field) : "'' AS " + column_name(field));
  }
  // Order 0 puts an empty text where the key would be, so rows have the same layout in each order:
  // three fixed columns, the fields, then the key. Four fields make eight columns.
  columns += order == 0 ? ", ''" : ", " + key_column(order);
  return columns;
}

MoveSql Schema::make_moves(int order, Part part) const {
  // INDEXED BY makes SQLite fail when the index is missing instead of silently sorting the whole
  // table. In the moves below ?1 is the key, ?2 the record number, and ?3 and ?4 are row limits.
  const std::string select = "SELECT " + select_columns(order) + " FROM " + table_name_ + " INDEXED BY " +
                             index_name(order, part) + " WHERE " + predicate(part);
  MoveSql sql;
  // Order 0 leaves seek empty, since there is no key to look for; read_statements passes over it.
  if (order == 0) {
    sql.first = select + " ORDER BY recno LIMIT 1";
    sql.last = select + " ORDER BY recno DESC LIMIT 1";
    sql.next = select + " AND recno > ?2 ORDER BY recno LIMIT 1";
    sql.previous = select + " AND recno < ?2 ORDER BY recno DESC LIMIT 1";
    sql.head = select + " ORDER BY recno LIMIT ?3";
    sql.tail = select + " ORDER BY recno DESC LIMIT ?3";
    sql.forward = select + " AND recno >= ?2 ORDER BY recno LIMIT ?3";
    sql.backward = select + " AND recno <= ?2 ORDER BY recno DESC LIMIT ?3";
    // The rows before ?2 come nearest first, then those from ?2 on. With records 1 to 9, ?2 = 5,
    // ?3 = 2 and ?4 = 3 the result is 4, 3, 5, 6, 7. The inner SELECT * FROM (...) is needed
    // because SQLite allows no ORDER BY or LIMIT on a single part of a UNION.
    sql.window = "SELECT * FROM (" + select +
                 " AND recno < ?2 ORDER BY recno DESC LIMIT ?3) UNION ALL SELECT * FROM (" + select +
                 " AND recno >= ?2 ORDER BY recno LIMIT ?4)";
    return sql;
  }
  const std::string key = key_column(order);
  // Ties first, then the keys beyond: a row value (key, recno) > (?, ?) would be searched on
  // the key alone and walk every tie.
  auto either = [](const std::string& ties, const std::string& beyond, const char* limit = "1") {
    // The outer LIMIT lets the ties win. For next, with rows (A,3), (A,7) and (B,2), standing on
    // (A,3) finds (A,7) and (B,2) and keeps (A,7); standing on (A,7) finds no tie and gives (B,2).
    return "SELECT * FROM (" + ties + ") UNION ALL SELECT * FROM (" + beyond + ") LIMIT " + limit;
  };
  sql.first = select + " ORDER BY " + key + ", recno LIMIT 1";
  sql.last = select + " ORDER BY " + key + " DESC, recno DESC LIMIT 1";
  sql.next = either(select + " AND " + key + " = ?1 AND recno > ?2 ORDER BY recno LIMIT 1",
                    select + " AND " + key + " > ?1 ORDER BY " + key + ", recno LIMIT 1");
  sql.previous = either(select + " AND " + key + " = ?1 AND recno < ?2 ORDER BY recno DESC LIMIT 1",
                        select + " AND " + key + " < ?1 ORDER BY " + key + " DESC, recno DESC LIMIT 1");
  // Finds the exact key when there is one, at its lowest record number, and otherwise the nearest
  // key after it; no row means that ?1 lies past the last key.
  sql.seek = select + " AND " + key + " >= ?1 ORDER BY " + key + ", recno LIMIT 1";
  sql.head = select + " ORDER BY " + key + ", recno LIMIT ?3";
  sql.tail = select + " ORDER BY " + key + " DESC, recno DESC LIMIT ?3";
  sql.forward = either(select + " AND " + key + " = ?1 AND recno >= ?2 ORDER BY recno LIMIT ?3",
                       select + " AND " + key + " > ?1 ORDER BY " + key + ", recno LIMIT ?3", "?3");
  sql.backward = either(select + " AND " + key + " = ?1 AND recno <= ?2 ORDER BY recno DESC LIMIT ?3",
                        select + " AND " + key + " < ?1 ORDER BY " + key + " DESC, recno DESC LIMIT ?3", "?3");
  // Each half has its own limit, so too few rows before the position are not made up with more
  // rows after it.
  const std::string before =
      either(select + " AND " + key + " = ?1 AND recno < ?2 ORDER BY recno DESC LIMIT ?3",
             select + " AND " + key + " < ?1 ORDER BY " + key + " DESC, recno DESC LIMIT ?3", "?3");
  const std::string after = either(select + " AND " + key + " = ?1 AND recno >= ?2 ORDER BY recno LIMIT ?4",
                                   select + " AND " + key + " > ?1 ORDER BY " + key + ", recno LIMIT ?4", "?4");
  sql.window = "SELECT * FROM (" + before + ") UNION ALL SELECT * FROM (" + after + ")";
  return sql;
}

std::string Schema::scan_sql(int order, bool all) const {
  const std::string select = "SELECT " + select_columns(order) + " FROM " + table_name_;
  if (order == 0) return select + (all ? "" : " WHERE deleted = 0") + " ORDER BY recno";
  // An order's live and marked rows lie in two separate partial indexes, so no single one can list
  // both in key order. The caller gets an empty text and must not run it.
  if (all) return "";
  return select + " INDEXED BY " + index_name(order, Part::Live) + " WHERE " + predicate(Part::Live) + " ORDER BY " +
         key_column(order) + ", recno";
}

const MoveSql& Schema::move_sql(int order, Part part) const {
  return (part == Part::Live ? live_ : marked_).at(static_cast<std::size_t>(order));
}

// The statements that set every key column of the row NEW from its fields, in plain SQL:
// the fields padded and joined; for a folded order upper() (ASCII only) and then one
// replace() per accented letter.
std::string Schema::key_statements(const std::string& where) const {
  // The given `where` must end in a semicolon, as it closes each statement: the triggers pass a
  // condition on the new row, rekey_sql a bare ";" to reach all rows.
  std::string sql;
  for (int order = 1; order <= order_count(); ++order) {
    const OrderDef& def = table_.orders.at(static_cast<std::size_t>(order - 1));
    std::string joined;
    for (const auto& name : def.fields) {
      const FieldDef& field = table_.fields.at(static_cast<std::size_t>(table_.field_index(name)));
      if (!joined.empty()) joined += " || ";
      // Padding keeps the fields apart in the joined key. With two fields of width 3, 'AB' and 'C'
      // differ from 'A' and 'BC', which unpadded would both give 'ABC'.
      joined += padded(sql_name(field.name), field.width);
    }
    const std::string key = key_column(order);
    sql += " UPDATE " + table_name_ + " SET " + key + " = " + (def.folded ? "upper(" + joined + ")" : joined) + where;
    if (!def.folded) continue;
    const auto letters = folded_letters();
    // Each UPDATE continues from the key the previous one left, so they must run in this order.
    // Twelve letters would take three of them, for 5, 5 and 2 letters, after the one that joins
    // the fields.
    for (std::size_t start = 0; start < letters.size(); start += kFoldsPerStatement) {
      std::string chain = key;
      for (std::size_t i = start; i < letters.size() && i < start + kFoldsPerStatement; ++i) {
        chain = "replace(" + chain + ", '" + utf8_of(letters[i].letter) + "', '" + std::string(letters[i].key) + "')";
      }
      sql += " UPDATE " + table_name_ + " SET " + key + " = " + chain + where;
    }
  }
  return sql;
}

std::string Schema::column_sql(const FieldDef& field) {
  std::string sql = sql_name(field.name);
  if (field.type == FieldType::Character) {
    // SQLite does not enforce the declared length. The default matters beyond inserts: ALTER TABLE
    // ADD COLUMN refuses a NOT NULL column without one.
    return sql + " VARCHAR(" + std::to_string(field.width) + ") NOT NULL DEFAULT ''";
  }
  // Text, so that SQLite keeps the digits exactly (a NUMERIC column would make them REAL).
  return sql + " DECIMAL_TEXT(" + std::to_string(field.width + field.decimals) + "," + std::to_string(field.decimals) +
         ") NOT NULL DEFAULT '" + Decimal(0, field.decimals).to_string() + "'";
}

// The store's own writes set the revision themselves; any other write gets it bumped here.
// The keys triggers write only key columns, so they neither bump it nor fire each other.
std::string Schema::revision_trigger_sql() const {
  std::string written = "deleted";  // every column another program writes, keys and revision aside
  for (const auto& field : table_.fields) written += ", " + sql_name(field.name);
  // The statements of update_sql raise the revision, so WHEN is false for them and it is not
  // raised twice. The UPDATE inside writes revision alone, which is not in the OF list, so the
  // trigger does not fire itself.
  return "CREATE TRIGGER IF NOT EXISTS " + table_name_ + "_revision AFTER UPDATE OF " + written + " ON " + table_name_ +
         " WHEN NEW.revision = OLD.revision BEGIN UPDATE " + table_name_ +
         " SET revision = OLD.revision + 1 WHERE recno = NEW.recno; END;\n";
}

std::string Schema::create_sql() const {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table_name_ +
                    " (\n  recno INTEGER PRIMARY KEY,\n  deleted INTEGER NOT NULL DEFAULT 0 CHECK (deleted IN (0, 1))";
  for (const auto& field : table_.fields) sql += ",\n  " + column_sql(field);
  sql += ",\n  revision INTEGER NOT NULL DEFAULT 0";
  for (int order = 1; order <= order_count(); ++order) sql += ",\n  " + key_column(order) + " TEXT NOT NULL DEFAULT ''";
  sql += "\n);\n";
  sql += "CREATE TABLE IF NOT EXISTS " + table_name_ +
         "_reccount (id INTEGER PRIMARY KEY CHECK (id = 1), records INTEGER NOT NULL);\n";
  // OR IGNORE keeps a count already there; a table that had none starts from its real number of
  // rows. The CHECK on id holds the count table to one row.
  sql +=
      "INSERT OR IGNORE INTO " + table_name_ + "_reccount (id, records) SELECT 1, count(*) FROM " + table_name_ + ";\n";
  sql += "CREATE TRIGGER IF NOT EXISTS " + table_name_ + "_count_delete AFTER DELETE ON " + table_name_ +
         " BEGIN UPDATE " + table_name_ + "_reccount SET records = records - 1 WHERE id = 1; END;\n";
  sql += revision_trigger_sql();
  sql += keys_update_trigger_sql() + ";\n";
  sql += indexes_sql() + insert_triggers_sql();
  return sql;
}

std::string Schema::keys_update_trigger_sql() const {
  std::string key_fields;
  for (int order = 1; order <= order_count(); ++order) {
    for (const auto& name : table_.orders.at(static_cast<std::size_t>(order - 1)).fields) {
      key_fields += (key_fields.empty() ? "" : ", ") + sql_name(name);
    }
  }
  // A change to one key field recomputes the keys of all orders. The text has no final semicolon,
  // because keys_current compares it with the stored one; callers add it.
  return "CREATE TRIGGER IF NOT EXISTS " + keys_trigger_name() + " AFTER UPDATE OF " + key_fields + " ON " +
         table_name_ + " BEGIN" + key_statements(" WHERE recno = NEW.recno;") + " END";
}

std::string Schema::keys_trigger_name() const { return table_name_ + "_keys_update"; }

std::string Schema::stored_trigger_sql() {
  return "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1";
}

// SQLite keeps a trigger's text as it was made, less its IF NOT EXISTS.
bool Schema::keys_current(std::string_view stored) const {
  // The whole text is compared, so a change in an order's fields, a width or the folded letters
  // makes the stored trigger out of date, and the keys it wrote with it.
  std::string made = keys_update_trigger_sql();
  made.erase(made.find(" IF NOT EXISTS"), std::string_view(" IF NOT EXISTS").size());
  return stored == made;
}

std::string Schema::rekey_sql() const {
  // The old triggers are dropped first, since IF NOT EXISTS would otherwise keep them. The closing
  // statements then rewrite the keys of all rows, marked ones included; they touch key columns
  // alone, so no revision changes.
  return "DROP TRIGGER IF EXISTS " + keys_trigger_name() + ";\nDROP TRIGGER IF EXISTS " + table_name_ +
         "_keys_insert;\n" + keys_update_trigger_sql() + ";\n" + insert_triggers_sql() + key_statements(";");
}

std::string Schema::columns_sql() const { return "SELECT name FROM pragma_table_info(?1)"; }

std::string Schema::add_missing_columns_sql(const std::vector<std::string>& columns) const {
  if (columns.empty()) return "";
  const std::vector<bool> present = fields_present(table_, columns);
  std::string sql;
  for (std::size_t i = 0; i < table_.fields.size(); ++i) {
    if (!present[i]) sql += "ALTER TABLE " + table_name_ + " ADD COLUMN " + column_sql(table_.fields[i]) + ";\n";
  }
  if (sql.empty()) return sql;
  // The revision trigger lists its columns by name, so it is made again to watch the added ones
  // too; when no column was added it is left alone.
  return sql + "DROP TRIGGER IF EXISTS " + table_name_ + "_revision;\n" + revision_trigger_sql();
}

std::string Schema::index_sql(int order, Part part) const {
  // The record number comes second so that equal keys already lie in the order the moves ask for,
  // and no sort is needed.
  const std::string columns = order == 0 ? "recno" : key_column(order) + ", recno";
  return "CREATE INDEX IF NOT EXISTS " + index_name(order, part) + " ON " + table_name_ + " (" + columns + ") WHERE " +
         predicate(part) + ";\n";
}

std::string Schema::indexes_sql() const {
  std::string sql;
  for (int order = 0; order <= order_count(); ++order) {
    for (Part part : {Part::Live, Part::Marked}) sql += index_sql(order, part);
  }
  return sql;
}

std::string Schema::key_indexes_sql() const {
  std::string sql;
  // Makes exactly the live key indexes that drop_for_load_sql removes; the record number and
  // marked indexes stay during a load, so they are not repeated here.
  for (int order = 1; order <= order_count(); ++order) sql += index_sql(order, Part::Live);
  return sql;
}

std::string Schema::insert_triggers_sql() const {
  // Kept apart from the other triggers because a load drops these two and makes them again; the
  // delete and update triggers stay in place.
  return "CREATE TRIGGER IF NOT EXISTS " + table_name_ + "_count_insert AFTER INSERT ON " + table_name_ +
         " BEGIN UPDATE " + table_name_ + "_reccount SET records = records + 1 WHERE id = 1; END;\n" +
         "CREATE TRIGGER IF NOT EXISTS " + table_name_ + "_keys_insert AFTER INSERT ON " + table_name_ + " BEGIN" +
         key_statements(" WHERE recno = NEW.recno;") + " END;\n";
}

std::string Schema::unique_index_name(int order) const {
  return table_name_ + "_unique_" + sql_name(table_.orders.at(static_cast<std::size_t>(order - 1)).tag);
}

std::string Schema::unique_indexes_sql() const {
  std::string sql;
  for (int order = 1; order <= order_count(); ++order) {
    if (!table_.orders.at(static_cast<std::size_t>(order - 1)).unique) continue;
    // Only live rows must differ, so a marked record may share its key with a live one. SQLite
    // refuses to make the index when two live rows already have the same key, and create_sql does
    // not include it.
    sql += "CREATE UNIQUE INDEX IF NOT EXISTS " + unique_index_name(order) + " ON " + table_name_ + " (" +
           key_column(order) + ") WHERE " + predicate(Part::Live) + ";\n";
  }
  return sql;
}

std::string Schema::drop_for_load_sql(bool empty) const {
  std::string sql = "DROP TRIGGER IF EXISTS " + table_name_ + "_count_insert;\nDROP TRIGGER IF EXISTS " + table_name_ +
                    "_keys_insert;\n";
  // Indexes are dropped only for a load into an empty table, where building them once at the end
  // costs less than updating them at each insert. The unique ones come back through
  // unique_indexes_sql, not remake_after_load_sql.
  for (int order = 1; empty && order <= order_count(); ++order) {
    sql += "DROP INDEX IF EXISTS " + index_name(order, Part::Live) + ";\n";
    if (table_.orders.at(static_cast<std::size_t>(order - 1)).unique) {
      sql += "DROP INDEX IF EXISTS " + unique_index_name(order) + ";\n";
    }
  }
  return sql;
}

std::string Schema::remake_after_load_sql(bool empty) const {
  // Must get the same `empty` as drop_for_load_sql: with false after true the live key indexes
  // would stay missing, and the moves that name them would fail.
  return (empty ? key_indexes_sql() : "") + insert_triggers_sql();
}

std::string Schema::add_to_count_sql() const {
  // Adds the loaded rows in one step, as the trigger that counts inserts is dropped during a load.
  return "UPDATE " + table_name_ + "_reccount SET records = records + ?1 WHERE id = 1";
}

std::string Schema::count_sql() const { return "SELECT records FROM " + table_name_ + "_reccount WHERE id = 1"; }

// The stored count and the real one are read in a single statement, so no other writer can come
// between them.
std::string Schema::counts_sql() const { return "SELECT (" + count_sql() + "), count(*) FROM " + table_name_; }

std::string Schema::recount_sql() const {
  // Replaces a wrong count and also makes the row when it is missing.
  return "INSERT OR REPLACE INTO " + table_name_ + "_reccount (id, records) SELECT 1, count(*) FROM " + table_name_;
}

std::string Schema::table_exists_sql() const {
  return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1";
}

std::string Schema::update_sql(const std::vector<std::string>& columns) const {
  std::string sql = "UPDATE " + table_name_ + " SET ";
  int parameter = 3;
  // Values start at ?3, after the record number and the revision the caller read. The comma left
  // at the end is always followed by the revision assignment.
  for (const auto& column : columns) sql += column + " = ?" + std::to_string(parameter++) + ", ";
  // A record read at revision 4 is written as 5; a second writer still holding 4 then changes no
  // row. No row changed can also mean that the record is gone, which revision_sql can tell apart.
  return sql + "revision = ?2 + 1 WHERE recno = ?1 AND revision = ?2";
}

std::string Schema::update_fields_sql(const std::vector<int>& fields) const {
  std::vector<std::string> columns;
  columns.reserve(fields.size());
  // Values are bound in the order of `fields`. No key column is named here: the keys trigger
  // renews them when a key field is written.
  for (int field : fields) columns.push_back(column_name(field));
  return update_sql(columns);
}

std::string Schema::update_deleted_sql() const { return update_sql({"deleted"}); }

std::string Schema::revision_sql() const { return "SELECT revision FROM " + table_name_ + " WHERE recno = ?1"; }

std::string Schema::insert_sql() const {
  // The caller supplies the record number, the mark and the keys, because the keys trigger is
  // dropped during a load. With four fields and two orders the fields are ?3 to ?6 and the keys ?7
  // and ?8.
  std::string columns = "recno, deleted";
  std::string values = "?1, ?2";
  int parameter = 3;
  for (std::size_t i = 0; i < table_.fields.size(); ++i) {
    columns += ", " + column_name(static_cast<int>(i));
    values += ", ?" + std::to_string(parameter++);
  }
  for (int order = 1; order <= order_count(); ++order) {
    columns += ", " + key_column(order);
    values += ", ?" + std::to_string(parameter++);
  }
  return "INSERT INTO " + table_name_ + " (" + columns + ") VALUES (" + values + ")";
}

std::string Schema::append_sql() const {
  std::string columns = "deleted";
  std::string values = "0";
  int parameter = 1;
  for (int field = 0; field < static_cast<int>(table_.fields.size()); ++field) {
    // An absent field uses up no parameter number, so the caller must skip the same ones when
    // binding. With three fields and the second absent, the fields are ?1 and ?2 and the first key
    // is ?3.
    if (!has_field(field)) continue;
    columns += ", " + column_name(field);
    values += ", ?" + std::to_string(parameter++);
  }
  for (int order = 1; order <= order_count(); ++order) {
    columns += ", " + key_column(order);
    values += ", ?" + std::to_string(parameter++);
  }
  // With recno left out, SQLite picks the number itself, and RETURNING hands it back from the same
  // statement.
  return "INSERT INTO " + table_name_ + " (" + columns + ") VALUES (" + values + ") RETURNING recno";
}

std::vector<std::string> Schema::read_statements() const {
  std::vector<std::string> all;
  for (const auto* parts : {&live_, &marked_}) {
    for (const auto& sql : *parts) {
      for (const auto* text : {&sql.first, &sql.last, &sql.next, &sql.previous, &sql.seek, &sql.head, &sql.tail,
                               &sql.forward, &sql.backward, &sql.window}) {
        // Order 0 contributes nine texts per part and each other order ten. A table with one order
        // gives 38 moves, two fetches, the count and the revision: 42 in all.
        if (!text->empty()) all.push_back(*text);
      }
    }
  }
  all.insert(all.end(), fetch_.begin(), fetch_.end());
  all.push_back(count_sql());
  all.push_back(revision_sql());
  return all;
}

}  // namespace catalogo::sqlite
