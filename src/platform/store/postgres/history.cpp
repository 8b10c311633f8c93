/*
 * Builds the SQL that keeps a table's change history, without running it. create_sql() makes the
 * history table, the table of sendings and statement-level triggers that write a history row per
 * changed column, added record or removed record. A bulk load switches the insert trigger off,
 * copies its rows, has record_load_sql() write their history in one statement, then switches the
 * trigger on again. The triggers learn where a change came from through the transaction-local
 * setting catalogo.origen, which the writer sets before or within its statement.
 */
#include "platform/store/postgres/history.h"

#include "platform/store/backend.h"
#include "platform/store/postgres/schema.h"

namespace catalogo::postgres {
namespace {

// A column of a transition-table row as the history's text ("0"/"1" for the mark).
std::string as_text(const std::string& row, const std::string& column) {
  if (column == "deleted") return "CASE WHEN " + row + ".deleted THEN '1' ELSE '0' END";
  return row + "." + quote_identifier(column) + "::text";
}

}  // namespace

// plain_ stays unquoted because other names are built from it and it is quoted at each use;
// history_ and sendings_ are quoted already and go into SQL as they are.
HistorySql::HistorySql(const TableDef& table)
    : table_(table),
      plain_(sql_name(table.name)),
      history_(quote_identifier(plain_ + "_history")),
      sendings_(quote_identifier(plain_ + "_sat_sendings")) {}

// The account number of a row: the first order's fields joined by "-".
std::string HistorySql::account(const std::string& row) const {
  // For fields a and b and row n this gives n."a" || '-' || n."b". A table without orders makes
  // at(0) throw.
  std::string expression;
  for (const auto& name : table_.orders.at(0).fields) {
    expression += (expression.empty() ? "" : " || '-' || ") + row + "." + quote_identifier(sql_name(name));
  }
  return expression;
}

// The description of a row: the second order's field.
std::string HistorySql::description(const std::string& row) const {
  // Without a second order of exactly one field the SQL literal NULL stands in, and the history
  // row then carries no description.
  return table_.orders.size() > 1 && table_.orders[1].fields.size() == 1
             ? row + "." + quote_identifier(sql_name(table_.orders[1].fields[0])) + "::text"
             : std::string("NULL");
}

std::string HistorySql::create_sql() const {
  const std::string insert = "INSERT INTO %I.%I (origen, cuenta, recno, campo, anterior, nuevo) SELECT $1, ";
  // One VALUES tuple per column: name, old text, new text. The update branch joins this list to
  // each row and keeps the tuples whose two texts differ, so an update of two fields in one record
  // writes two history rows. IS DISTINCT FROM also catches a change to or from NULL. Both values
  // are cast to text so that columns of different types fit one list.
  std::string changes = "('deleted', " + as_text("o", "deleted") + ", " + as_text("n", "deleted") + ")";
  for (const auto& field : table_.fields) {
    const std::string column = sql_name(field.name);
    changes += ", ('" + column + "', " + as_text("o", column) + ", " + as_text("n", column) + ")";
  }
  const std::string function = quote_identifier(plain_ + "_record_history");

  std::string sql = "CREATE TABLE IF NOT EXISTS " + history_ +
                    " (\n  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,\n"
                    "  fecha timestamptz NOT NULL DEFAULT statement_timestamp(),\n"
                    "  usuario text NOT NULL DEFAULT session_user,\n  origen text NOT NULL,\n"
                    "  cuenta text NOT NULL,\n  recno bigint NOT NULL,\n  campo text NOT NULL,\n"
                    "  anterior text,\n  nuevo text\n);\n";
  // ultimo_cambio holds the highest history id at the time of the sending; read_sql() compares ids
  // with it to find the later changes.
  sql += "CREATE TABLE IF NOT EXISTS " + sendings_ +
         " (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, anio integer NOT NULL, mes integer NOT NULL,"
         " fecha timestamptz NOT NULL DEFAULT statement_timestamp(), ultimo_cambio bigint NOT NULL);\n";
  // Every role may add rows and read them; none but the owner may change or remove one, or
  // give the time and role of a row itself.
  for (const auto* table : {&history_, &sendings_}) sql += "REVOKE ALL ON " + *table + " FROM PUBLIC;\n";
  sql += "GRANT SELECT ON " + history_ + ", " + sendings_ + " TO PUBLIC;\n";
  sql += "GRANT INSERT (origen, cuenta, recno, campo, anterior, nuevo) ON " + history_ + " TO PUBLIC;\n";
  sql += "GRANT INSERT (anio, mes, ultimo_cambio) ON " + sendings_ + " TO PUBLIC;\n";

  // The history beside the table whose statement fired, so that a table in any schema
  // writes its own; the writer's rights, so that a role that may not write the table
  // writes no history either.
  sql += "CREATE OR REPLACE FUNCTION " + function +
         "() RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$\n"
         "DECLARE origin text := coalesce(nullif(current_setting('catalogo.origen', true), ''), 'externo');\n"
         "  history text := TG_TABLE_NAME || '_history';\n"
         "BEGIN\n"
         "  IF TG_OP = 'UPDATE' THEN\n"
         "    EXECUTE format($q$" +
         insert + account("n") +
         ", n.recno, c.campo, c.anterior, c.nuevo FROM old_rows AS o JOIN new_rows AS n ON n.recno = o.recno"
         " CROSS JOIN LATERAL (VALUES " +
         changes +
         ") AS c (campo, anterior, nuevo) WHERE c.anterior IS DISTINCT FROM c.nuevo ORDER BY n.recno$q$,"
         " TG_TABLE_SCHEMA, history) USING origin;\n"
         "  ELSIF TG_OP = 'INSERT' THEN\n"
         "    EXECUTE format($q$" +
         insert + account("n") + ", n.recno, '" + std::string(kAdded) + "', NULL, " + description("n") +
         " FROM new_rows AS n ORDER BY n.recno$q$, TG_TABLE_SCHEMA, history) USING origin;\n"
         "  ELSE\n"
         "    EXECUTE format($q$" +
         insert + account("o") + ", o.recno, '" + std::string(kRemoved) + "', " + description("o") +
         ", NULL FROM old_rows AS o ORDER BY o.recno$q$, TG_TABLE_SCHEMA, history) USING origin;\n"
         "  END IF;\n"
         "  RETURN NULL;\n"
         "END $$;\n";
  const std::string name = quote_identifier(sql_name(table_.name));
  // PostgreSQL gives an insert no old rows and a delete no new ones, and takes a single event per
  // trigger with transition tables, hence three triggers on one function. The function must use
  // the same names, old_rows and new_rows.
  const struct {
    const char* event;
    const char* tables;
  } triggers[] = {{"UPDATE", "OLD TABLE AS old_rows NEW TABLE AS new_rows"},
                  {"INSERT", "NEW TABLE AS new_rows"},
                  {"DELETE", "OLD TABLE AS old_rows"}};
  for (const auto& trigger : triggers) {
    std::string event = trigger.event;
    // Lowers ASCII capitals only, which is all the event names hold. The result ends the trigger's
    // name, and the load statements below rely on the one ending in _history_insert.
    for (auto& c : event) c = static_cast<char>(c - 'A' + 'a');
    sql += "CREATE OR REPLACE TRIGGER " + quote_identifier(plain_ + "_history_" + event) + " AFTER " + trigger.event +
           " ON " + name + " REFERENCING " + trigger.tables + " FOR EACH STATEMENT EXECUTE FUNCTION " + function +
           "();\n";
  }
  return sql;
}

// Run inside the load's transaction, so a rollback also brings the trigger back.
std::string HistorySql::drop_for_load_sql() const {
  return "ALTER TABLE " + quote_identifier(plain_) + " DISABLE TRIGGER " + quote_identifier(plain_ + "_history_insert");
}

// Has to come before the load commits, or later inserts would leave no history.
std::string HistorySql::remake_after_load_sql() const {
  return "ALTER TABLE " + quote_identifier(plain_) + " ENABLE TRIGGER " + quote_identifier(plain_ + "_history_insert");
}

// $2 is the highest record number before the load: with 120, records 121 and up are written as
// added. An empty origin becomes 'externo', as in the trigger function, so the two must change
// together.
std::string HistorySql::record_load_sql() const {
  return "INSERT INTO " + history_ +
         " (origen, cuenta, recno, campo, anterior, nuevo) SELECT coalesce(nullif($1::text, ''), 'externo'), " +
         account("loaded") + ", loaded.recno, '" + std::string(kAdded) + "', NULL, " + description("loaded") +
         " FROM " + quote_identifier(plain_) + " AS loaded WHERE loaded.recno > $2::bigint";
}

// to_regclass gives NULL for a missing table where a plain reference would raise an error.
std::string HistorySql::exists_sql() const { return "SELECT to_regclass('" + history_ + "') IS NOT NULL"; }

// An empty $1, $2 or $3 switches its filter off; nullif keeps an empty date from reaching the
// cast, which would fail. $5 pages by id: it is NULL for the first page, then the last id
// received, so a page ending at id 4001 is followed by one starting below it. Rows added meanwhile
// get higher ids and do not shift the pages.
std::string HistorySql::read_sql() const {
  return "SELECT to_char(fecha AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), usuario, origen, cuenta, recno, campo,"
         " coalesce(anterior, ''), coalesce(nuevo, ''), id FROM " +
         history_ +
         " WHERE ($1::text = '' OR cuenta = $1::text)"
         " AND ($2::text = '' OR fecha >= nullif($2::text, '')::date::timestamp AT TIME ZONE 'UTC')"
         " AND ($3::text = '' OR usuario = $3::text)"
         " AND ($4::boolean IS NOT TRUE OR id > (SELECT ultimo_cambio FROM " +
         sendings_ + " ORDER BY id DESC LIMIT 1))" +
         " AND ($5::bigint IS NULL OR id < $5::bigint) ORDER BY id DESC LIMIT $6::integer";
}

// With 57 as the highest history id, the next sending's changes start at 58. An empty history
// stores 0, which is below the first identity value.
std::string HistorySql::record_sending_sql() const {
  return "INSERT INTO " + sendings_ +
         " (anio, mes, ultimo_cambio) VALUES ($1::integer, $2::integer, (SELECT coalesce(max(id), 0) FROM " + history_ +
         "))";
}

// Lets a statement set the origin as one of its own FROM items, with the caller choosing which
// parameter carries it.
std::string origin_from_item(int parameter) {
  return "(SELECT set_config('catalogo.origen', $" + std::to_string(parameter) + "::text, true)) AS origin";
}

// The final true limits the setting to the current transaction, so this must run after BEGIN; on
// its own it would lapse as soon as the statement ended.
std::string set_origin_sql() { return "SELECT set_config('catalogo.origen', $1::text, true)"; }

}  // namespace catalogo::postgres
