// Record locks on the server are the session's: a holder whose process dies or whose session
// the server ends loses them at once. A dropped session is reported as a retryable lost
// connection (never hidden), and a reconnect works again with every lock gone. A streamed
// scan that the server cuts short is such a loss; one its reader leaves leaves the session ready.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/store/connect/open_connection.h"
#include "platform/store/postgres_fixture.h"
#include "platform/store/store_errors.h"
#include "support/latency_proxy.h"

namespace catalogo::pg_test {
namespace {

using namespace std::chrono_literals;

class PgSessionTest : public PgTest {
 protected:
  // The server process of the session that holds the lock on `recno` of the table.
  std::string lock_holder(std::int64_t recno) {
    return sql_->value(
        "SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND classid = 'catcue'::regclass::oid "
        "AND objid = $1::oid AND objsubid = 2",
        {std::to_string(recno)});
  }

  // Polls `body` until it holds, for at most `limit`.
  template <class F>
  static bool eventually(F&& body, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!body()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
};

TEST_F(PgSessionTest, TwoHandlesOfOneConnectionAreTwoUsers) {
  auto connection = connect_with_accounts(3);
  auto mine = connection->open_table(table_);
  auto theirs = connection->open_table(table_);
  ASSERT_TRUE(mine->try_lock(2));
  EXPECT_FALSE(theirs->try_lock(2));
  EXPECT_FALSE(theirs->holds_lock(2));
  EXPECT_TRUE(theirs->try_lock(3));
  EXPECT_NE(lock_holder(2), lock_holder(3));
  mine->unlock_all();
  EXPECT_FALSE(mine->holds_lock(2));
  EXPECT_TRUE(theirs->try_lock(2));
}

// A pipeline's statements new to the session are prepared within it: the first lock and read,
// and the first save, are one round trip each too; the session goes on with them prepared.
TEST_F(PgSessionTest, StatementsNewToTheSessionArePreparedInTheirPipeline) {
  auto connection = connect_with_accounts(3);
  catalogo::testing::LatencyProxy proxy(catalogo::testing::LatencyProxy::upstream_of(base_uri_),
                                        std::chrono::microseconds(0));
  auto far = postgres::open_connection({catalogo::testing::LatencyProxy::uri_through(uri_, proxy.port()), "", ""});
  auto mine = far->open_table(table_);
  const int description = table_.field_index("DESCRIPCIO");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "new to the session" : "prepared already");
    std::uint64_t before = proxy.round_trips();
    const LockedRead read = mine->relock(2, 1);
    EXPECT_EQ(proxy.round_trips() - before, 1u);
    ASSERT_TRUE(read.locked && read.record);
    before = proxy.round_trips();
    const std::string text = round == 0 ? "Primera" : "Segunda";
    const Saved saved = mine->save(2, read.record->revision, {{{description, text}}, false, std::nullopt}, 1);
    EXPECT_EQ(proxy.round_trips() - before, 1u);
    EXPECT_TRUE(saved.locked && saved.written);
    ASSERT_TRUE(saved.record);
    EXPECT_EQ(std::get<std::string>(saved.record->values.at(static_cast<std::size_t>(description))).substr(0, 7), text);
    EXPECT_FALSE(mine->holds_lock(2));
  }
}

// RLOCK's release, lock and read go as one pipeline: one round trip on the network, the read
// seeing what was committed before it; refused, nothing is held and the record not read; a
// record no longer there is not read; the session goes on as before after each.
TEST_F(PgSessionTest, ALockAndItsReadAreOneRoundTrip) {
  auto connection = connect_with_accounts(3);
  auto other = connection->open_table(table_);
  catalogo::testing::LatencyProxy proxy(catalogo::testing::LatencyProxy::upstream_of(base_uri_),
                                        std::chrono::microseconds(0));
  auto far = postgres::open_connection({catalogo::testing::LatencyProxy::uri_through(uri_, proxy.port()), "", ""});
  auto mine = far->open_table(table_);
  ASSERT_TRUE(mine->try_lock(1));
  sql_->run("UPDATE catcue SET descripcio = 'Cambiada' WHERE recno = 2");
  mine->relock(2, 1);  // the statements prepared once
  mine->unlock_all();

  const std::uint64_t before = proxy.round_trips();
  const LockedRead read = mine->relock(2, 1);
  EXPECT_EQ(proxy.round_trips() - before, 1u);
  ASSERT_TRUE(read.locked);
  ASSERT_TRUE(read.record);
  EXPECT_EQ(read.record->recno, 2);
  EXPECT_EQ(std::get<std::string>(read.record->values.at(static_cast<std::size_t>(table_.field_index("DESCRIPCIO"))))
                .substr(0, 8),
            "Cambiada");
  EXPECT_FALSE(read.record->key.empty()) << "with its key in the order asked for";
  EXPECT_TRUE(mine->holds_lock(2));
  EXPECT_FALSE(other->try_lock(2));
  EXPECT_TRUE(other->try_lock(1)) << "the lock held before was released";

  const LockedRead refused = mine->relock(1, 1);
  EXPECT_FALSE(refused.locked);
  EXPECT_FALSE(refused.record);
  EXPECT_FALSE(mine->holds_lock(2));
  EXPECT_TRUE(other->try_lock(2)) << "released all the same";

  const LockedRead gone = mine->relock(99, 1);
  EXPECT_TRUE(gone.locked);
  EXPECT_FALSE(gone.record);
  EXPECT_EQ(mine->next_n(1, std::nullopt, Visibility::VisibleOnly, 2).size(), 2u) << "the session goes on";
}

TEST_F(PgSessionTest, AUserWithOneTableCostsTheServerOneSession) {
  connect_with_accounts(3);
  const std::string named = with_parameter(uri_, "application_name=" + schema_);
  auto sessions = [&] {
    return sql_->value("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", {schema_});
  };
  auto connection = postgres::open_connection({named, "", ""});
  auto first = connection->open_table(table_);
  EXPECT_EQ(sessions(), "1");
  auto second = connection->open_table(table_);
  EXPECT_EQ(sessions(), "2");
  // The shared session still does the connection's own work, locks or not.
  ASSERT_TRUE(first->try_lock(1));
  load(*connection, {account(4)});
  EXPECT_EQ(first->record_count(), 4);
  EXPECT_TRUE(first->holds_lock(1));
  EXPECT_FALSE(second->try_lock(1));
}

TEST_F(PgSessionTest, AKilledHoldersLockIsFreed) {
  connect_with_accounts(3);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The holder: locks record 2, says so, and waits to be killed.
    close(ready[0]);
    char answer = 'n';
    try {
      auto connection = postgres::open_connection(settings());
      auto table = connection->open_table(table_);
      if (table->try_lock(2)) {
        answer = 'y';
      }
      if (write(ready[1], &answer, 1) != 1) {
        _exit(1);
      }
      for (;;) {
        pause();
      }
    } catch (...) {
      if (write(ready[1], &answer, 1) != 1) {
        _exit(1);
      }
      _exit(1);
    }
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'y');

  auto connection = connect();
  auto table = connection->open_table(table_);
  EXPECT_FALSE(table->try_lock(2));
  ASSERT_EQ(kill(child, SIGKILL), 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  // The server ends the holder's session as soon as it reads the closed socket.
  EXPECT_TRUE(eventually([&] { return table->try_lock(2); }));
}

TEST_F(PgSessionTest, ASessionEndedByTheServerIsARetryableLostConnection) {
  auto connection = connect_with_accounts(3);
  auto table = connection->open_table(table_);
  auto record = table->fetch(2, 1);
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(table->try_lock(2));

  // As an administrator (or a server restart) would; waits until that session has ended.
  ASSERT_EQ(sql_->value("SELECT pg_terminate_backend($1::int, 10000)", {lock_holder(2)}), "t");

  const auto lost = error_of([&] { table->first(1, Visibility::VisibleOnly); });
  ASSERT_TRUE(lost.has_value()) << "a read on an ended session succeeded";
  EXPECT_EQ(lost->info().kind, ErrorKind::ConnectionLost);
  EXPECT_TRUE(lost->info().can_retry);
  EXPECT_EQ(lost->info().sub_code, store_errors::kConnectionLost);
  EXPECT_EQ(lost->info().filename, "CATCUE");
  EXPECT_FALSE(table->holds_lock(2));

  // The lock went with the session: another user can take it now.
  auto other = connection->open_table(table_);
  EXPECT_TRUE(other->try_lock(2));
  other->unlock_all();

  connection->reconnect();
  auto again = table->first(1, Visibility::VisibleOnly);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->recno, 1);
  EXPECT_FALSE(table->holds_lock(2));
  // A write on the strength of the lost lock is refused; locked again, it goes through.
  const auto refused = error_of([&] { table->write_fields(2, record->revision, {{4, std::string("NUEVA")}}); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->info().kind, ErrorKind::LockRequired);
  ASSERT_TRUE(table->try_lock(2));
  EXPECT_GT(table->write_fields(2, record->revision, {{4, std::string("NUEVA")}}).value_or(0), record->revision);
  EXPECT_EQ(sql_->value("SELECT descripcio FROM catcue WHERE recno = 2"), "NUEVA");
}

TEST_F(PgSessionTest, UnlockingOnAnEndedSessionHasNothingLeftToRelease) {
  auto connection = connect_with_accounts(2);
  auto table = connection->open_table(table_);
  ASSERT_TRUE(table->try_lock(1));
  ASSERT_EQ(sql_->value("SELECT pg_terminate_backend($1::int, 10000)", {lock_holder(1)}), "t");
  // Noticed by the next statement; the unlock then releases what is left, which is nothing.
  const auto lost = error_of([&] { table->record_count(); });
  ASSERT_TRUE(lost.has_value());
  EXPECT_EQ(lost->info().kind, ErrorKind::ConnectionLost);
  EXPECT_NO_THROW(table->unlock_all());
  EXPECT_FALSE(table->holds_lock(1));
}

// A scan streams one statement's rows: a table of its own, with more rows than the sockets
// between the server and the program hold (so that the server is still sending when the
// scan is cut), read through a connection whose session the server lists under `name_`.
class PgScanTest : public PgSessionTest {
 protected:
  static constexpr int kAccounts = 30000;

  void SetUp() override {
    PgSessionTest::SetUp();
    if (IsSkipped()) return;
    connect_with_accounts(kAccounts);
    name_ = "scan_" + schema_;
    connection_ = postgres::open_connection({with_parameter(uri_, "application_name=" + name_), "", ""});
    table_store_ = connection_->open_table(table_);
  }

  // How many records a scan of the order gives, each checked to come in record-number order
  // (in account-number order as well: the accounts are numbered as they were loaded).
  int scan_in_full(int order, Visibility visibility) {
    int seen = 0;
    table_store_->scan(order, visibility, [&](const StoredRecord& record) { EXPECT_EQ(record.recno, ++seen); });
    return seen;
  }

  std::string name_;
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<TableStore> table_store_;
};

// A session the server ends part way through a scan: a lost connection after the records
// already given, never a short scan passed off as whole; a reconnect scans again in full.
TEST_F(PgScanTest, ASessionEndedPartWayIsALostConnection) {
  int seen = 0;
  const auto lost = error_of([&] {
    table_store_->scan(1, Visibility::VisibleOnly, [&](const StoredRecord& record) {
      EXPECT_EQ(record.recno, ++seen);
      if (seen == 100) {
        // Not waiting for the session to end: it may be blocked sending to this very reader,
        // which reads on only when this returns.
        ASSERT_EQ(sql_->value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                              "application_name = $1",
                              {name_}),
                  "t");
      }
    });
  });
  ASSERT_TRUE(lost.has_value()) << "a scan cut short ended as if whole, after " << seen << " records";
  EXPECT_EQ(lost->info().kind, ErrorKind::ConnectionLost);
  EXPECT_EQ(lost->info().filename, "CATCUE");
  EXPECT_GE(seen, 100);
  EXPECT_LT(seen, kAccounts);

  connection_->reconnect();
  EXPECT_EQ(scan_in_full(1, Visibility::VisibleOnly), kAccounts);
}

// A reader that gives up part way (its file cannot be written): its own error comes through,
// the server stops sending, and the session is ready for the next statement.
TEST_F(PgScanTest, AReaderLeavingPartWayLeavesTheSessionReady) {
  int seen = 0;
  EXPECT_THROW(table_store_->scan(0, Visibility::All,
                                  [&](const StoredRecord&) {
                                    if (++seen == 10) throw std::runtime_error("the disk is full");
                                  }),
               std::runtime_error);
  EXPECT_EQ(seen, 10);
  EXPECT_EQ(sql_->value("SELECT state FROM pg_stat_activity WHERE application_name = $1", {name_}), "idle");
  const auto first = table_store_->first(1, Visibility::VisibleOnly);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->recno, 1);
  EXPECT_EQ(scan_in_full(0, Visibility::All), kAccounts);
}

// A server that stops answering (its backend stopped, as a stalled machine or network would
// leave it) is a lost connection once the answer time has passed, not a frozen program;
// Retry then connects again and the session goes on.
TEST_F(PgSessionTest, AStalledServerIsALostConnectionOnceTheAnswerTimeHasPassed) {
  connect_with_accounts(3);
  const std::string name = "stalled_" + schema_;
  ConnectionSettings settings{with_parameter(uri_, "application_name=" + name), "", ""};
  settings.answer_seconds = 2;
  auto connection = postgres::open_connection(settings);
  auto table = connection->open_table(table_);
  ASSERT_TRUE(table->first(1, Visibility::VisibleOnly).has_value());
  // A read, and a lock with its read in one pipeline.
  const std::vector<std::function<void()>> calls = {
      [&] { table->seek(1, "1000", Visibility::VisibleOnly); },
      [&] { table->relock(2, 1); },
      [&] { table->scan(1, Visibility::VisibleOnly, [](const StoredRecord&) {}); },
  };
  for (const auto& call : calls) {
    const std::string backend = sql_->value(
        "SELECT pid FROM pg_stat_activity WHERE application_name = $1 ORDER BY backend_start DESC LIMIT 1", {name});
    ASSERT_FALSE(backend.empty());
    ASSERT_EQ(kill(std::stoi(backend), SIGSTOP), 0);
    auto read = std::async(std::launch::async, [&] { return error_of(call); });
    const bool answered = read.wait_for(60s) == std::future_status::ready;
    kill(std::stoi(backend), SIGCONT);
    ASSERT_TRUE(answered) << "the call waited on the stalled server";
    const auto lost = read.get();
    ASSERT_TRUE(lost.has_value()) << "a call on a stalled server succeeded";
    EXPECT_EQ(lost->info().kind, ErrorKind::ConnectionLost);
    EXPECT_TRUE(lost->info().can_retry);
    EXPECT_EQ(lost->info().sub_code, store_errors::kConnectionLost);
    connection->reconnect();
  }
  const auto again = table->first(1, Visibility::VisibleOnly);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->recno, 1);
}

}  // namespace
}  // namespace catalogo::pg_test
