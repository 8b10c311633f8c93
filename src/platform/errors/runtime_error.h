// The run-time error object: what failed, in the terms the default error handler shows
// ("Error ADSCDX/1234  Open error: CATCUE", "(DOS Error 32)") and whether it may be retried
// or skipped. Every layer below the routines raises this one type; backends map their own
// codes into it at their edge.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

#include "platform/common/message.h"

namespace catalogo {

// What kind of failure, for the handler's silent cases and for recovery on Retry.
enum class ErrorKind {
  Open,            // a table could not be opened
  AliasMissing,    // no work area has the alias named
  Lock,            // a lock could not be taken
  LockRequired,    // a write to a record this user has not locked
  Write,           // a write the store refused (width, rights, other)
  ConnectionLost,  // the database connection dropped; Retry reconnects
  Read,            // a read or movement failed
  DivideByZero,
  Variable,  // a read of a variable that is not visible or holds another type
  Other,
};

struct ErrorInfo {
  ErrorKind kind = ErrorKind::Other;
  bool warning = false;     // "Warning" instead of "Error" in the message
  std::string description;  // "Open error", "Lock required", …
  std::string subsystem;    // "ADSCDX"
  int sub_code = 0;         // the store's error number
  int os_code = 0;          // 0: none; 32 for a sharing violation
  std::string filename;     // "CATCUE"
  std::string operation;    // shown when there is no file name
  bool can_retry = false;
  bool can_default = false;
  // Why, in plain words, for the command line (in the user's language) and the error log.
  Message detail;
  // The program's statement whose call met the error (line 0 when not known), for the
  // report's "Error at" line.
  std::source_location where;
};

class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(ErrorInfo info);
  const ErrorInfo& info() const { return info_; }

  // This error as met by the statement at `where`; an error that already knows its statement
  // keeps it (the innermost call is the one that failed).
  RuntimeError met_at(const std::source_location& where) const;

  // "Error ADSCDX/1234  Open error: CATCUE" (the first line of the message box).
  static std::string first_line(const ErrorInfo& info);

 private:
  ErrorInfo info_;
};

}  // namespace catalogo
