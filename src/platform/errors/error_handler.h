// Where a run-time error goes when the routine that met it does not handle it. The operation
// that failed asks the handler and acts on the answer at once: Retry repeats it, Default
// lets it fail and the program go on. Quit is not an answer: the handler throws ProgramQuit,
// which unwinds to main(), where the terminal is given back and the report written.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/common/message.h"
#include "platform/errors/runtime_error.h"

namespace catalogo {

enum class ErrorAction { Retry, Default };

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  // May throw ProgramQuit. Returns Retry only when error.info().can_retry, Default only when
  // error.info().can_default.
  virtual ErrorAction handle(const RuntimeError& error) = 0;
};

// The user chose Quit: the program ends with `exit_code` after writing the report (the
// message, a blank line, "Error at …:", the "Called from" lines, the detail and the error
// log's place) to standard error once the terminal is given back; message() holds it for the
// user's language, report() says it in English.
class ProgramQuit : public MessageError {
 public:
  ProgramQuit(Message report, int exit_code = 1) : MessageError(std::move(report)), exit_code_(exit_code) {}
  std::string report() const { return message().english(); }
  int exit_code() const { return exit_code_; }

 private:
  int exit_code_;
};

// For code that runs without a screen (the subcommands, tests): every error is rethrown to
// the caller as it is.
class RethrowErrorHandler final : public ErrorHandler {
 public:
  ErrorAction handle(const RuntimeError& error) override { throw error; }
};

}  // namespace catalogo
