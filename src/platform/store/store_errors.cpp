/*
 * Builds the store's run-time errors, joining a kind, a description and the right to retry or skip
 * with a sub-code and a detail. Most builders hand a Shape to make, which fills the ErrorInfo; a
 * few then set the operation on a copy and wrap it again, and alias_missing fills its own. A
 * backend may call a builder directly, or give fault_error a sorted fault and the operation it
 * met, and let that choose. Errors are returned, not thrown; throwing is up to the caller.
 */
#include "platform/store/store_errors.h"

namespace catalogo::store_errors {
namespace {

struct Shape {
  ErrorKind kind;
  const char* description;
  bool can_retry;
  bool can_default;
};

RuntimeError make(const Shape& shape, std::string_view table, int code, Message detail, int os_code = 0) {
  ErrorInfo info;
  info.kind = shape.kind;
  info.description = shape.description;
  info.subsystem = kSubsystem;
  info.sub_code = code;
  info.os_code = os_code;
  info.filename = std::string(table);
  info.can_retry = shape.can_retry;
  info.can_default = shape.can_default;
  info.detail = std::move(detail);
  return RuntimeError(std::move(info));
}

constexpr Shape kOpen{ErrorKind::Open, message_id("Open error"), true, true};
constexpr Shape kRefusedWrite{ErrorKind::Write, message_id("Write error"), false, false};

}  // namespace

RuntimeError open_error(std::string_view table, int code, Message detail, int os_code) {
  return make(kOpen, table, code, std::move(detail), os_code);
}

RuntimeError connection_error(int code, Message detail, int os_code) {
  // The text is copied out before detail is moved into make; afterwards it could no longer be
  // relied on. The table name passed is empty, so the operation is what identifies the database.
  std::string operation = detail.english();
  ErrorInfo info = make(kOpen, "", code, std::move(detail), os_code).info();
  info.operation = std::move(operation);
  return RuntimeError(std::move(info));
}

RuntimeError connection_lost(std::string_view table, Message detail) {
  return make({ErrorKind::ConnectionLost, message_id("Connection lost"), true, false}, table, kConnectionLost,
              std::move(detail));
}

RuntimeError lock_required(std::string_view table) {
  return make({ErrorKind::LockRequired, message_id("Lock required"), false, false}, table, kLockRequired,
              msg("the record is not locked by this user, or it changed since it was locked"));
}

RuntimeError data_width_error(std::string_view table, std::string_view field) {
  return make({ErrorKind::Write, message_id("Data width error"), false, false}, table, kDataWidth,
              msg("the value does not fit in field {1}", {std::string(field)}));
}

RuntimeError data_type_error(std::string_view table, std::string_view field) {
  return make({ErrorKind::Write, message_id("Data type error"), false, false}, table, kDataType,
              msg("the value is not of the type of field {1}", {std::string(field)}));
}

RuntimeError write_not_allowed(std::string_view table, Message detail) {
  return make({ErrorKind::Write, message_id("Write not allowed"), false, false}, table, kWriteNotAllowed,
              std::move(detail));
}

RuntimeError write_error(std::string_view table, int code, Message detail, int os_code) {
  return make(kRefusedWrite, table, code, std::move(detail), os_code);
}

RuntimeError record_missing(std::string_view table, std::int64_t recno) {
  // Going through write_error makes this an error that can be neither retried nor skipped.
  return write_error(table, kRecordMissing, msg("record {1} is no longer in the table", {std::to_string(recno)}));
}

RuntimeError busy_write_error(std::string_view table, Message detail) {
  // Has the same description as kRefusedWrite but allows a retry, so the two differ in can_retry
  // and not in their wording.
  return make({ErrorKind::Write, message_id("Write error"), true, false}, table, kSharingViolation, std::move(detail));
}

RuntimeError read_error(std::string_view table, int code, Message detail, int os_code) {
  return make({ErrorKind::Read, message_id("Read error"), true, true}, table, code, std::move(detail), os_code);
}

// Chooses in three steps: faults or operations that settle the error alone, then pairs with a
// builder of their own, then the general builder for the operation with the sub-code found. A
// missing table met by a write thus ends as a "Write error" with 7103, and by an open as an "Open
// error" with the same number.
RuntimeError fault_error(Fault fault, Operation operation, std::string_view table, std::string_view field,
                         Message detail, int os_code) {
  if (fault == Fault::ConnectionLost) return connection_lost(table, std::move(detail));
  // Past this line the operation is Open, Read or Write; a lock failure keeps 7118 even when the
  // fault was Busy or Refused.
  if (operation == Operation::Lock) return read_error(table, kLockFailed, std::move(detail), os_code);
  // The sub-code each fault names, whatever the operation.
  int code = operation == Operation::Write ? kWriteFailed : kReadFailed;
  switch (fault) {
    case Fault::Busy:
      if (operation == Operation::Write) return busy_write_error(table, std::move(detail));
      if (operation == Operation::Open) {
        // The caller's os_code is replaced by 32, which the error handler looks for; a busy read,
        // handled below, keeps the caller's.
        return open_error(table, kSharingViolation, std::move(detail), kSharingViolationOsCode);
      }
      code = kSharingViolation;
      break;
    case Fault::Refused:
      if (operation == Operation::Write) return write_not_allowed(table, std::move(detail));
      code = kAccessDenied;
      break;
    case Fault::ValueTooWide:
      // The builder writes its own message around the field name, so detail is dropped here and
      // for a wrong type. Outside a write both faults keep the fallback code.
      if (operation == Operation::Write) return data_width_error(table, field);
      break;
    case Fault::ValueOfWrongType:
      if (operation == Operation::Write) return data_type_error(table, field);
      break;
    case Fault::TableMissing:
      code = kTableMissing;
      break;
    case Fault::SchemaMismatch:
      code = kBadSchema;
      break;
    case Fault::ConnectionLost:
    case Fault::Other:
      break;
  }
  switch (operation) {
    case Operation::Open:
      return open_error(table, code, std::move(detail), os_code);
    case Operation::Write:
      return write_error(table, code, std::move(detail), os_code);
    // Only Read gets here, since Lock has already returned.
    default:
      return read_error(table, code, std::move(detail), os_code);
  }
}

RuntimeError unknown_field(std::string_view table, std::string_view field) {
  ErrorInfo info = make({ErrorKind::Other, message_id("Field does not exist"), false, false}, "", kUnknownField,
                        msg("table {1} has no field {2}", {std::string(table), std::string(field)}))
                       .info();
  // The field goes in the operation and the file name stays empty; the table appears only in the
  // detail.
  info.operation = std::string(field);
  return RuntimeError(std::move(info));
}

RuntimeError no_controlling_order(std::string_view table) {
  return make({ErrorKind::Other, message_id("No controlling order"), false, true}, table, kNoOrder,
              msg("a seek needs an order; none is selected"));
}

RuntimeError alias_missing(std::string_view alias, const Message& failed_open) {
  ErrorInfo info;
  info.kind = ErrorKind::AliasMissing;
  info.description = message_id("Alias does not exist");
  info.subsystem = "WORKAREA";
  info.sub_code = kAliasMissing;
  info.operation = std::string(alias);
  info.can_retry = true;
  // With alias "CUENTAS" and an empty failed_open the detail only says that no table is open under
  // it; otherwise the reason of the failed open follows in brackets.
  info.detail = failed_open.empty() ? msg("no table is open under the alias {1}", {std::string(alias)})
                                    : msg("no table is open under the alias {1}: its open failed ({2})",
                                          {std::string(alias), failed_open});
  return RuntimeError(std::move(info));
}

}  // namespace catalogo::store_errors
