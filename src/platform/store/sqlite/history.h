// The embedded store's history of a table's changes and record of its SAT sendings: the
// tables, the triggers that write one history row per changed field (one per account added
// or removed) whoever writes, in plain SQL so that the sqlite3 shell's writes are kept too,
// and the one-row table through which a writer of the program names itself to them.
//
// A trigger in the file cannot see a connection's temporary objects or the program's own SQL
// functions, so the program says who it is by writing that row inside its write transaction
// and removing it before the commit: no other connection ever sees it, and a change made
// without it (another program) is recorded as "externo" with no user. Whoever may write the
// file may also write these tables, so on this store the history is as trustworthy as the
// file's permissions.
#pragma once

#include <memory>
#include <string>

#include "platform/store/sqlite/database.h"
#include "platform/store/table_def.h"

namespace catalogo::sqlite {

class HistorySql {
 public:
  explicit HistorySql(const TableDef& table);

  // The history, sendings and writer tables and the triggers, each made only when missing
  // (the update trigger made again, over the fields the table has).
  std::string create_sql() const;
  // What a load drops before it inserts and makes again before it commits (the insert
  // trigger: the load writes the history of its records itself, in one statement), and
  // that statement: a history row for every record numbered above ?1.
  std::string drop_for_load_sql() const;
  std::string remake_after_load_sql() const;
  std::string record_load_sql() const;
  // Whether the table has its history (?1: the history table's name).
  std::string exists_sql() const;
  const std::string& history_table() const { return history_; }
  // The writer's row set (?1 origin, ?2 user) and taken away.
  std::string mark_sql() const;
  std::string unmark_sql() const;
  // ?1 account, ?2 since (a day), ?3 user, ?4 1 for the changes after those the last sending covered; an
  // empty text does not filter. Rows: when, user, origin, account, recno, field, old, new.
  std::string read_sql() const;
  // ?1 year, ?2 month.
  std::string record_sending_sql() const;

 private:
  std::string account_expression(const char* row) const;
  std::string description_expression(const char* row) const;
  std::string insert_prefix() const;

  TableDef table_;
  std::string table_name_;
  std::string history_;
  std::string sendings_;
  std::string writer_;
};

// Names the program's writer to the history triggers for one write transaction: mark() after
// BEGIN, unmark() before COMMIT (a rollback takes the row away by itself). Does nothing on
// a table without history.
class WriterMark {
 public:
  // The origin as ConnectionSettings gives it; the user is this process's operating-system
  // user.
  WriterMark(Database& database, const TableDef& table, std::string origin);
  void mark();
  void unmark();

 private:
  std::unique_ptr<Statement> mark_;
  std::unique_ptr<Statement> unmark_;
  std::string origin_;
  std::string user_;
};

// Whether the database has the table's history. Throws Failure.
bool has_history(Database& database, const HistorySql& sql);

// The name of the process's effective user; its number when the system has no name for it.
std::string os_user_name();

}  // namespace catalogo::sqlite
