// The default error handler of the running program: every run-time error no routine handles
// comes here. A few cases are settled silently (a sharing violation on open fails quietly and
// sets the network-error flag, a retryable lock error is retried, a division by zero gives
// its default). The rest are shown in a message box with the choices Quit, Retry (when the
// operation may be retried) and Default (when it may be skipped), drawn over the screen and
// taken off again. Quit appends the report to the error log and throws ProgramQuit with the
// report and the log's place, for the terminal once it is given back. It draws and waits for a key, so it sits here
// beside the wait; the error type, the handler interface and the log below it (platform/errors) pull in no terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/console/console.h"
#include "platform/errors/error_handler.h"
#include "platform/errors/error_log.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/variables.h"

namespace catalogo {

// Draws a cleared, framed box in a colour setting, as the program's own dialogs draw theirs.
using BoxPainter = std::function<void(Console&, int top, int left, int bottom, int right, std::string_view colour)>;

class DefaultErrorHandler final : public ErrorHandler {
 public:
  // REQUIRES: every reference outlives the handler.
  DefaultErrorHandler(Console& console, Keyboard& keyboard, const Variables& variables, const Clock& clock,
                      ErrorLog log, BoxPainter paint_box);

  ErrorAction handle(const RuntimeError& error) override;

  // Set by an open that failed on a sharing violation.
  bool NETERR() const { return neterr_; }

  // The message lines of the box: the first line, then "(DOS Error n)" when there is an
  // operating-system code.
  static std::vector<std::string> message_lines(const ErrorInfo& info);
  // The choices offered, in order.
  static std::vector<std::string> choices(const ErrorInfo& info);
  // What Quit writes: the message, a blank line, "Error at …:" for the running routine (at the
  // failing statement when the error knows it), a "Called from" line for each of its callers,
  // then "Detail: …" when the error says why.
  static Message report(const ErrorInfo& info, const std::vector<CallSite>& chain);

 private:
  // Shows the box until a choice is made; returns the chosen one's index in choices().
  std::size_t ask(const ErrorInfo& info);

  Console& console_;
  Keyboard& keyboard_;
  const Variables& variables_;
  const Clock& clock_;
  ErrorLog log_;
  BoxPainter paint_box_;
  bool neterr_ = false;
};

}  // namespace catalogo
