// The store's faults: each backend sorts its own codes into the same faults, and one fault
// met by one operation reads the same whichever store met it.
#include "platform/store/store_errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/store/postgres/errors.h"
#include "platform/store/sqlite/database.h"

namespace catalogo {
namespace {

using store_errors::Fault;
using store_errors::Operation;

// Two tables of cases drive these tests, one for each half of the path from a store's failure to
// the error shown. The first feeds raw SQLite codes and SQLSTATEs to each backend's fault_of and
// compares the Fault that comes out. The second starts from a Fault and an Operation and checks
// the ErrorInfo that fault_error builds from the pair. A few calls to failure_error at the end run
// both halves together, from raw code to finished error.
TEST(StoreFaults, BothBackendsSortTheirCodesAlike) {
  struct Case {
    Fault fault;
    // Extended codes matter here: a failed CHECK or NOT NULL is ValueTooWide, but a duplicate
    // primary key is Other, so cutting a code down to its primary SQLITE_CONSTRAINT would merge
    // two faults.
    int sqlite_code;
    const char* sqlstate;  // "" with a dropped session
  };
  const Case cases[] = {
      {Fault::ConnectionLost, SQLITE_IOERR_READ, ""},
      {Fault::ConnectionLost, SQLITE_CANTOPEN, ""},
      {Fault::Busy, SQLITE_BUSY, "40P01"},
      {Fault::Busy, SQLITE_LOCKED, "40001"},
      {Fault::Refused, SQLITE_READONLY, "42501"},
      {Fault::Refused, SQLITE_READONLY_DBMOVED, "25006"},
      {Fault::ValueTooWide, SQLITE_CONSTRAINT_CHECK, "23514"},
      {Fault::ValueTooWide, SQLITE_CONSTRAINT_NOTNULL, "23502"},
      {Fault::ValueOfWrongType, SQLITE_MISMATCH, "22P02"},
      {Fault::SchemaMismatch, SQLITE_ERROR, "42703"},
      {Fault::Other, SQLITE_CONSTRAINT_PRIMARYKEY, "23505"},  // a record number taken twice
      {Fault::Other, SQLITE_FULL, "53100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sqlstate) + " / " + std::to_string(c.sqlite_code));
    EXPECT_EQ(sqlite::fault_of(sqlite::Failure(c.sqlite_code, 0, "message")), c.fault);
    // The flag is derived from the row, so a row with no SQLSTATE tests the dropped session and
    // the rest test a server that answered.
    const bool lost = std::string_view(c.sqlstate).empty();
    EXPECT_EQ(postgres::fault_of(postgres::Failure(c.sqlstate, "message", lost)), c.fault);
  }
  // Stands outside the table because each row there asserts both backends, and this case has only
  // a Postgres side.
  EXPECT_EQ(postgres::fault_of(postgres::Failure("42P01", "message", false)), Fault::TableMissing);
}

TEST(StoreFaults, OneFaultReadsTheSameOnEveryStore) {
  struct Case {
    Fault fault;
    Operation operation;
    const char* description;
    int sub_code;
    // Both the argument given to fault_error and the value expected back, so a row shows its code
    // passing through unchanged.
    int os_code;
    bool retry;
    // Compared with can_default. No Write row allows it, while Busy and ConnectionLost writes
    // still allow a retry.
    bool skip;
    ErrorKind kind;
  };
  // The operation can change the answer for one fault: Refused on Open may be retried or skipped,
  // but on Write it is "Write not allowed" and permits neither.
  const Case cases[] = {
      {Fault::ConnectionLost, Operation::Read, "Connection lost", store_errors::kConnectionLost, 0, true, false,
       ErrorKind::ConnectionLost},
      {Fault::ConnectionLost, Operation::Write, "Connection lost", store_errors::kConnectionLost, 0, true, false,
       ErrorKind::ConnectionLost},
      {Fault::Busy, Operation::Open, "Open error", store_errors::kSharingViolation, 32, true, true, ErrorKind::Open},
      {Fault::Busy, Operation::Read, "Read error", store_errors::kSharingViolation, 0, true, true, ErrorKind::Read},
      {Fault::Busy, Operation::Write, "Write error", store_errors::kSharingViolation, 0, true, false, ErrorKind::Write},
      {Fault::Refused, Operation::Open, "Open error", store_errors::kAccessDenied, 0, true, true, ErrorKind::Open},
      {Fault::Refused, Operation::Write, "Write not allowed", store_errors::kWriteNotAllowed, 0, false, false,
       ErrorKind::Write},
      {Fault::ValueTooWide, Operation::Write, "Data width error", store_errors::kDataWidth, 0, false, false,
       ErrorKind::Write},
      {Fault::ValueOfWrongType, Operation::Write, "Data type error", store_errors::kDataType, 0, false, false,
       ErrorKind::Write},
      {Fault::TableMissing, Operation::Open, "Open error", store_errors::kTableMissing, 0, true, true, ErrorKind::Open},
      {Fault::SchemaMismatch, Operation::Open, "Open error", store_errors::kBadSchema, 0, true, true, ErrorKind::Open},
      {Fault::Other, Operation::Open, "Open error", store_errors::kReadFailed, 5, true, true, ErrorKind::Open},
      {Fault::Other, Operation::Read, "Read error", store_errors::kReadFailed, 5, true, true, ErrorKind::Read},
      {Fault::Other, Operation::Write, "Write error", store_errors::kWriteFailed, 5, false, false, ErrorKind::Write},
      // A lock call that fails, whatever the cause, changed nothing: it may be tried again
      // or given up, the record then left unlocked.
      {Fault::Other, Operation::Lock, "Read error", store_errors::kLockFailed, 5, true, true, ErrorKind::Read},
      {Fault::Busy, Operation::Lock, "Read error", store_errors::kLockFailed, 5, true, true, ErrorKind::Read},
      {Fault::ConnectionLost, Operation::Lock, "Connection lost", store_errors::kConnectionLost, 0, true, false,
       ErrorKind::ConnectionLost},
  };
  for (const auto& c : cases) {
    // Descriptions repeat between rows, so the fault and operation numbers are what identify the
    // failing one.
    SCOPED_TRACE(std::string(c.description) + " " + std::to_string(static_cast<int>(c.fault)) + "/" +
                 std::to_string(static_cast<int>(c.operation)));
    // Held by value because the error it is taken from is a temporary that ends with this
    // statement.
    const ErrorInfo info =
        store_errors::fault_error(c.fault, c.operation, "CATCUE", "DESCRIPCIO", "why", c.os_code).info();
    EXPECT_EQ(info.description, c.description);
    EXPECT_EQ(info.sub_code, c.sub_code);
    EXPECT_EQ(info.os_code, c.os_code);
    EXPECT_EQ(info.can_retry, c.retry);
    EXPECT_EQ(info.can_default, c.skip);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.subsystem, "ADSCDX");
    EXPECT_EQ(info.filename, "CATCUE");
  }
  // The same failure through each backend's own edge.
  const auto sqlite_lock = sqlite::failure_error(Operation::Lock, "CATCUE", sqlite::Failure(SQLITE_IOERR_LOCK, 5, "x"));
  // The I/O error outranks the lock operation: it sorts as ConnectionLost, so the result is not
  // the "Read error" of other failed locks.
  EXPECT_EQ(sqlite_lock.info().description, "Connection lost");
  const auto pg_lock = postgres::failure_error(Operation::Lock, "CATCUE", postgres::Failure("XX000", "x", false));
  EXPECT_EQ(pg_lock.info().description, "Read error");
  // "Read error" also describes failed reads; the sub-code is what tells a lock failure apart.
  EXPECT_EQ(pg_lock.info().sub_code, store_errors::kLockFailed);
  const auto width =
      sqlite::failure_error(Operation::Write, "CATCUE", sqlite::Failure(SQLITE_CONSTRAINT_CHECK, 0, "x"), "TIPO");
  EXPECT_EQ(width.info().description, "Data width error");
  // The detail is built from the field name passed last, not from the store's own message "x".
  EXPECT_EQ(width.info().detail.english(), "the value does not fit in field TIPO");
}

}  // namespace
}  // namespace catalogo
