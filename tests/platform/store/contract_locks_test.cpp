// Record locks on every backend: per record and per user, between two users of one process
// and between two processes, released by DBUNLOCK, by the next RLOCK and by the death of the
// holder (SIGKILL included); and writes refused without the lock.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <utility>

#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"
#include "platform/store/store_errors.h"

extern char** environ;

namespace catalogo::contract {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(60);

// store_lock_holder in a process of its own, talked to through pipes.
class LockHolder {
 public:
  LockHolder(const std::string& database, std::int64_t recno) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
    const std::string recno_text = std::to_string(recno);
    char* argv[] = {const_cast<char*>(CATALOGO_LOCK_HOLDER), const_cast<char*>(database.c_str()),
                    const_cast<char*>(recno_text.c_str()), nullptr};
    const int spawned = posix_spawn(&pid_, CATALOGO_LOCK_HOLDER, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
    if (spawned != 0) throw std::runtime_error("cannot start the lock holder");
  }
  ~LockHolder() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(output_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // The helper's next line; "" when it ends or says nothing before the deadline.
  std::string line() {
    std::string text;
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
      pollfd ready{output_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (poll(&ready, 1, static_cast<int>(left)) <= 0) break;
      char c;
      if (read(output_, &c, 1) != 1) break;
      if (c == '\n') return text;
      text.push_back(c);
    }
    return text;
  }
  // Ends its input: it releases the lock and says "released".
  void release() {
    close(input_);
    input_ = -1;
  }
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

// RLOCK until it succeeds or the deadline passes: a server notices a killed client's
// connection a moment after the process is gone.
bool lock_within_deadline(WorkArea& area) {
  const auto until = Clock::now() + kDeadline;
  while (Clock::now() < until) {
    if (area.RLOCK()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class Locks : public StoreContract {
 protected:
  std::vector<Account> accounts() const override {
    return {{"1000000000000000", "Activo"}, {"2000000000000000", "Pasivo"}, {"3000000000000000", "Capital"}};
  }
};

TEST_P(Locks, ARecordLockedByOneUserIsRefusedToAnother) {
  WorkArea& ana = open_user();
  WorkArea& beto = open_user();
  ana.DBGOTO(1);
  beto.DBGOTO(1);
  EXPECT_TRUE(ana.RLOCK());
  EXPECT_TRUE(ana.RLOCK());  // locking again what one holds
  EXPECT_FALSE(beto.RLOCK());
  beto.DBGOTO(2);
  EXPECT_TRUE(beto.RLOCK());  // other records stay free
  ana.DBUNLOCK();
  beto.DBGOTO(1);
  EXPECT_TRUE(beto.RLOCK());
}

TEST_P(Locks, RlockFirstReleasesTheUsersOtherLocks) {
  WorkArea& ana = open_user();
  WorkArea& beto = open_user();
  ana.DBGOTO(1);
  ASSERT_TRUE(ana.RLOCK());
  ana.DBGOTO(2);
  ASSERT_TRUE(ana.RLOCK());
  beto.DBGOTO(1);
  EXPECT_TRUE(beto.RLOCK());
  // A refused RLOCK leaves nothing locked: what was held before is released all the same.
  ana.DBGOTO(1);
  EXPECT_FALSE(ana.RLOCK());
  beto.DBGOTO(2);
  EXPECT_TRUE(beto.RLOCK());
}

TEST_P(Locks, AWriteWithoutTheLockIsRefused) {
  WorkArea& ana = open_user();
  ana.DBGOTO(1);
  auto check = [&](const char* what, const std::function<void()>& write) {
    SCOPED_TRACE(what);
    const auto error = error_of(write);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->info().description, "Lock required");
    EXPECT_EQ(error->info().kind, ErrorKind::LockRequired);
    EXPECT_EQ(error->info().sub_code, store_errors::kLockRequired);
    EXPECT_EQ(error->info().filename, "CATCUE");
    EXPECT_FALSE(error->info().can_retry);
    EXPECT_FALSE(error->info().can_default);
  };
  check("never locked", [&] { ana.FIELDPUT("DESCRIPCIO", std::string("Otra")); });
  ASSERT_TRUE(ana.RLOCK());
  ana.DBUNLOCK();
  check("unlocked", [&] { ana.DBDELETE(); });
  ASSERT_TRUE(ana.RLOCK());
  ana.DBGOTO(2);
  check("another record locked", [&] { ana.FIELDPUT("TIPO", std::string("Pasivo")); });
  ana.DBGOTO(99);
  check("end of file", [&] { ana.DBRECALL(); });

  WorkArea& reader = open_user(false);
  reader.DBGOTO(1);
  EXPECT_EQ(reader.field_text("DESCRIPCIO"), "Activo                        ");
  EXPECT_FALSE(reader.DELETED());
  reader.DBGOTO(2);
  EXPECT_EQ(reader.field_text("TIPO"), "          ");
}

// The work area refuses such a write before it reaches the store; the backend refuses it as
// well, for a caller that goes to the store directly.
TEST_P(Locks, TheBackendItselfRefusesAWriteWithoutTheLock) {
  auto connection = open_connection(settings_, false);
  auto table = connection->open_table(catcue_table());
  const auto record = table->fetch(1, 0);
  ASSERT_TRUE(record);
  const int description = catcue_table().field_index("DESCRIPCIO");
  const FieldValue otra = std::string("Otra") + std::string(26, ' ');  // at the field's width
  for (const auto& [what, write] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
           {"field",
            [&] {
              table->write_fields(1, record->revision, {{description, otra}});
            }},
           {"mark", [&] { table->set_deleted(1, record->revision, true); }}}) {
    SCOPED_TRACE(what);
    const auto error = error_of(write);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->info().description, "Lock required");
  }
  // Locked, the same write goes through.
  ASSERT_TRUE(table->try_lock(1));
  EXPECT_GT(table->write_fields(1, record->revision, {{description, otra}}).value_or(0), record->revision);
}

TEST_P(Locks, AnotherProcessHoldsTheLockUntilItReleasesIt) {
  LockHolder holder(settings_.database, 2);
  ASSERT_EQ(holder.line(), "locked");
  WorkArea& ana = open_user();
  ana.DBGOTO(2);
  EXPECT_FALSE(ana.RLOCK());
  ana.DBGOTO(3);
  EXPECT_TRUE(ana.RLOCK());
  holder.release();
  ASSERT_EQ(holder.line(), "released");
  ana.DBGOTO(2);
  EXPECT_TRUE(ana.RLOCK());

  // And the other way round: our lock refuses the other process.
  LockHolder refused(settings_.database, 2);
  EXPECT_EQ(refused.line(), "refused");
}

TEST_P(Locks, AKilledHoldersLockIsFreed) {
  LockHolder holder(settings_.database, 1);
  ASSERT_EQ(holder.line(), "locked");
  WorkArea& ana = open_user();
  ana.DBGOTO(1);
  EXPECT_FALSE(ana.RLOCK());
  holder.kill_hard();
  EXPECT_TRUE(lock_within_deadline(ana));
}

INSTANTIATE_TEST_SUITE_P(Stores, Locks, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
