#include "platform/store/store_errors.h"

namespace catalogo::store_errors {
namespace {

struct Shape {
  ErrorKind kind;
  const char* description;
  bool can_retry;
  bool can_default;
};

RuntimeError make(const Shape& shape, std::string_view table, int code, std::string detail, int os_code = 0) {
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

constexpr Shape kOpen{ErrorKind::Open, "Open error", true, true};
constexpr Shape kRefusedWrite{ErrorKind::Write, "Write error", false, false};

}  // namespace

RuntimeError open_error(std::string_view table, int code, std::string detail, int os_code) {
  return make(kOpen, table, code, std::move(detail), os_code);
}

RuntimeError connection_error(int code, std::string detail, int os_code) {
  ErrorInfo info = make(kOpen, "", code, detail, os_code).info();
  info.operation = std::move(detail);
  info.detail = info.operation;
  return RuntimeError(std::move(info));
}

RuntimeError connection_lost(std::string_view table, std::string detail) {
  return make({ErrorKind::ConnectionLost, "Connection lost", true, false}, table, kConnectionLost, std::move(detail));
}

RuntimeError lock_required(std::string_view table) {
  return make({ErrorKind::LockRequired, "Lock required", false, false}, table, kLockRequired,
              "the record is not locked by this user, or it changed since it was locked");
}

RuntimeError data_width_error(std::string_view table, std::string_view field) {
  return make({ErrorKind::Write, "Data width error", false, false}, table, kDataWidth,
              "the value does not fit in field " + std::string(field));
}

RuntimeError data_type_error(std::string_view table, std::string_view field) {
  return make({ErrorKind::Write, "Data type error", false, false}, table, kDataType,
              "the value is not of the type of field " + std::string(field));
}

RuntimeError write_not_allowed(std::string_view table) {
  return make({ErrorKind::Write, "Write not allowed", false, false}, table, kWriteNotAllowed,
              "the table or the database is read-only");
}

RuntimeError write_error(std::string_view table, int code, std::string detail, int os_code) {
  return make(kRefusedWrite, table, code, std::move(detail), os_code);
}

RuntimeError busy_write_error(std::string_view table, std::string detail) {
  return make({ErrorKind::Write, "Write error", true, false}, table, kSharingViolation, std::move(detail));
}

RuntimeError read_error(std::string_view table, int code, std::string detail) {
  return make({ErrorKind::Read, "Read error", true, true}, table, code, std::move(detail));
}

RuntimeError unknown_field(std::string_view table, std::string_view field) {
  ErrorInfo info = make({ErrorKind::Other, "Field does not exist", false, false}, "", kUnknownField,
                        "table " + std::string(table) + " has no field " + std::string(field))
                       .info();
  info.operation = std::string(field);
  return RuntimeError(std::move(info));
}

RuntimeError no_controlling_order(std::string_view table) {
  return make({ErrorKind::Other, "No controlling order", false, true}, table, kNoOrder,
              "a seek needs an order; none is selected");
}

RuntimeError alias_missing(std::string_view alias) {
  ErrorInfo info;
  info.kind = ErrorKind::AliasMissing;
  info.description = "Alias does not exist";
  info.subsystem = "WORKAREA";
  info.sub_code = kAliasMissing;
  info.operation = std::string(alias);
  info.can_retry = true;
  info.detail = "no table is open under the alias " + std::string(alias);
  return RuntimeError(std::move(info));
}

}  // namespace catalogo::store_errors
