// The backends the contract suite runs on, and its fixture.
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "platform/common/decimal.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"
#include "platform/store/postgres_fixture.h"
#include "support/temp_folder.h"

namespace catalogo::contract {
namespace {

// A database file in a temporary folder of the test's own, removed at the end.
class SqliteBackend final : public BackendUnderTest {
 public:
  ConnectionSettings settings() const override { return {(folder_.path() / "catalogo.db").string(), "", ""}; }

  // Opens a connection of its own for each call, as another program would, and returns the first
  // column of each row as text. An error in any step becomes an exception carrying the statement
  // and SQLite's message.
  std::vector<std::string> sql(const std::string& statement, const std::vector<std::string>& parameters) override {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(settings().database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      // SQLite can hand back a handle even when opening fails, and it has to be closed all the
      // same.
      sqlite3_close(db);
      throw std::runtime_error("cannot open the test database");
    }
    // Waits up to ten seconds for a lock held by another connection before the statement fails as
    // busy.
    sqlite3_busy_timeout(db, 10000);
    // "$1" is the server's spelling; SQLite numbers its parameters "?1".
    std::string text = statement;
    // Every dollar sign is changed, even inside a quoted text, so statements may use it only for
    // parameters.
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) text[at] = '?';
    sqlite3_stmt* prepared = nullptr;
    std::vector<std::string> rows;
    int code = sqlite3_prepare_v2(db, text.c_str(), -1, &prepared, nullptr);
    for (std::size_t i = 0; code == SQLITE_OK && i < parameters.size(); ++i) {
      code = sqlite3_bind_text(prepared, static_cast<int>(i) + 1, parameters[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    // A failed prepare or bind skips the loop; otherwise it steps until the code is neither OK nor
    // a row.
    while (code == SQLITE_OK || code == SQLITE_ROW) {
      code = sqlite3_step(prepared);
      if (code == SQLITE_ROW) {
        const auto* value = sqlite3_column_text(prepared, 0);
        rows.emplace_back(value == nullptr ? "" : reinterpret_cast<const char*>(value));
      }
    }
    // Copied before the statement and the connection are released, since the text belongs to the
    // connection.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(prepared);
    sqlite3_close(db);
    // Thrown only after both handles are released, so a failing statement leaks neither.
    if (code != SQLITE_DONE) throw std::runtime_error(statement + ": " + message);
    return rows;
  }

 private:
  testing::TempFolder folder_{"catalogo-store"};
};

// A schema of the test's own on the server make test started, dropped at the end.
class PostgresBackend final : public BackendUnderTest {
 public:
  // The process id keeps test programs running at once apart, and the serial separates backends
  // within one process: the second in process 4711 gets contract_4711_2. The schema is made before
  // the session whose search path names it.
  explicit PostgresBackend(const std::string& base_uri) : admin_(base_uri) {
    static std::atomic<int> serial{0};
    schema_ = "contract_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    admin_.run("CREATE SCHEMA " + schema_);
    // Every connection opened with this URI finds unqualified table names in the test's schema.
    // The %3D is an equals sign escaped for the URI.
    uri_ = pg_test::with_parameter(base_uri, "options=-csearch_path%3D" + schema_);
    session_ = std::make_unique<pg_test::Sql>(uri_);
  }
  ~PostgresBackend() override {
    // Closed first, because locks still held by an open session would make the drop wait.
    session_.reset();
    // A schema left behind is only clutter in a throw-away server; a destructor must not throw.
    try {
      // PostgreSQL refuses to drop a schema that still has tables in it unless CASCADE is given.
      admin_.run("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "could not drop %s: %s\n", schema_.c_str(), e.what());
    }
  }

  ConnectionSettings settings() const override { return {uri_, "", ""}; }

  std::vector<std::string> sql(const std::string& statement, const std::vector<std::string>& parameters) override {
    std::vector<std::string> rows;
    for (const auto& row : session_->rows(statement, parameters)) rows.push_back(row.empty() ? "" : row[0]);
    return rows;
  }

 private:
  pg_test::Sql admin_;
  std::string schema_;
  std::string uri_;
  std::unique_ptr<pg_test::Sql> session_;
};

}  // namespace

// Null means that the server store was asked for and no server is available; SetUp turns that into
// a skipped test.
std::unique_ptr<BackendUnderTest> make_backend(testing::Store store) {
  if (store == testing::Store::Embedded) return std::make_unique<SqliteBackend>();
  if (!testing::server_available()) return nullptr;
  return std::make_unique<PostgresBackend>(pg_test::env("CATALOGO_TEST_PG_URI"));
}

NewRecord record_of(const Account& account) {
  NewRecord record;
  record.deleted = account.deleted;
  record.values = account_values(account.number, account.description, account.tipo);
  return record;
}

void StoreContract::SetUp() {
  backend_ = make_backend(GetParam());
  // The skip also returns from SetUp, so the null backend is not used below.
  if (!backend_) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
  settings_ = backend_->settings();
  open_connection(settings_, true)->create_table(catcue_table());
  load(accounts());
}

// The loader calls back for one record at a time until it gets false: two accounts take three
// calls. The callback refers to locals, so it is good only during this call.
void StoreContract::load(const std::vector<Account>& more) {
  auto connection = open_connection(settings_, false);
  std::size_t next = 0;
  connection->load(catcue_table(), [&](NewRecord& record) {
    if (next == more.size()) return false;
    record = record_of(more[next++]);
    return true;
  });
}

// Each call adds a separate workspace with its own connection, so two calls act as two users. The
// workspace is held by pointer and keeps its address when more users are added; the area returned
// belongs to it.
WorkArea& StoreContract::open_user(bool hide_deleted) {
  auto& workspace = *users_.emplace_back(std::make_unique<Workspace>(errors_, open_connection));
  workspace.register_table(catcue_table());
  workspace.settings().hide_deleted = hide_deleted;
  if (!workspace.connect(settings_)) throw std::runtime_error("the test database cannot be reached");
  workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  return workspace.area("CATCUE");
}

// Joins the four parts of the account number: 1500, 0000, 0000 and 0000 give 1500000000000000.
std::string StoreContract::number(const WorkArea& area) {
  return area.field_text("CUENTA") + area.field_text("SUBCUENTA") + area.field_text("SSUBCUENTA") +
         area.field_text("AUXILIAR");
}

}  // namespace catalogo::contract
