/*
 * Builds the text of the SQL that keeps a table of records readable in several orders, with
 * deletion by a mark, as an indexed record file is. Nothing here runs a statement: callers bind
 * the numbered parameters, whose positions are part of each text's contract. The constructor
 * prepares the moves and fetches for each order and visibility, and the other methods compose
 * table creation, writes, bulk loads and counts on request. All of them share the quoted table
 * name, the column list and the key columns, where order 0 is record-number order. A bulk load
 * takes indexes and the insert trigger away first, and must put them back and settle the record
 * count afterwards.
 */
#include "platform/store/postgres/schema.h"

#include <stdexcept>

#include "platform/common/cp437.h"
#include "platform/store/key_fold.h"
#include "platform/store/postgres/history.h"

namespace catalogo::postgres {
namespace {

// The text between two `quote` characters, any inside doubled (SQL's one escape for both
// string literals and identifiers).
std::string quoted(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    // A doubled quote keeps the text from ending early: it's becomes 'it''s' as a literal.
    if (c == quote) {
      out += quote;
    }
    out += c;
  }
  return out + quote;
}

std::string literal(std::string_view text) { return quoted(text, '\''); }

// Folds a text expression as folded keys are: upper() under the C collation changes a-z
// only (immutable, whatever the database's locale), translate() the letters whose key is
// one letter, replace() those whose key is longer (Ñ).
std::string folded(const std::string& expression) {
  std::string letters;
  std::string keys;
  // The explicit collation on the innermost expression carries outwards through translate(),
  // replace() and upper(), so the whole fold follows C rules.
  std::string sql = "translate((" + expression + ") COLLATE \"C\", ";
  for (const auto& letter : folded_letters()) {
    // translate() pairs the two lists by position, the nth letter with the nth key character. A
    // longer key in the list would shift every pair after it, so those letters wait for the second
    // loop.
    if (letter.key.size() != 1) continue;
    cp437::append_utf8(letters, letter.letter);
    keys += letter.key;
  }
  sql += literal(letters) + ", " + literal(keys) + ")";
  for (const auto& letter : folded_letters()) {
    if (letter.key.size() == 1) continue;
    std::string text;
    cp437::append_utf8(text, letter.letter);
    // Each turn wraps the text built so far, so the replacements nest and upper() ends up
    // outermost, over the keys put in as well.
    sql = "replace(" + sql + ", " + literal(text) + ", " + literal(letter.key) + ")";
  }
  return "upper(" + sql + ")";
}

// $1 the record, $2 the revision it was read at, $3 the origin the history records.
std::string update_where() {
  // No row comes back when the record is gone or its revision has moved on, which is how a caller
  // learns that the write was refused. Otherwise the row holds the revision after the trigger's
  // bump: a record read at 7 returns 8.
  return " FROM " + origin_from_item(3) + " WHERE recno = $1::bigint AND revision = $2::bigint RETURNING revision";
}

// Queries and partial indexes both take their predicate from here. The planner uses a partial
// index only when the query's condition implies the index's own, so the two texts must stay in
// agreement.
std::string visible_predicate(bool deleted) { return deleted ? "deleted" : "NOT deleted"; }

}  // namespace

std::string quote_identifier(std::string_view name) { return quoted(name, '"'); }

Schema::Schema(const TableDef& table, std::vector<bool> present)
    : table_(table), present_(std::move(present)), name_(quote_identifier(sql_name(table.name))) {
  // An empty list means that the table has every field of its definition.
  if (present_.empty()) {
    present_.assign(table_.fields.size(), true);
  }
  // Results are read by position: recno 0, deleted 1, revision 2, then field n at 3 + n. A field
  // the table lacks still gets a column below, so the later positions do not shift.
  columns_ = "recno, deleted, revision";
  for (int field = 0; field < static_cast<int>(table.fields.size()); ++field) {
    // A field the table lacks reads as an empty text: blanks, or zero for a number.
    const std::string column = quote_identifier(table.column_name(field));
    columns_ += ", " + (has_field(field) ? column : "''::text AS " + column);
  }

  // The empty first entry stands for record-number order, which has no key column. From there on
  // key_[n] belongs to table.orders[n - 1]: two orders make three entries.
  key_.emplace_back();
  for (const auto& order : table.orders) {
    for (const auto& name : order.fields) {
      // key_expression pads every part with rpad(), which works on text, so an order over any
      // other type is refused before any SQL is built.
      if (table.fields.at(static_cast<std::size_t>(table.field_index(name))).type != FieldType::Character) {
        throw std::logic_error("order " + order.tag + ": keys are made of character fields only");
      }
    }
    key_.push_back(quote_identifier("key_" + sql_name(order.tag)));
  }

  for (std::size_t order = 0; order < key_.size(); ++order) {
    auto& moves = moves_.emplace_back();
    for (auto move : {Move::First, Move::Last, Move::Next, Move::Previous, Move::Seek, Move::Head, Move::Tail,
                      Move::Forward, Move::Backward, Move::Window, Move::Scan}) {
      // Record-number order has no key to seek by, so this entry stays unfilled and must not be
      // asked for.
      if (move == Move::Seek && order == 0) {
        continue;
      }
      for (auto visibility : {Visibility::VisibleOnly, Visibility::All}) {
        // The enumerators' values serve as indexes, so a new Move needs a place in the list above
        // as well as in build_move; otherwise its entry is never filled.
        moves[static_cast<std::size_t>(move)][static_cast<std::size_t>(visibility)] =
            move == Move::Window ? build_window(static_cast<int>(order), visibility)
                                 : build_move(move, static_cast<int>(order), visibility);
      }
    }
    // The mark is not filtered: a deleted record is fetched too, and its deleted column tells. The
    // key comes along because a later move in this order starts from key and record number.
    fetch_.push_back("SELECT " + columns_ + (order == 0 ? "" : ", " + key_[order]) + " FROM " + name_ +
                     " WHERE recno = $1::bigint");
    auto& with_next = fetch_with_next_.emplace_back();
    for (auto visibility : {Visibility::VisibleOnly, Visibility::All}) {
      // Both halves use the same $1 and the same columns, and the parentheses keep the second
      // one's ORDER BY and LIMIT to itself. In record-number order the next record is found even
      // when $1 itself is gone, so a lone row is not necessarily the record asked for: its recno
      // tells.
      with_next[static_cast<std::size_t>(visibility)] =
          "(" + fetch_.back() + ") UNION ALL (" + after_record(static_cast<int>(order), visibility, "$1::bigint") + ")";
    }
  }

  set_deleted_ = "UPDATE " + name_ + " SET deleted = $4::boolean" + update_where();

  const std::string counter = quote_identifier(sql_name(table.name) + "_reccount");
  record_count_ = "SELECT records FROM " + counter + " WHERE id = 1";
  // to_regclass gives NULL for a name that does not exist instead of failing, and the privilege
  // checks then give NULL as well, so a missing table is one row of NULLs.
  table_oid_ =
      "SELECT to_regclass($1::text)::oid::bigint, has_table_privilege(to_regclass($1::text), 'UPDATE'), "
      "has_table_privilege(to_regclass($1::text), 'INSERT')";
  // Returns no rows, but fails if a column, a key or the counter is missing or may not be read. It
  // is two statements in one text, so it cannot be prepared and has to go through the simple query
  // protocol, as Session::run does.
  probe_ = "SELECT " + columns_;
  for (std::size_t order = 1; order < key_.size(); ++order) {
    probe_ += ", " + key_[order];
  }
  probe_ += " FROM " + name_ + " LIMIT 0; SELECT records FROM " + counter + " LIMIT 0";
}

// The values start at $4, after update_where's three, in the order of `fields`: {2, 5} sets field
// 2 from $4 and field 5 from $5. The list must not be empty, since SET needs a column.
std::string Schema::update_fields_sql(const std::vector<int>& fields) const {
  std::string sql = "UPDATE " + name_ + " SET ";
  int parameter = 4;
  for (int field : fields) {
    if (parameter > 4) {
      sql += ", ";
    }
    sql += quote_identifier(sql_name(table_.fields.at(static_cast<std::size_t>(field)).name)) + " = $" +
           std::to_string(parameter++);
  }
  return sql + update_where();
}

// Finds the record that follows `recno`, an SQL expression pasted in as it is. With a key order
// the subquery looks up the starting key, so the caller needs only the number; if that record does
// not exist the comparison is with NULL and nothing is found. A marked starting record still
// serves, whatever the visibility.
std::string Schema::after_record(int order, Visibility visibility, const std::string& recno) const {
  const std::string& key = key_[static_cast<std::size_t>(order)];
  const std::string select = order > 0 ? columns_ + ", " + key : columns_;
  const std::string condition =
      order == 0 ? "recno > " + recno
                 : "(" + key + ", recno) > (SELECT " + key + ", recno FROM " + name_ + " WHERE recno = " + recno + ")";
  return ordered_select(order, visibility, false, select, condition, " LIMIT 1");
}

// Parameters: $1 to $3 as in update_where, then one per field, or the deletion mark alone when
// `fields` is empty, then the lock space, then, if `next` is given, the following record's number
// and revision. With two fields these are $4 and $5, $6, and $7 and $8.
std::string Schema::locked_update_sql(const std::vector<int>& fields, int order, std::optional<Visibility> next) const {
  std::string sets = fields.empty() ? "deleted = $4::boolean" : "";
  int parameter = 4;
  for (int field : fields) {
    sets += (sets.empty() ? "" : ", ") +
            quote_identifier(sql_name(table_.fields.at(static_cast<std::size_t>(field)).name)) + " = $" +
            std::to_string(parameter++);
  }
  // The mark took $4 in `sets` without going through the loop, so the lock space must move on to
  // $5.
  if (fields.empty()) ++parameter;
  // The lock is on the pair of space and record number, cast to int4, so the number must fit 32
  // bits. It is a session lock: it outlives the statement and its transaction, and each success
  // needs an unlock of its own.
  const std::string space = "$" + std::to_string(parameter);
  std::string guard;
  if (next) {
    // The first record after it is still the one read there (recno and revision), or none.
    const std::string recno = "$" + std::to_string(parameter + 1) + "::bigint";
    const std::string revision = "$" + std::to_string(parameter + 2) + "::bigint";
    // With no following record the subquery is NULL and COALESCE falls back to asking whether the
    // caller passed 0, its way of saying "none". If the caller saw record 12 at revision 3 and
    // another session has since added one that sorts before it, the pairs differ and nothing is
    // written.
    guard = " AND COALESCE((SELECT (after.recno, after.revision) = (" + recno + ", " + revision + ") FROM (" +
            after_record(order, *next, "$1::bigint") + ") AS after), " + recno + " = 0)";
  }
  // Locked again in the statement itself (a lock held already stacks), so nothing is written
  // when another session holds it.
  return "WITH lock AS MATERIALIZED (SELECT pg_try_advisory_lock(" + space +
         "::int4, $1::bigint::int4) AS held) UPDATE " + name_ + " SET " + sets + " FROM " + origin_from_item(3) +
         ", lock WHERE lock.held AND recno = $1::bigint AND revision = $2::bigint" + guard + " RETURNING revision";
}

std::string Schema::key_expression(const OrderDef& order) const {
  std::string expression;
  for (const auto& name : order.fields) {
    const auto& field = table_.fields.at(static_cast<std::size_t>(table_.field_index(name)));
    if (!expression.empty()) {
      expression += " || ";
    }
    // Padding to the full width keeps the parts aligned: with widths 3 and 2, "AB" and "C" make
    // "AB C ". Without it "AB" with "C" and "A" with "BC" would give the same key.
    expression += "rpad(" + quote_identifier(sql_name(field.name)) + ", " + std::to_string(field.width) + ")";
  }
  return order.folded ? folded(expression) : expression;
}

std::string Schema::build_move(Move move, int order, Visibility visibility) const {
  // Backward moves sort descending, so Tail and Backward return their rows nearest first and the
  // reader has to turn them round to show them in order.
  const bool backwards = move == Move::Last || move == Move::Previous || move == Move::Tail || move == Move::Backward;
  const bool run = move == Move::Head || move == Move::Tail || move == Move::Forward || move == Move::Backward;
  const std::string& key = key_[static_cast<std::size_t>(order)];
  std::string select = columns_;
  std::string condition;
  if (order > 0) {
    select += ", " + key;
  }
  switch (move) {
    case Move::First:
    case Move::Last:
    case Move::Head:
    case Move::Tail:
    case Move::Window:  // build_window's
    case Move::Scan:
      break;
    case Move::Next:
    case Move::Previous:
    case Move::Forward:
    case Move::Backward: {
      // A single step leaves out the record it starts from; a run includes it. From record 10,
      // Next finds 11 at the earliest, while Forward begins with 10 itself.
      const char* comparison = run ? (backwards ? " <= " : " >= ") : (backwards ? " < " : " > ");
      // The pair is compared as a row, so equal keys go on by record number: after ('ANA', 5)
      // comes ('ANA', 7), and only then ('BEA', 1). Comparing the key alone would skip the other
      // records with the same key.
      condition = order == 0 ? std::string("recno") + comparison + "$1::bigint"
                             : "(" + key + ", recno)" + comparison + "($1::text, $2::bigint)";
      break;
    }
    case Move::Seek: {
      // The value comes folded as its order's keys are (seek_key in field_codec.h).
      condition = key + " >= $1::text";
      // The extra last column tells a match from a mere neighbour: seeking GAR may land on GARCIA
      // (true) or, with no such key, on GIL (false).
      select += ", starts_with(" + key + ", $1::text)";
      break;
    }
  }
  // Scan has no limit and returns every row of its visibility, so its result can be as large as
  // the table.
  std::string limit = move == Move::Scan ? "" : " LIMIT 1";
  if (run) {
    // The row limit follows the position's parameters: $1 for Head and Tail, $2 for a run by
    // record number, $3 for a run by key and record number.
    const int parameters = move == Move::Head || move == Move::Tail ? 0 : (order == 0 ? 1 : 2);
    limit = " LIMIT $" + std::to_string(parameters + 1) + "::integer";
  }
  return ordered_select(order, visibility, backwards, select, condition, limit);
}

std::string Schema::build_window(int order, Visibility visibility) const {
  const std::string& key = key_[static_cast<std::size_t>(order)];
  const std::string select = order > 0 ? columns_ + ", " + key : columns_;
  const std::string at = order == 0 ? "recno" : "(" + key + ", recno)";
  const std::string anchor = order == 0 ? "$1::bigint" : "($1::text, $2::bigint)";
  // The position takes one parameter or two, and the two row limits follow, the one for the rows
  // before it first: $2 and $3 by record number, $3 and $4 by key.
  const int counts = order == 0 ? 2 : 3;
  auto half = [&](bool backwards) {
    // The position itself belongs to the second half alone (>= against <), so it is never returned
    // twice. The first half comes nearest first, in descending order.
    return ordered_select(order, visibility, backwards, select, at + (backwards ? " < " : " >= ") + anchor,
                          " LIMIT $" + std::to_string(counts + (backwards ? 0 : 1)) + "::integer");
  };
  return "(" + half(true) + ") UNION ALL (" + half(false) + ")";
}

std::string Schema::ordered_select(int order, Visibility visibility, bool backwards, const std::string& select,
                                   const std::string& condition, const std::string& limit) const {
  const std::string& key = key_[static_cast<std::size_t>(order)];
  // The record number settles ties between equal keys, so the order is total and repeated moves
  // neither skip nor repeat a record. Both columns turn together, which makes Previous the exact
  // reverse of Next and lets one index on (key, recno) serve both.
  const std::string sort =
      order == 0 ? (backwards ? "recno DESC" : "recno") : (backwards ? key + " DESC, recno DESC" : key + ", recno");
  // Marked rows and the rest have an index each, so every query names one of the two
  // predicates; all rows are the first of both, merged in key order.
  auto part = [&](std::string_view predicate) {
    std::string where = std::string(predicate);
    if (!condition.empty()) {
      where = where.empty() ? condition : where + " AND " + condition;
    }
    return "SELECT " + select + " FROM " + name_ + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + sort +
           limit;
  };
  if (visibility == Visibility::VisibleOnly) {
    return part(visible_predicate(false));
  }
  if (order == 0) {
    return part("");  // the primary key holds every row in record-number order
  }
  // The limit applies in each half and again outside: with LIMIT 1, each half offers its nearest
  // row and the merge keeps the nearer. The outer sort sees only the output columns, so `select`
  // must include recno and the key.
  return "SELECT * FROM ((" + part(visible_predicate(false)) + ") UNION ALL (" + part(visible_predicate(true)) +
         ")) AS candidates ORDER BY " + sort + limit;
}

// An order the table does not have throws std::out_of_range; the move and the visibility are not
// checked.
const std::string& Schema::move_sql(Move move, int order, Visibility visibility) const {
  return moves_.at(
      static_cast<std::size_t>(order))[static_cast<std::size_t>(move)][static_cast<std::size_t>(visibility)];
}

const std::string& Schema::fetch_sql(int order) const { return fetch_.at(static_cast<std::size_t>(order)); }

const std::string& Schema::fetch_with_next_sql(int order, Visibility visibility) const {
  return fetch_with_next_.at(static_cast<std::size_t>(order)).at(static_cast<std::size_t>(visibility));
}

// Can be run again over an existing table, since each step either skips what is there or replaces
// it. The steps depend on one another: keys are remade before their indexes, and each function
// comes before the triggers that call it.
std::string Schema::create_sql() const {
  const std::string plain = sql_name(table_.name);
  std::string sql = "CREATE TABLE IF NOT EXISTS " + name_ +
                    " (\n  recno bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,\n"
                    "  deleted boolean NOT NULL DEFAULT false";
  for (const auto& field : table_.fields) {
    sql += ",\n  " + column_sql(field);
  }
  sql += ",\n  revision bigint NOT NULL DEFAULT 0";
  for (std::size_t order = 1; order < key_.size(); ++order) sql += ",\n  " + key_column_sql(order);
  sql += "\n);\n";
  sql += rekey_sql();
  for (const auto& field : table_.fields) {
    if (field.optional) {
      // The column's default fills the rows already there, so NOT NULL holds at once.
      sql += "ALTER TABLE " + name_ + " ADD COLUMN IF NOT EXISTS " + column_sql(field) + ";\n";
    }
  }

  // Every update bumps the revision, whoever makes it: a write from a session whose lock
  // was lost is then refused instead of overwriting someone else's change.
  const std::string revision = quote_identifier(plain + "_revision");
  sql += "CREATE OR REPLACE FUNCTION " + revision +
         "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.revision := OLD.revision + 1; RETURN NEW; END $$;\n"
         "CREATE OR REPLACE TRIGGER " +
         revision + " BEFORE UPDATE ON " + name_ + " FOR EACH ROW EXECUTE FUNCTION " + revision + "();\n";

  // The record count, kept by statement triggers for every program's inserts and deletes,
  // so that counting never reads the table. The counter sits beside the table in its schema;
  // the trigger runs with its owner's rights, so that whoever may insert or delete rows need
  // not be allowed to change the counter by hand.
  const std::string counter = quote_identifier(plain + "_reccount");
  const std::string count = quote_identifier(plain + "_count");
  // The counter row is filled only when it does not exist, so a second run keeps the running
  // count. Deletes count negatively (three rows give -3), and a statement that touched no rows
  // leaves the counter unlocked. Marking a record is an UPDATE, so marked records stay in the
  // count. The function's fixed search_path is why it names the counter through TG_TABLE_SCHEMA,
  // with the same "_reccount" suffix as here.
  sql += "CREATE TABLE IF NOT EXISTS " + counter +
         " (id integer PRIMARY KEY CHECK (id = 1), records bigint NOT NULL);\n"
         "INSERT INTO " +
         counter + " (id, records) SELECT 1, count(*) FROM " + name_ +
         " ON CONFLICT DO NOTHING;\n"
         "CREATE OR REPLACE FUNCTION " +
         count +
         "() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$\n"
         "DECLARE change bigint;\n"
         "BEGIN\n"
         "  IF TG_OP = 'INSERT' THEN SELECT count(*) INTO change FROM inserted;\n"
         "  ELSIF TG_OP = 'DELETE' THEN SELECT -count(*) INTO change FROM removed;\n"
         "  END IF;\n"
         "  IF TG_OP = 'TRUNCATE' THEN\n"
         "    EXECUTE format('UPDATE %I.%I SET records = 0 WHERE id = 1', TG_TABLE_SCHEMA, TG_TABLE_NAME || "
         "'_reccount');\n"
         "  ELSIF change <> 0 THEN\n"
         "    EXECUTE format('UPDATE %I.%I SET records = records + $1 WHERE id = 1', TG_TABLE_SCHEMA, TG_TABLE_NAME || "
         "'_reccount') USING change;\n"
         "  END IF;\n"
         "  RETURN NULL;\n"
         "END $$;\n"
         "CREATE OR REPLACE TRIGGER " +
         quote_identifier(plain + "_count_delete") + " AFTER DELETE ON " + name_ +
         " REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION " + count +
         "();\n"
         "CREATE OR REPLACE TRIGGER " +
         quote_identifier(plain + "_count_truncate") + " AFTER TRUNCATE ON " + name_ +
         " FOR EACH STATEMENT EXECUTE FUNCTION " + count + "();\n";
  // The insert trigger and the ordinary indexes come from the text a bulk load ends with, so both
  // ways leave the same set. It has to follow the counting function, which its trigger calls.
  return sql + remake_after_load_sql() + unique_indexes_sql();
}

std::string Schema::unique_indexes_sql() const {
  const std::string plain = sql_name(table_.name);
  std::string sql;
  for (std::size_t order = 1; order < key_.size(); ++order) {
    if (!table_.orders[order - 1].unique) {
      continue;
    }
    // Only unmarked rows are covered, so a deleted record may share its key with a live one.
    const std::string create = "CREATE UNIQUE INDEX IF NOT EXISTS " +
                               quote_identifier(plain + "_unique_" + sql_name(table_.orders[order - 1].tag)) + " ON " +
                               name_ + " (" + key_[order] + ") WHERE " + visible_predicate(false);
    // If live rows already repeat a key, the block absorbs the error and the table goes on without
    // this index, instead of the failure undoing the whole script.
    sql += "DO $$ BEGIN " + create + "; EXCEPTION WHEN unique_violation THEN NULL; END $$;\n";
  }
  return sql;
}

// Parameters: the fields the table has, then one key per unique order, then the origin. Three
// fields and one unique order take $1 to $3, $4 and $5. No row returned means that a live record
// already holds one of the keys.
std::string Schema::append_sql(int order) const {
  std::string columns;
  std::string values;
  int parameter = 1;
  for (int field = 0; field < static_cast<int>(table_.fields.size()); ++field) {
    if (!has_field(field)) {
      continue;
    }
    const FieldDef& def = table_.fields[static_cast<std::size_t>(field)];
    columns += (columns.empty() ? "" : ", ") + quote_identifier(table_.column_name(field));
    values += (values.empty() ? "$" : ", $") + std::to_string(parameter++) +
              (def.type == FieldType::Character ? "::text" : "::numeric");
  }
  std::string held;
  for (std::size_t key_order = 1; key_order < key_.size(); ++key_order) {
    if (!table_.orders[key_order - 1].unique) {
      continue;
    }
    // Compared with the stored key column, so the value must come padded and folded just as
    // key_expression makes it.
    held += (held.empty() ? "" : " OR ") + key_[key_order] + " = $" + std::to_string(parameter++) + "::text";
  }
  // The origin the history records, in the statement's own transaction.
  std::string sql =
      "INSERT INTO " + name_ + " (" + columns + ") SELECT " + values + " FROM " + origin_from_item(parameter);
  if (!held.empty()) {
    sql += " WHERE NOT EXISTS (SELECT 1 FROM " + name_ + " WHERE " + visible_predicate(false) + " AND (" + held + "))";
  }
  return sql + " RETURNING " + columns_ + (order == 0 ? "" : ", " + key_[static_cast<std::size_t>(order)]);
}

// append_sql's NOT EXISTS cannot see a row another session has not committed; sessions that hold
// this lock until their commit add one at a time. It waits rather than giving up, and a rollback
// does not release it. The 0 stands where locked_update_sql puts a record number, so it does not
// collide with records numbered from 1.
const std::string& Schema::lock_adds_sql() {
  static const std::string sql = "SELECT pg_advisory_lock($1::int4, 0)";
  return sql;
}

const std::string& Schema::unlock_adds_sql() {
  static const std::string sql = "SELECT pg_advisory_unlock($1::int4, 0)";
  return sql;
}

std::string Schema::key_column_sql(std::size_t order) const {
  // The server computes the key on every write, so no writer can leave it out of step with its
  // fields. The C collation orders it byte by byte, whatever the database's locale.
  return key_[order] + " text COLLATE \"C\" NOT NULL GENERATED ALWAYS AS (" + key_expression(table_.orders[order - 1]) +
         ") STORED";
}

// A key column carries the expression it was made with as its comment. One made with
// another expression (keys of an older fold) is made again (its indexes with it, after
// this): a generated column's expression cannot be changed in place.
std::string Schema::rekey_sql() const {
  std::string sql = "DO $rekey$ BEGIN\n";
  for (std::size_t order = 1; order < key_.size(); ++order) {
    const std::string column = literal(sql_name("key_" + table_.orders[order - 1].tag));
    const std::string made = literal(key_expression(table_.orders[order - 1]));
    // IS DISTINCT FROM counts a missing comment as different, so a table just created has its key
    // columns made again once, this time with the comment. Adding a stored column rewrites the
    // table, which costs little then but not on a full one.
    sql += "IF col_description(" + literal(name_) +
           "::regclass, (SELECT attnum FROM pg_attribute WHERE attrelid = " + literal(name_) +
           "::regclass AND attname = " + column + ")) IS DISTINCT FROM " + made + " THEN\n" + "  ALTER TABLE " + name_ +
           " DROP COLUMN " + key_[order] + ";\n  ALTER TABLE " + name_ + " ADD COLUMN " + key_column_sql(order) +
           ";\n  COMMENT ON COLUMN " + name_ + "." + key_[order] + " IS " + made + ";\nEND IF;\n";
  }
  return sql + "END $rekey$;\n";
}

std::string Schema::column_sql(const FieldDef& field) {
  const std::string column = quote_identifier(sql_name(field.name));
  if (field.type == FieldType::Character) {
    return column + " varchar(" + std::to_string(field.width) + ") COLLATE \"C\" NOT NULL DEFAULT ''";
  }
  // The precision is the width plus the decimals, so `width` digits fit before the point: width 8
  // with 2 decimals gives numeric(10, 2).
  return column + " numeric(" + std::to_string(field.width + field.decimals) + ", " + std::to_string(field.decimals) +
         ") NOT NULL DEFAULT 0";
}

std::string Schema::columns_sql() {
  // System columns have attnum below 1, and a dropped column, such as a key that rekey_sql
  // replaced, keeps its catalogue row; neither is a column of the table any more.
  return "SELECT attname::text FROM pg_attribute WHERE attrelid = $1::bigint::oid AND attnum > 0 AND NOT attisdropped";
}

std::vector<std::pair<std::string, std::string>> Schema::indexes() const {
  const std::string plain = sql_name(table_.name);
  // In record-number order the primary key serves for all rows.
  std::vector<std::pair<std::string, std::string>> all = {
      {quote_identifier(plain + "_live_recno"), "(recno) WHERE NOT deleted"}};
  for (std::size_t order = 1; order < key_.size(); ++order) {
    const std::string tag = sql_name(table_.orders[order - 1].tag);
    // One index for live rows and one for marked rows per order, matching the halves
    // ordered_select merges: a table with two orders has five in all, with the record-number one.
    for (bool deleted : {false, true}) {
      std::string name = plain;
      name.append(deleted ? "_marked_" : "_live_").append(tag);
      all.emplace_back(quote_identifier(name), "(" + key_[order] + ", recno) WHERE " + visible_predicate(deleted));
    }
  }
  return all;
}

std::string Schema::remake_after_load_sql() const {
  const std::string plain = sql_name(table_.name);
  std::string sql;
  for (const auto& [name, definition] : indexes()) {
    // IF NOT EXISTS goes by name alone: an index whose definition changes here stays as it was
    // until it is dropped.
    sql.append("CREATE INDEX IF NOT EXISTS ").append(name).append(" ON ").append(name_).append(" ");
    sql.append(definition).append(";\n");
  }
  sql.append("CREATE OR REPLACE TRIGGER ").append(quote_identifier(plain + "_count_insert"));
  sql.append(" AFTER INSERT ON ").append(name_);
  sql.append(" REFERENCING NEW TABLE AS inserted FOR EACH STATEMENT EXECUTE FUNCTION ");
  return sql.append(quote_identifier(plain + "_count")).append("();\n");
}

// Until remake_after_load_sql runs, inserts are not counted, so the loaded rows must be added with
// add_to_count_sql or counted again with recount_sql. The delete and truncate triggers stay.
std::string Schema::drop_for_load_sql() const {
  std::string sql;
  for (const auto& index : indexes()) {
    sql.append("DROP INDEX IF EXISTS ").append(index.first).append(";\n");
  }
  // The unique indexes are not in indexes(), so after a load they need unique_indexes_sql as well.
  for (const auto& order : table_.orders) {
    if (order.unique) {
      sql.append("DROP INDEX IF EXISTS ")
          .append(quote_identifier(sql_name(table_.name) + "_unique_" + sql_name(order.tag)))
          .append(";\n");
    }
  }
  sql.append("DROP TRIGGER IF EXISTS ").append(quote_identifier(sql_name(table_.name) + "_count_insert"));
  return sql.append(" ON ").append(name_).append(";\n");
}

std::string Schema::add_to_count_sql() const {
  return "UPDATE " + quote_identifier(sql_name(table_.name) + "_reccount") +
         " SET records = records + $1::bigint WHERE id = 1";
}

std::string Schema::counts_sql() const { return "SELECT (" + count_sql() + "), count(*) FROM " + name_; }

std::string Schema::recount_sql() const {
  return "INSERT INTO " + quote_identifier(sql_name(table_.name) + "_reccount") +
         " (id, records) SELECT 1, count(*) FROM " + name_ +
         " ON CONFLICT (id) DO UPDATE SET records = excluded.records";
}

std::string Schema::ours_or_missing_sql() const {
  // A missing table gives the subquery no row, hence NULL, which coalesce turns into true; false
  // means that the table exists and its owner's rights are not ours.
  return "SELECT coalesce((SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = to_regclass(" +
         literal(name_) + ")), true)";
}

std::string Schema::bulk_allowed_sql() const {
  // Marked records count as rows, so the table must be truly empty. The answer can change until
  // the lock of lock_for_load_sql is held.
  return "SELECT NOT EXISTS (SELECT 1 FROM " + name_ +
         ") AND pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = " + literal(name_) + "::regclass";
}

// Keeps out writers and other loads while readers go on. It lasts until the transaction ends, so
// it must be taken inside one.
std::string Schema::lock_for_load_sql() const { return "LOCK TABLE " + name_ + " IN SHARE ROW EXCLUSIVE MODE"; }

std::string Schema::max_recno_sql() const { return "SELECT coalesce(max(recno), 0) FROM " + name_; }

std::string Schema::copy_sql() const {
  // Every field of the definition is named, even one the table lacks, unlike in append_sql. The
  // revision is left to its default of 0, and the key columns are generated and cannot be copied
  // into.
  std::string sql = "COPY " + name_ + " (recno, deleted";
  for (const auto& field : table_.fields) {
    sql += ", " + quote_identifier(sql_name(field.name));
  }
  return sql + ") FROM STDIN";
}

std::string Schema::advance_sequence_sql() const {
  // Rows loaded with their own numbers do not move the identity sequence, and later inserts would
  // collide with them. With 500 as $2 the next record is 501; max_recno_sql's 0 for an empty table
  // is below the sequence's minimum and would be an error here.
  return "SELECT setval(pg_get_serial_sequence($1::text, 'recno'), $2::bigint)";
}

}  // namespace catalogo::postgres
