// Where a run-time error goes when the routine that met it does not handle it. The operation
// that failed asks the handler and acts on the answer at once: Retry repeats it, Default
// lets it fail and the program go on. Quit is not an answer: the handler throws ProgramQuit,
// which unwinds to main(), where the terminal is given back and the report written.
#pragma once

#include <stdexcept>
#include <string>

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

// The user chose Quit: the program ends with `exit_code` after writing `report` (the
// message, a blank line, "Error at …:", the "Called from" lines, the detail and the error
// log's place) to standard error once the terminal is given back.
class ProgramQuit : public std::runtime_error {
 public:
  ProgramQuit(std::string report, int exit_code = 1)
      : std::runtime_error(report), report_(std::move(report)), exit_code_(exit_code) {}
  const std::string& report() const { return report_; }
  int exit_code() const { return exit_code_; }

 private:
  std::string report_;
  int exit_code_;
};

// For code that runs without a screen (the subcommands, tests): every error is rethrown to
// the caller as it is.
class RethrowErrorHandler final : public ErrorHandler {
 public:
  ErrorAction handle(const RuntimeError& error) override { throw error; }
};

}  // namespace catalogo
