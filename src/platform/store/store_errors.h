// The table layer's error numbers and the run-time errors it raises, shared by every backend
// so that both stores report a failure alike. A backend maps its own failure codes onto
// these at its edge; the numbers are the sub-codes the default error handler shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors/runtime_error.h"

namespace catalogo::store_errors {

// The subsystem every store error names.
inline constexpr const char* kSubsystem = "ADSCDX";

// The operating-system code of a sharing violation: the error handler makes such an open
// fail without a message.
inline constexpr int kSharingViolationOsCode = 32;

inline constexpr int kDataWidth = 5003;        // a number with more integer digits than its field holds
inline constexpr int kLockRequired = 5035;     // a write to a record this handle has not locked
inline constexpr int kWriteNotAllowed = 5072;  // a write to a table opened read-only or a read-only database
inline constexpr int kSharingViolation =
    7008;  // the database is held exclusively by another process (busy past the timeout)
inline constexpr int kDatabaseUnreachable = 7101;  // no database file, or the server cannot be reached
inline constexpr int kLoginRefused = 7102;         // the server refused the user name or password
inline constexpr int kTableMissing = 7103;         // the database has no such table (run "catalogo init")
inline constexpr int kConnectionLost = 7104;       // the connection dropped in the middle of an operation
inline constexpr int kNetworkFileSystem = 7105;    // an embedded database on a network file system (WAL needs one host)
inline constexpr int kWriteFailed = 7106;          // the database failed a write for another reason (disk full, I/O)
inline constexpr int kReadFailed = 7107;           // the database failed a read or movement
inline constexpr int kRecordMissing = 7108;        // the record was removed by another program
inline constexpr int kDataType = 7109;             // a text written to a numeric field or a number to a character field
inline constexpr int kUnknownField = 7110;         // no field of that name
inline constexpr int kNoOrder = 7111;              // a seek without a controlling order
inline constexpr int kUnknownTable = 7112;         // a table the program does not know by that name
inline constexpr int kAliasInUse = 7113;           // a work area already has the alias
inline constexpr int kBadSchema = 7114;            // the table lacks a column or index the store relies on
inline constexpr int kLockFileUnavailable =
    7115;                                    // the record-lock file beside the database cannot be opened for writing
inline constexpr int kAliasMissing = 7116;   // no work area has the alias named
inline constexpr int kAccessDenied = 7117;   // the database does not let this user read the table
inline constexpr int kLockFailed = 7118;     // the database failed to take or release a record lock
inline constexpr int kUnknownDriver = 7119;  // a table open named a driver (the stores are the only one)
inline constexpr int kExclusiveOpen = 7120;  // a table open asked for exclusive use (tables are shared)

// What went wrong in a backend's call. Each backend sorts its own codes (SQLite result codes,
// PostgreSQL SQLSTATEs) into these, so that one fault reads the same on both stores.
enum class Fault {
  ConnectionLost,    // the session dropped, or the database file cannot be read any more
  Busy,              // another writer held the database past the timeout; a deadlock
  Refused,           // the user's rights or a read-only database forbid it
  ValueTooWide,      // the column or a rule of the database refused the value
  ValueOfWrongType,  // the column cannot read the value
  TableMissing,      // no such table
  SchemaMismatch,    // the table lacks a column, index or function the store relies on
  Other,             // anything else (disk full, an I/O error writing, a server's internal error)
};

// What the failed call was doing.
enum class Operation { Open, Read, Write, Lock };

// The one run-time error for `fault` met by `operation` on `table` (a write to `field`; ""
// for the deletion mark or a load). A lock call that fails (rather than finding the record
// held) is a "Read error" that may be retried or skipped: nothing was written, and skipped
// the lock is simply not taken.
RuntimeError fault_error(Fault fault, Operation operation, std::string_view table, std::string_view field,
                         Message detail, int os_code = 0);

// "Open error" for a table (file name = the table's name, as the program names it); may be
// retried or skipped. `detail` says why, for the command line and the error log.
RuntimeError open_error(std::string_view table, int code, Message detail, int os_code = 0);

// A database that cannot be reached or refuses the login: an "Open error" naming the
// database in its operation (the password never appears).
RuntimeError connection_error(int code, Message detail, int os_code = 0);

// The connection dropped; Retry reconnects (all locks are then lost).
RuntimeError connection_lost(std::string_view table, Message detail);

// Refused writes: neither retried nor skipped.
RuntimeError lock_required(std::string_view table);
RuntimeError data_width_error(std::string_view table, std::string_view field);
RuntimeError data_type_error(std::string_view table, std::string_view field);
// `detail` says who forbids it: the area opened read-only, the role's rights, the file's mode.
RuntimeError write_not_allowed(std::string_view table, Message detail);
RuntimeError write_error(std::string_view table, int code, Message detail, int os_code = 0);
// A write to record `recno`, which another program has removed.
RuntimeError record_missing(std::string_view table, std::int64_t recno);

// A failure the database may get over (busy past the timeout): may be retried.
RuntimeError busy_write_error(std::string_view table, Message detail);
RuntimeError read_error(std::string_view table, int code, Message detail, int os_code = 0);

// Program faults met through the work area: an unknown field, a seek without an order.
RuntimeError unknown_field(std::string_view table, std::string_view field);
RuntimeError no_controlling_order(std::string_view table);

// No work area has the alias: may only be retried (the program cannot go on without it).
// `failed_open`: why an open under that alias failed and was skipped ("" when none did).
RuntimeError alias_missing(std::string_view alias, const Message& failed_open = {});

}  // namespace catalogo::store_errors
