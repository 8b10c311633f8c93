// One libpq session to the server store: logs in with the connection settings (plus
// keepalives, a connect timeout and UTF-8 texts), runs parameterised statements, each
// prepared once per session, and turns libpq failures into RuntimeError. Every wait for the
// server is bounded by the settings' answer time (a stalled server must not freeze the
// screen): past it the session is dropped as lost. Loads lift the bound while they run. A session that
// drops raises ConnectionLost and stays broken until reconnect(); every reconnect bumps
// generation(), which tells its users that what the server held for them (advisory locks,
// prepared statements) is gone. Nothing of libpq leaves the postgres/ folder.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/common/message.h"
#include "platform/store/backend.h"

namespace catalogo::postgres {

// The database setting as libpq is to read it when it names the server store: a
// "postgresql://" or "postgres://" URI, its scheme in any case (handed on in lower case, the
// only case libpq knows), or a keyword/value string that libpq accepts ("host=… dbname=…").
// Nothing when the setting is anything else (a file path).
std::optional<std::string> server_conninfo(std::string_view database);

// Owns one PGresult.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result& operator=(Result&&) = delete;
  Result(const Result&) = delete;
  ~Result() { PQclear(result_); }

  const PGresult* get() const { return result_; }
  int rows() const { return PQntuples(result_); }
  std::string_view text(int row, int column) const {
    return {PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column))};
  }
  bool flag(int row, int column) const { return text(row, column) == "t"; }
  bool null(int row, int column) const { return PQgetisnull(result_, row, column) == 1; }
  std::int64_t integer(int row, int column) const;

 private:
  PGresult* result_;
};

// A statement the server refused, or a session that dropped. The store maps it into a
// RuntimeError at its edge, where the table and field are known (errors.h).
class Failure : public std::runtime_error {
 public:
  Failure(std::string sqlstate, Message message, bool connection_lost)
      : std::runtime_error(message.english()),
        message_(std::move(message)),
        sqlstate_(std::move(sqlstate)),
        connection_lost_(connection_lost) {}
  // What failed: the server's or libpq's own text, or the session's message.
  const Message& message() const { return message_; }
  // The server's SQLSTATE ("42501"); empty when the failure never reached the server.
  const std::string& sqlstate() const { return sqlstate_; }
  bool connection_lost() const { return connection_lost_; }

 private:
  Message message_;
  std::string sqlstate_;
  bool connection_lost_;
};

// A statement parameter: text, or SQL NULL.
using Param = std::optional<std::string>;

class Session {
 public:
  // Logs in, into the settings' company schema when they name one (making it first with
  // `make_company`). Throws RuntimeError (kind Open) when the server cannot be reached or
  // refuses the login, or the company is missing or not this login's to use; the message
  // never holds the password.
  explicit Session(const ConnectionSettings& settings, bool make_company = false);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one of the program's statements with its parameters, preparing it on first use.
  // Throws Failure (connection_lost() when the session has dropped, now or before).
  Result execute(const std::string& sql, const std::vector<Param>& params);
  // Several of them in one round trip (a pipeline): run in order, each seeing what was
  // committed before it started; their results in order. Those new to the session are
  // prepared within the same pipeline. Throws Failure for the first that failed (those after
  // it did not run).
  struct Statement {
    const std::string* sql;
    std::vector<Param> params;
  };
  std::vector<Result> execute_all(const std::vector<Statement>& statements);
  // One of the program's statements whose rows come one at a time as the server sends them
  // (libpq's single-row mode): `row` gets each (a result of one row) while the rest are on
  // their way, so millions of rows never sit in memory. Each wait for the next row is bounded
  // by the answer time. An exception from `row` cancels the statement, drops the rows still
  // coming and propagates; the session goes on. Throws Failure (after rows were handed on,
  // when the statement fails or the session drops part way).
  void stream(const std::string& sql, const std::vector<Param>& params, const std::function<void(const Result&)>& row);
  // The same for program-made statements without parameters, run as they are (schema,
  // transactions). Throws Failure.
  Result run(const std::string& sql);

  // COPY … FROM STDIN of `sql`: `produce` appends rows in COPY text format to its buffer and
  // returns false when there are no more. An exception from `produce` ends the copy with an
  // error (the caller's transaction is then to be rolled back) and propagates. Throws
  // Failure when the server refuses the rows.
  void copy_in(const std::string& sql, const std::function<bool(std::string&)>& produce);

  // Within its life the session's waits are unbounded: a load's copy and index builds take
  // as long as the rows make them.
  class UnboundedWaits {
   public:
    explicit UnboundedWaits(Session& session) : session_(session) { session_.bounded_ = false; }
    ~UnboundedWaits() { session_.bounded_ = true; }
    UnboundedWaits(const UnboundedWaits&) = delete;
    UnboundedWaits& operator=(const UnboundedWaits&) = delete;

   private:
    Session& session_;
  };

  // Whether the session is still up, as far as libpq knows.
  bool healthy() const;
  // Logs in again (a new server session). Throws Failure (connection_lost()) when the
  // server still cannot be reached.
  void reconnect();
  std::uint64_t generation() const { return generation_; }

 private:
  void connect();
  void configure();
  // Whether the company's schema is there and this login may use it; made first when
  // missing with `make`. Throws RuntimeError naming the company otherwise.
  void enter_company(bool make);
  // The result of the statement just sent (the first failure, else the last result, as
  // PQexec gives), waiting no longer than the bound. Throws Failure (connection_lost())
  // when the server has not answered by then, the session dropped.
  PGresult* await_result();
  // When the statement sent now must have been answered by.
  std::chrono::steady_clock::time_point answer_deadline() const;
  // The next result of what was sent (nullptr at the end of a statement's results),
  // waiting no longer than `deadline`. Throws Failure (connection_lost()) past it, the
  // session dropped.
  PGresult* next_result(std::chrono::steady_clock::time_point deadline);
  // Whether the server has something to read before `deadline`.
  bool readable_before(std::chrono::steady_clock::time_point deadline) const;
  // After a stream's reader gave up: asks the server to stop the statement and reads what
  // was still coming, so the session is ready for the next one (dropped if that cannot be).
  void abandon_stream();
  // Throws Failure unless `result` reports success.
  void check(const PGresult* result) const;
  // The name of the statement prepared for `sql`, preparing it when it is new.
  const std::string& prepared(const std::string& sql, int parameters);
  std::string scrubbed(std::string message) const;

  std::vector<std::string> keywords_;
  std::vector<std::string> values_;
  std::vector<std::string> secrets_;  // passwords to keep out of every message
  std::string company_;               // the schema of the company's catalogue; "" for none
  PGconn* conn_ = nullptr;
  int answer_seconds_;
  bool bounded_ = true;
  std::uint64_t generation_ = 0;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> name
};

}  // namespace catalogo::postgres
