// The SQL of the embedded store for one table definition: the table (recno, deletion mark,
// one column per field, a revision counter, a key column per order), the record counter,
// the triggers that keep the counter, the revision and the keys right whoever writes (the
// keys in plain SQL, so the sqlite3 shell keeps them right too), the partial indexes, and
// every statement the store runs. Navigation is keyset queries over partial
// indexes named with INDEXED BY and the deletion predicate written literally, so that no
// statement ever sorts the table, and none but the bulk scan's walks all of it.
#pragma once

#include <string>
#include <vector>

#include "platform/store/table_def.h"

namespace catalogo::sqlite {

// Which rows a movement statement walks: visible ones (deleted = 0) or marked ones.
enum class Part { Live, Marked };

// The statements that move in one order over one part. In record-number order (order 0)
// there is no key: ?1 is unused and `seek` is empty. Parameters: ?1 the key, ?2 the recno.
// The runs (head, tail from the first or last record; forward, backward from ?1 ?2, that
// record included) give up to ?3 records, nearest first.
struct MoveSql {
  std::string first;
  std::string last;
  std::string next;
  std::string previous;
  std::string seek;
  std::string head;
  std::string tail;
  std::string forward;
  std::string backward;
  std::string window;  // ?1 key, ?2 record number: ?3 records before, ?4 at or after
};

class Schema {
 public:
  // `present` (by field index, as fields_present() gives it) leaves out the optional fields
  // the table lacks: reads give them as blanks. Empty: the table has every field.
  explicit Schema(const TableDef& table, std::vector<bool> present = {});

  const std::string& table_name() const { return table_name_; }
  std::string column_name(int field) const { return table_.column_name(field); }
  bool has_field(int field) const { return present_.at(static_cast<std::size_t>(field)); }

  // The table, its counter, indexes and triggers, each made only when missing.
  std::string create_sql() const;
  // The text of the trigger that keeps the keys of changed rows (?1: keys_trigger_name()),
  // as SQLite keeps it. Another text than today's means keys of another fold (an older
  // letter table): rekey_sql() makes both keys triggers again and every row's keys with them.
  static std::string stored_trigger_sql();
  std::string keys_trigger_name() const;
  bool keys_current(std::string_view stored) const;
  std::string rekey_sql() const;
  // The names of the table's columns (?1: the table name); no rows when there is no table.
  std::string columns_sql() const;
  // Adds the optional fields that a table with these columns lacks (none when it has no
  // columns: create_sql makes it whole), with the revision trigger made again over them.
  std::string add_missing_columns_sql(const std::vector<std::string>& columns) const;
  // What a load drops before it inserts and makes again before it commits: the insert
  // triggers (record counter, keys), since the load counts and makes the keys itself, much
  // faster than the keys' SQL; and, into an `empty` table, the indexes of visible records in
  // key order, built once at the end (sorting the keys) rather than row by row in any order.
  // The record-number index grows at its end anyway, and the marked records' indexes stay
  // small.
  std::string drop_for_load_sql(bool empty) const;
  std::string remake_after_load_sql(bool empty) const;
  // Adds ?1 to the record counter.
  std::string add_to_count_sql() const;

  const MoveSql& move_sql(int order, Part part) const;
  // The bulk scan's one statement over the whole order: in record-number order the table
  // itself, walked by record number (marked rows too when `all`); in an order, the visible
  // records' index. "" for an order with its marked records, two indexes to merge.
  std::string scan_sql(int order, bool all) const;
  // The record with recno ?2, marked or not, with its key in `order`.
  const std::string& fetch_sql(int order) const { return fetch_.at(static_cast<std::size_t>(order)); }
  std::string count_sql() const;
  // The record counter (NULL when missing) and the rows counted one by one, in one
  // statement; the counter set to the rows (made when missing).
  std::string counts_sql() const;
  std::string recount_sql() const;
  std::string table_exists_sql() const;
  // SET the fields' columns to ?3 … in their order and revision to ?2 + 1 WHERE recno = ?1
  // AND revision = ?2; the deletion mark the same way, to ?3.
  std::string update_fields_sql(const std::vector<int>& fields) const;
  std::string update_deleted_sql() const;
  std::string revision_sql() const;
  // ?1 recno (NULL: the next one), ?2 the mark, ?3 … the fields in order, then the keys of
  // orders 1 … (as order_key() makes them).
  std::string insert_sql() const;
  // One record added: ?1 … the fields the table has, in order, then the keys of orders 1 …;
  // gives back its recno.
  std::string append_sql() const;
  // The unique indexes of the visible records' keys in the unique orders, each made only
  // when missing; refused (SQLITE_CONSTRAINT) on a table whose visible records break one.
  // A load into an empty table drops them with the key indexes (drop_for_load_sql) and
  // makes them again after remake_after_load_sql.
  std::string unique_indexes_sql() const;

  // Every statement the store reads the table with, for checking their plans.
  std::vector<std::string> read_statements() const;

 private:
  std::string index_name(int order, Part part) const;
  int order_count() const { return static_cast<int>(table_.orders.size()); }
  std::string key_column(int order) const;
  std::string index_sql(int order, Part part) const;
  std::string indexes_sql() const;
  // The statements that set the key columns from the fields, each ending in `where` (a
  // trigger's row, or ";" for every row).
  std::string key_statements(const std::string& where) const;
  std::string keys_update_trigger_sql() const;
  std::string select_columns(int order) const;
  MoveSql make_moves(int order, Part part) const;
  std::string update_sql(const std::vector<std::string>& columns) const;
  static std::string column_sql(const FieldDef& field);
  std::string revision_trigger_sql() const;
  std::string insert_triggers_sql() const;
  std::string key_indexes_sql() const;
  std::string unique_index_name(int order) const;

  TableDef table_;
  std::string table_name_;
  std::vector<bool> present_;  // by field index
  std::vector<MoveSql> live_;  // by order number, 0 = record-number order
  std::vector<MoveSql> marked_;
  std::vector<std::string> fetch_;
};

}  // namespace catalogo::sqlite
