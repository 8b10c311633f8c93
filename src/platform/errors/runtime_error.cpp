/*
 * Composes the message once, at construction, from the ErrorInfo, so adding a statement means
 * building a new error from a changed copy.
 */
#include "platform/errors/runtime_error.h"

namespace catalogo {

// The base is initialised before info_, so first_line reads info before it is moved from.
RuntimeError::RuntimeError(ErrorInfo info) : std::runtime_error(first_line(info)), info_(std::move(info)) {}

RuntimeError RuntimeError::met_at(const std::source_location& where) const {
  if (info_.where.line() != 0) return *this;
  ErrorInfo info = info_;
  info.where = where;
  return RuntimeError(std::move(info));
}

std::string RuntimeError::first_line(const ErrorInfo& info) {
  std::string line = info.warning ? "Warning" : "Error";
  line += " " + info.subsystem + "/" + std::to_string(info.sub_code) + "  " + info.description;
  if (!info.filename.empty()) {
    line += ": " + info.filename;
  } else if (!info.operation.empty()) {
    line += ": " + info.operation;
  }
  return line;
}

}  // namespace catalogo
