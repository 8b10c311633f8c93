// What the server-store tests share: the throw-away server that make test starts (its URI in
// CATALOGO_TEST_PG_URI), a schema of each test's own (so tests run in parallel on one
// database), a plain libpq session that plays "another program" (psql, a report) and
// inspects the server, and a small account table shaped like the catalogue.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors/runtime_error.h"
#include "platform/store/backend.h"
#include "platform/store/contract_fixture.h"
#include "platform/store/postgres/connection.h"

namespace catalogo::pg_test {

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// The URI with one more connection parameter.
inline std::string with_parameter(const std::string& uri, const std::string& parameter) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + parameter;
}

// The catalogue's shape, small: four number segments, a description, a type and a balance.
inline TableDef account_table() {
  TableDef table;
  table.name = "CATCUE";
  table.fields = {{"CUENTA", FieldType::Character, 4, 0},      {"SUBCUENTA", FieldType::Character, 4, 0},
                  {"SSUBCUENTA", FieldType::Character, 4, 0},  {"AUXILIAR", FieldType::Character, 4, 0},
                  {"DESCRIPCIO", FieldType::Character, 30, 0}, {"TIPO", FieldType::Character, 10, 0},
                  {"INIENE", FieldType::Numeric, 15, 2}};
  table.orders = {{"NUMCUENTA", {"CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR"}, false},
                  {"NOMCTA", {"DESCRIPCIO"}, true}};
  return table;
}

// A plain session, as another program would have one. Statements take parameters.
class Sql {
 public:
  explicit Sql(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn_));
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  ~Sql() { PQfinish(conn_); }
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  // Rows of the result, each a list of texts. Throws on an error, with the server's message.
  std::vector<std::vector<std::string>> rows(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    PGresult* result =
        PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const auto status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      std::string message = PQresultErrorMessage(result);
      PQclear(result);
      throw std::runtime_error(sql + ": " + message);
    }
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < PQntuples(result); ++r) {
      auto& row = out.emplace_back();
      for (int c = 0; c < PQnfields(result); ++c) row.emplace_back(PQgetvalue(result, r, c));
    }
    PQclear(result);
    return out;
  }
  std::string value(const std::string& sql, const std::vector<std::string>& params = {}) {
    auto result = rows(sql, params);
    if (result.empty() || result[0].empty()) throw std::runtime_error(sql + ": no value");
    return result[0][0];
  }
  // Several statements without parameters (schema changes).
  void run(const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    const auto status = PQresultStatus(result);
    std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw std::runtime_error(sql + ": " + message);
  }

 private:
  PGconn* conn_;
};

// The run-time error a body throws, or nothing: the contract suite's.
using contract::error_of;

// Each test in a schema of its own on the test server, dropped at the end; skipped when no
// server was started for the tests.
class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_uri_ = env("CATALOGO_TEST_PG_URI");
    if (base_uri_.empty()) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    static std::atomic<int> serial{0};
    schema_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    admin_ = std::make_unique<Sql>(base_uri_);
    admin_->run("CREATE SCHEMA " + schema_);
    uri_ = with_parameter(base_uri_, "options=-csearch_path%3D" + schema_);
    sql_ = std::make_unique<Sql>(uri_);
  }

  void TearDown() override {
    if (admin_) admin_->run("DROP SCHEMA " + schema_ + " CASCADE");
  }

  ConnectionSettings settings() const { return ConnectionSettings{uri_, "", ""}; }
  std::unique_ptr<Connection> connect() const { return postgres::open_connection(settings()); }

  // Account n: the number 1000 followed by n in twelve digits, the description "CUENTA n"
  // unless given, n cents.
  static NewRecord account(int n, const std::string& description = "", bool deleted = false) {
    char digits[13];
    std::snprintf(digits, sizeof digits, "%012d", n);
    const std::string number = digits;
    NewRecord record;
    record.deleted = deleted;
    record.values = {std::string("1000"),
                     number.substr(0, 4),
                     number.substr(4, 4),
                     number.substr(8, 4),
                     description.empty() ? "CUENTA " + std::to_string(n) : description,
                     std::string(),
                     Decimal(n, 2)};
    return record;
  }

  void load(Connection& connection, const std::vector<NewRecord>& records) {
    std::size_t i = 0;
    connection.load(table_, [&](NewRecord& record) {
      if (i == records.size()) return false;
      record = records[i++];
      return true;
    });
  }

  // A connection with the table made and accounts 1 … n loaded, described as given.
  std::unique_ptr<Connection> connect_with_descriptions(const std::vector<std::string>& descriptions) {
    auto connection = connect();
    connection->create_table(table_);
    std::vector<NewRecord> records;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
      records.push_back(account(static_cast<int>(i) + 1, descriptions[i]));
    }
    load(*connection, records);
    return connection;
  }

  // A connection with the table made and accounts 1 … count loaded.
  std::unique_ptr<Connection> connect_with_accounts(int count) {
    auto connection = connect();
    connection->create_table(table_);
    std::vector<NewRecord> records;
    for (int n = 1; n <= count; ++n) records.push_back(account(n));
    load(*connection, records);
    return connection;
  }

  std::string base_uri_;
  std::string uri_;  // the base URI, in this test's schema
  std::string schema_;
  TableDef table_ = account_table();
  std::unique_ptr<Sql> admin_;  // outside the schema (creates and drops it)
  std::unique_ptr<Sql> sql_;    // another program, in the schema
};

}  // namespace catalogo::pg_test
