// The server store's history of a table's changes and record of its SAT sendings: the two
// tables beside it, the statement triggers that write one history row per changed field
// (one per account added or removed) from the statement's transition tables, whoever
// writes, and the grants that let every role add to them and read them but never change or
// remove a row.
//
// Who and when are the server's: the history's columns for them take the session's role and
// the statement's time by default, and no role but the owner may give them itself (INSERT
// is granted on the other columns only). The origin is what the writer says in the
// transaction-local setting catalogo.origen ("externo" when it says nothing); saying it
// falsely needs no more than the right to write the table.
#pragma once

#include <string>

#include "platform/store/table_def.h"

namespace catalogo::postgres {

class HistorySql {
 public:
  explicit HistorySql(const TableDef& table);

  // The tables, the trigger function, its triggers and the grants, made or remade; run by
  // the table's owner in one transaction.
  std::string create_sql() const;
  // An owner's bulk load: the insert trigger switched off meanwhile (its transition table
  // would hold every row loaded), and instead one statement that writes the rows of the
  // records numbered above $2 as from origin $1, in the order the table holds them (a sort of
  // a million rows would cost more than the rest of the history).
  std::string drop_for_load_sql() const;
  std::string remake_after_load_sql() const;
  std::string record_load_sql() const;
  // Whether the table has its history.
  std::string exists_sql() const;
  const std::string& history_table() const { return history_; }  // quoted
  // $1 account, $2 since (a day), $3 user, $4 'true' for the changes after those the last
  // sending covered (an empty text does not filter); at most $6 rows, below id $5 (NULL: from the
  // newest). Rows: when, user, origin, account, recno, field, old, new, id.
  std::string read_sql() const;
  // $1 year, $2 month.
  std::string record_sending_sql() const;

 private:
  std::string account(const std::string& row) const;
  std::string description(const std::string& row) const;

  TableDef table_;
  std::string plain_;  // the table's name, unquoted
  std::string history_;
  std::string sendings_;
};

// Sets catalogo.origen to the statement's parameter $`parameter` for the rest of the
// transaction, as a FROM item (one row) of a write (whose other parameters are its own).
std::string origin_from_item(int parameter);
// The same as a statement of its own.
std::string set_origin_sql();

}  // namespace catalogo::postgres
