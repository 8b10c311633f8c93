// The server store's statements run bare through libpq, for the ratios: the same SQL text the
// store prepares, on a plain session, every column of the row taken as text.
#include <libpq-fe.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "platform/store/field_codec.h"
#include "platform/store/postgres/schema.h"
#include "store/bench_store.h"

namespace catalogo::bench {
namespace {

class PostgresBare final : public BareQueries {
 public:
  explicit PostgresBare(std::string uri) : uri_(std::move(uri)), sql_(catcue_table()) { open(); }
  ~PostgresBare() override { PQfinish(conn_); }

  // Starts again from nothing, so the time covers closing the old session, connecting, the query
  // for lock_space_ and the first read with its statement prepared anew.
  void open_and_read_first() override {
    PQfinish(conn_);
    open();
    first(kOrderNumcuenta);
  }
  std::int64_t record_count() override { return std::stoll(value(sql_.count_sql())); }
  std::int64_t count_rows() override { return std::stoll(value("SELECT count(*) FROM " + sql_.table_name())); }
  BareRow first(int order) override {
    return row(sql_.move_sql(postgres::Move::First, order, Visibility::VisibleOnly), {});
  }
  BareRow last(int order) override {
    return row(sql_.move_sql(postgres::Move::Last, order, Visibility::VisibleOnly), {});
  }
  BareRow next(int order, const BareRow& from) override {
    return row(sql_.move_sql(postgres::Move::Next, order, Visibility::VisibleOnly),
               {from.key, std::to_string(from.recno)});
  }
  BareRow previous(int order, const BareRow& from) override {
    return row(sql_.move_sql(postgres::Move::Previous, order, Visibility::VisibleOnly),
               {from.key, std::to_string(from.recno)});
  }
  BareRow seek(int order, const std::string& key) override {
    return row(sql_.move_sql(postgres::Move::Seek, order, Visibility::VisibleOnly), {key});
  }

  void lock_write_unlock(std::int64_t recno, const std::string& tipo) override {
    const std::string number = std::to_string(recno);
    // The try form answers at once instead of waiting for another session. Its two int4 keys are
    // the table's oid, as open leaves it, and the record number.
    if (value("SELECT pg_try_advisory_lock($1::int4, $2::int4)", {lock_space_, number}) != "t") {
      throw std::runtime_error("the record is locked");
    }
    // RETURNING makes the UPDATE yield a result set, the only outcome run accepts. Outside a
    // transaction block the statement commits by itself, so the change is committed before the
    // lock is let go.
    value("UPDATE " + sql_.table_name() + " SET tipo = $1 WHERE recno = $2::bigint RETURNING revision", {tipo, number});
    value("SELECT pg_advisory_unlock_all()");
  }

 private:
  void open() {
    conn_ = PQconnectdb(uri_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
    // Prepared statements end with their session, so names kept from the old one would not exist
    // in this one.
    prepared_.clear();
    lock_space_ = value(sql_.table_oid_sql(), {sql_.table_name()});
    // An oid is an unsigned 32-bit number and the lock function takes a signed one, so the value
    // is wrapped: 16,400 stays as it is, 3,000,000,000 becomes -1,294,967,296.
    lock_space_ = std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoll(lock_space_))));
  }

  // Prepares a SQL text on its first use in the session and afterwards only executes it. The map
  // entry exists before its name is made, so the first is bare_1. The caller must PQclear the
  // result.
  PGresult* run(const std::string& sql, const std::vector<std::string>& params) {
    auto& name = prepared_[sql];
    if (name.empty()) {
      name = "bare_" + std::to_string(prepared_.size());
      PGresult* made = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr);
      const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
      PQclear(made);
      if (!ok) throw std::runtime_error(PQerrorMessage(conn_));
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& param : params) values.push_back(param.c_str());
    PGresult* result =
        PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      PQclear(result);
      throw std::runtime_error(PQerrorMessage(conn_));
    }
    return result;
  }

  // Gives the first column of the first row, or an empty string when there are no rows. The text
  // belongs to the result, so it is copied before PQclear.
  std::string value(const std::string& sql, const std::vector<std::string>& params = {}) {
    PGresult* result = run(sql, params);
    std::string out = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return out;
  }

  BareRow row(const std::string& sql, const std::vector<std::string>& params) {
    PGresult* result = run(sql, params);
    BareRow out;
    if (PQntuples(result) > 0) {
      // The values are dropped: the loop only charges the query with taking each column.
      for (int column = 0; column < PQnfields(result); ++column) PQgetvalue(result, 0, column);
      out.recno = std::stoll(PQgetvalue(result, 0, RecordRow::kRecno));
      out.key = PQgetvalue(result, 0, RecordRow::key_column(catcue_table()));
      out.found = true;
    }
    PQclear(result);
    return out;
  }

  std::string uri_;
  postgres::Schema sql_;
  PGconn* conn_ = nullptr;
  std::map<std::string, std::string> prepared_;
  std::string lock_space_;
};

// Initialised before main, so the backend is already listed when main asks; nothing reads the
// constant itself.
[[maybe_unused]] const bool registered = register_bare(
    [](const std::string& database) {
      return database.starts_with("postgresql://") || database.starts_with("postgres://");
    },
    [](const std::string& database) { return std::make_unique<PostgresBare>(database); });

}  // namespace
}  // namespace catalogo::bench
