// What the work area and the workspace do with failures: each goes to the error handler at
// the point where it happens; Retry repeats the operation (after a lost connection it first
// reconnects, reopens the table and counts every lock as lost), Default lets it fail. The
// open made without a default connection connects first, so a Retry after the database
// appears opens it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "catalog/catcue.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/store_errors.h"
#include "platform/store/store_wrappers.h"
#include "platform/store/workspace.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

// Answers each error with the next of its scripted actions, after running the hook given
// for it; records what it was handed.
class ScriptedHandler final : public ErrorHandler {
 public:
  struct Answer {
    ErrorAction action;
    std::function<void()> before = {};
  };
  std::vector<Answer> answers;
  std::vector<ErrorInfo> seen;

  ErrorAction handle(const RuntimeError& error) override {
    seen.push_back(error.info());
    if (seen.size() > answers.size()) throw error;
    const Answer answer = answers[seen.size() - 1];
    if (answer.before) answer.before();
    return answer.action;
  }
};

// What the flaky doubles share with the test: the operation to fail next, and counts.
struct Faults {
  std::string fail_on;  // the name of the store operation that loses the connection, once
  int opens = 0;
  int reconnects = 0;
  // Reconnections to refuse, each with this error, before one goes through.
  int refused_reconnects = 0;
  std::function<RuntimeError()> reconnect_error;
};

// A store that loses its connection once, on the operation named, before doing it.
class FlakyStore final : public TableStoreWrapper {
 public:
  FlakyStore(std::unique_ptr<TableStore> target, Faults& faults)
      : TableStoreWrapper(std::move(target)), faults_(faults) {}

  std::int64_t record_count() override { return trip("record_count"), TableStoreWrapper::record_count(); }
  std::optional<StoredRecord> first(int order, Visibility v) override {
    return trip("first"), TableStoreWrapper::first(order, v);
  }
  std::optional<StoredRecord> last(int order, Visibility v) override {
    return trip("last"), TableStoreWrapper::last(order, v);
  }
  std::optional<StoredRecord> next(int order, const Position& from, Visibility v) override {
    return trip("next"), TableStoreWrapper::next(order, from, v);
  }
  std::optional<StoredRecord> previous(int order, const Position& from, Visibility v) override {
    return trip("previous"), TableStoreWrapper::previous(order, from, v);
  }
  SeekResult seek(int order, std::string_view value, Visibility v) override {
    return trip("seek"), TableStoreWrapper::seek(order, value, v);
  }
  std::optional<StoredRecord> fetch(std::int64_t recno, int order) override {
    return trip("fetch"), TableStoreWrapper::fetch(recno, order);
  }
  LockedRead relock(std::int64_t recno, int order) override {
    return trip("relock"), TableStoreWrapper::relock(recno, order);
  }
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override {
    return trip("write_fields"), TableStoreWrapper::write_fields(recno, revision, writes);
  }
  void flush() override {
    trip("flush");
    TableStoreWrapper::flush();
  }

 private:
  void trip(const char* operation) {
    if (faults_.fail_on != operation) return;
    faults_.fail_on.clear();
    throw store_errors::connection_lost("CATCUE", "the test cut the connection");
  }
  Faults& faults_;
};

// A connection whose tables are flaky, counting reconnections and opens.
class FlakyConnection final : public WrappingConnection<FlakyStore, Faults> {
 public:
  using WrappingConnection::WrappingConnection;
  std::unique_ptr<TableStore> open_table(const TableDef& table) override {
    ++state().opens;
    return WrappingConnection::open_table(table);
  }
  void reconnect() override {
    ++state().reconnects;
    if (state().refused_reconnects > 0) {
      --state().refused_reconnects;
      throw state().reconnect_error();
    }
    ConnectionWrapper::reconnect();
  }
};

class WorkAreaErrors : public ::testing::Test {
 protected:
  void SetUp() override { settings_ = {(folder_.path() / "catalogo.db").string(), "", ""}; }

  // The catalogue with three accounts, 1000, 2000 and 3000.
  void make_catalogue() {
    auto connection = open_connection(settings_, true);
    connection->create_table(catcue_table());
    int n = 0;
    connection->load(catcue_table(), [&](NewRecord& record) {
      if (n == 3) return false;
      ++n;
      record.values = account_values(std::to_string(n * 1000) + "000000000000", "Cuenta " + std::to_string(n));
      return true;
    });
  }

  // The table layer of the test, its connections flaky ones over the real store.
  Workspace& workspace() {
    if (!workspace_) {
      workspace_ = std::make_unique<Workspace>(handler_, [this](const ConnectionSettings& settings, bool create) {
        return std::make_unique<FlakyConnection>(open_connection(settings, create), faults_);
      });
      workspace_->register_table(catcue_table());
    }
    return *workspace_;
  }

  // The catalogue open in account-number order.
  WorkArea& flaky_area(bool read_only = false) {
    EXPECT_TRUE(workspace().connect(settings_));
    workspace().DBUSEAREA(true, "", "CATCUE", "CATCUE", true, read_only);
    WorkArea& area = workspace().area("CATCUE");
    area.ORDSETFOCUS("NUMCUENTA");
    return area;
  }

  testing::TempFolder folder_{"catalogo-errors"};
  ConnectionSettings settings_;
  ScriptedHandler handler_;
  Faults faults_;
  std::unique_ptr<Workspace> workspace_;
};

TEST_F(WorkAreaErrors, AnOpenWithoutTheDatabaseConnectsOnRetryOnceItIsThere) {
  Workspace& workspace = this->workspace();
  EXPECT_FALSE(workspace.connect(settings_));
  handler_.answers = {{ErrorAction::Retry, [&] { make_catalogue(); }}};
  workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  ASSERT_EQ(handler_.seen.size(), 1u);
  const ErrorInfo& error = handler_.seen[0];
  EXPECT_EQ(error.kind, ErrorKind::Open);
  EXPECT_EQ(error.description, "Open error");
  EXPECT_EQ(error.subsystem, "ADSCDX");
  EXPECT_EQ(error.filename, "CATCUE");
  EXPECT_EQ(error.sub_code, store_errors::kDatabaseUnreachable);
  EXPECT_TRUE(error.can_retry);
  EXPECT_TRUE(error.can_default);
  EXPECT_TRUE(workspace.connected());
  ASSERT_NE(workspace.current(), nullptr);
  EXPECT_EQ(workspace.area("catcue").RECCOUNT(), 3);
}

TEST_F(WorkAreaErrors, ADefaultedOpenLeavesNoAreaAndTheAliasIsMissingUntilOpened) {
  Workspace& workspace = this->workspace();
  EXPECT_FALSE(workspace.connect(settings_));
  handler_.answers = {{ErrorAction::Default}, {ErrorAction::Retry, [&] {
                                                 make_catalogue();
                                                 workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
                                               }}};
  workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  EXPECT_EQ(workspace.current(), nullptr);
  WorkArea& area = workspace.area("CATCUE");  // the handler opens it before its Retry
  ASSERT_EQ(handler_.seen.size(), 2u);
  EXPECT_EQ(handler_.seen[0].kind, ErrorKind::Open);
  EXPECT_EQ(handler_.seen[1].kind, ErrorKind::AliasMissing);
  EXPECT_EQ(handler_.seen[1].description, "Alias does not exist");
  EXPECT_EQ(handler_.seen[1].operation, "CATCUE");
  EXPECT_TRUE(handler_.seen[1].can_retry);
  EXPECT_FALSE(handler_.seen[1].can_default);
  EXPECT_EQ(area.alias(), "CATCUE");
  EXPECT_EQ(&workspace.select("catcue"), &area);
}

TEST_F(WorkAreaErrors, UnknownTablesAndAliasesInUseAreOpenErrors) {
  make_catalogue();
  Workspace& workspace = this->workspace();
  ASSERT_TRUE(workspace.connect(settings_));
  handler_.answers = {{ErrorAction::Default}, {ErrorAction::Default}};
  workspace.DBUSEAREA(true, "", "CATMOV", "CATMOV", true, false);
  workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  workspace.DBUSEAREA(true, "", "catcue", "catcue", true, false);
  ASSERT_EQ(handler_.seen.size(), 2u);
  EXPECT_EQ(handler_.seen[0].sub_code, store_errors::kUnknownTable);
  EXPECT_EQ(handler_.seen[0].filename, "CATMOV");
  EXPECT_EQ(handler_.seen[1].sub_code, store_errors::kAliasInUse);
  workspace.close_all();
  EXPECT_FALSE(workspace.connected());
  EXPECT_EQ(workspace.current(), nullptr);
}

TEST_F(WorkAreaErrors, AnOpenInTheCurrentAreaClosesWhatWasOpenThere) {
  make_catalogue();
  Workspace& workspace = this->workspace();
  ASSERT_TRUE(workspace.connect(settings_));
  workspace.DBUSEAREA(true, "", "CATCUE", "PRIMERO", true, false);
  workspace.DBUSEAREA(true, "", "CATCUE", "SEGUNDO", true, false);
  ASSERT_TRUE(workspace.area("SEGUNDO").RLOCK());  // record 1, released when the area closes
  workspace.DBUSEAREA(false, "", "CATCUE", "TERCERO", true, false);
  EXPECT_EQ(workspace.current(), &workspace.area("TERCERO"));
  EXPECT_TRUE(workspace.area("TERCERO").RLOCK());
  workspace.area("PRIMERO");  // still open
  handler_.answers = {{ErrorAction::Retry, [&] { workspace.DBUSEAREA(true, "", "CATCUE", "SEGUNDO", true, false); }}};
  workspace.area("SEGUNDO");
  ASSERT_EQ(handler_.seen.size(), 1u);
  EXPECT_EQ(handler_.seen[0].kind, ErrorKind::AliasMissing);  // closed by the open in its area
}

TEST_F(WorkAreaErrors, AnOpenNamingADriverOrExclusiveUseIsRefused) {
  make_catalogue();
  Workspace& workspace = this->workspace();
  ASSERT_TRUE(workspace.connect(settings_));
  handler_.answers = {{ErrorAction::Default}, {ErrorAction::Default}};
  workspace.DBUSEAREA(true, "DBFCDX", "CATCUE", "CATCUE", true, false);
  workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", false, false);
  ASSERT_EQ(handler_.seen.size(), 2u);
  EXPECT_EQ(handler_.seen[0].description, "Open error");
  EXPECT_EQ(handler_.seen[0].sub_code, store_errors::kUnknownDriver);
  EXPECT_EQ(handler_.seen[1].description, "Open error");
  EXPECT_EQ(handler_.seen[1].sub_code, store_errors::kExclusiveOpen);
  EXPECT_EQ(workspace.current(), nullptr);
  EXPECT_EQ(faults_.opens, 0);
}

TEST_F(WorkAreaErrors, RetryAfterALostConnectionReconnectsAndReopens) {
  make_catalogue();
  WorkArea& area = flaky_area();
  struct Case {
    const char* fails;
    std::function<void(WorkArea&)> operation;
    std::int64_t recno;  // where it ends
  };
  const std::vector<Case> cases = {
      {"first", [](WorkArea& a) { a.DBGOTOP(); }, 1},
      {"last", [](WorkArea& a) { a.DBGOBOTTOM(); }, 3},
      {"next", [](WorkArea& a) { a.DBSKIP(1); }, 3},
      {"previous", [](WorkArea& a) { a.DBSKIP(-1); }, 1},
      {"seek", [](WorkArea& a) { EXPECT_TRUE(a.DBSEEK("3000", false)); }, 3},
      {"fetch", [](WorkArea& a) { a.DBGOTO(1); }, 1},
      {"record_count", [](WorkArea& a) { a.DBGOTO(99); }, 4},
      {"relock", [](WorkArea& a) { EXPECT_TRUE(a.RLOCK()); }, 2},
      {"flush", [](WorkArea& a) { a.commit(); }, 2},
  };
  int reconnects = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fails);
    area.DBGOTO(2);
    handler_.answers.push_back({ErrorAction::Retry});
    faults_.fail_on = c.fails;
    c.operation(area);
    EXPECT_TRUE(faults_.fail_on.empty());  // the failure happened
    EXPECT_EQ(area.RECNO(), c.recno);
    EXPECT_EQ(faults_.reconnects, ++reconnects);
    EXPECT_EQ(faults_.opens, 1 + reconnects);
    ASSERT_EQ(handler_.seen.size(), static_cast<std::size_t>(reconnects));
    EXPECT_EQ(handler_.seen.back().kind, ErrorKind::ConnectionLost);
    EXPECT_EQ(handler_.seen.back().sub_code, store_errors::kConnectionLost);
    EXPECT_TRUE(handler_.seen.back().can_retry);
  }
}

// A Retry whose reconnect fails shows the box the loss first showed, table name and all,
// however the store words its failed reconnect.
TEST_F(WorkAreaErrors, AFailedReconnectShowsTheSameBoxAgain) {
  struct Case {
    const char* store;
    std::function<RuntimeError()> error;
  };
  const std::vector<Case> cases = {
      {"server", [] { return store_errors::connection_lost("", "could not connect to server"); }},
      {"embedded",
       [] { return store_errors::connection_error(store_errors::kDatabaseUnreachable, "no database file"); }},
  };
  make_catalogue();
  WorkArea& area = flaky_area();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.store);
    handler_.seen.clear();
    handler_.answers = {{ErrorAction::Retry}, {ErrorAction::Retry}, {ErrorAction::Retry}};
    faults_.refused_reconnects = 2;
    faults_.reconnect_error = c.error;
    faults_.fail_on = "next";
    area.DBGOTO(1);
    area.DBSKIP(1);
    EXPECT_EQ(area.RECNO(), 2);  // the third Retry went through
    ASSERT_EQ(handler_.seen.size(), 3u);
    for (const ErrorInfo& seen : handler_.seen) {
      EXPECT_EQ(RuntimeError::first_line(seen), "Error ADSCDX/7104  Connection lost: CATCUE");
      EXPECT_EQ(seen.kind, ErrorKind::ConnectionLost);
      EXPECT_TRUE(seen.can_retry);
    }
    EXPECT_EQ(handler_.seen[1].detail.english(), c.error().info().detail.english());  // why the reconnect failed
  }
}

// The lock RLOCK took is lost with the connection and taken again by the write's Retry;
// a write that never had its lock is refused after a reconnect as before it.
TEST_F(WorkAreaErrors, ALockLostWithTheConnectionIsTakenAgainByTheWrite) {
  make_catalogue();
  WorkArea& area = flaky_area();
  area.DBGOTO(2);
  ASSERT_TRUE(area.RLOCK());
  handler_.answers = {{ErrorAction::Retry}};
  faults_.fail_on = "write_fields";
  area.FIELDPUT("DESCRIPCIO", std::string("Nueva"));
  EXPECT_EQ(faults_.reconnects, 1);
  EXPECT_EQ(handler_.seen.size(), 1u);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), "Nueva                         ");
  area.DBUNLOCK();

  area.DBGOTO(3);
  handler_.answers.push_back({ErrorAction::Retry});
  faults_.fail_on = "fetch";
  area.DBSKIP(0);
  EXPECT_EQ(faults_.reconnects, 2);
  const auto error = [&]() -> std::optional<RuntimeError> {
    try {
      area.FIELDPUT("DESCRIPCIO", std::string("Otra"));
      return std::nullopt;
    } catch (const RuntimeError& e) {
      return e;
    }
  }();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().description, "Lock required");
  area.DBSKIP(0);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), "Cuenta 3                      ");
}

TEST_F(WorkAreaErrors, DefaultLetsTheOperationFailAndTheAreaStayWhereItWas) {
  make_catalogue();
  WorkArea& area = flaky_area();
  area.DBGOTO(2);
  handler_.answers = {{ErrorAction::Default}, {ErrorAction::Default}};
  faults_.fail_on = "next";
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 2);
  EXPECT_FALSE(area.EOF_());
  // A refused RLOCK under Default locks nothing and says so.
  faults_.fail_on = "relock";
  EXPECT_FALSE(area.RLOCK());
  EXPECT_EQ(faults_.reconnects, 0);
}

TEST_F(WorkAreaErrors, AReadOnlyAreaRefusesWrites) {
  make_catalogue();
  WorkArea& area = flaky_area(true);
  area.DBGOTO(1);
  ASSERT_TRUE(area.RLOCK());
  for (const auto& write : std::vector<std::function<void()>>{[&] { area.DBDELETE(); },
                                                              [&] { area.FIELDPUT("TIPO", std::string("Activo")); }}) {
    try {
      write();
      ADD_FAILURE() << "written";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.info().description, "Write not allowed");
      EXPECT_EQ(error.info().sub_code, store_errors::kWriteNotAllowed);
    }
  }
  EXPECT_FALSE(area.DELETED());

  // A dialog owning the refusals is told Refused, the handler is not asked, nothing changes;
  // past its end they are the handler's again.
  const std::size_t asked = handler_.seen.size();
  {
    const WorkArea::OwnRefusals own(area);
    EXPECT_EQ(area.DBDELETE(), WorkArea::Replaced::Refused);
    EXPECT_EQ(area.REPLACE({{"TIPO", std::string("Pasivo")}}), WorkArea::Replaced::Refused);
    EXPECT_EQ(area.save({{"TIPO", std::string("Pasivo")}}), WorkArea::Replaced::Refused);
    WorkArea::After next = area.read_with_next();
    EXPECT_EQ(area.mark_deleted(next), WorkArea::Replaced::Refused);
    EXPECT_EQ(area.append(account_values("9999000000000000", "Nueva", "Activo")), WorkArea::Appended::Refused);
  }
  EXPECT_EQ(handler_.seen.size(), asked);
  EXPECT_EQ(area.RECNO(), 1);
  EXPECT_FALSE(area.DELETED());
  EXPECT_EQ(area.RECCOUNT(), 3);
  EXPECT_THROW(area.DBDELETE(), RuntimeError);
}

TEST_F(WorkAreaErrors, CommitAllMovesTheChangesIntoTheDatabaseFile) {
  make_catalogue();
  Workspace& workspace = this->workspace();
  ASSERT_TRUE(workspace.connect(settings_));
  workspace.DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
  workspace.DBUSEAREA(true, "", "CATCUE", "OTRO", true, false);
  EXPECT_EQ(workspace.current()->alias(), "OTRO");
  WorkArea& area = workspace.area("CATCUE");
  area.DBGOTO(3);
  ASSERT_TRUE(area.RLOCK());
  area.FIELDPUT("DESCRIPCIO", std::string("Capital contable"));
  area.DBUNLOCK();
  auto in_file = [&] {
    std::ifstream file(settings_.database, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.find("Capital contable") != std::string::npos;
  };
  EXPECT_FALSE(in_file());  // committed into the log so far
  workspace.DBCOMMITALL();
  EXPECT_TRUE(in_file());
  EXPECT_TRUE(handler_.seen.empty());
}

}  // namespace
}  // namespace catalogo
