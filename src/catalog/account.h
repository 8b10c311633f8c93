// One account of the catalogue as the bulk commands see it (export, update, check, the SAT
// catalogue): its number's four segments, its texts without their trailing blanks and its
// deletion mark, read out of a table record by field name, so that a table without one of
// the program's own fields (CODAGRUP) reads as blanks there. Also the account number's
// forms: "1101-0001-0000-0000", its level 1 … 4 and its parent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/table_def.h"

namespace catalogo {

struct Account {
  std::int64_t recno = 0;
  bool deleted = false;
  std::array<std::string, 4> segments;  // CUENTA, SUBCUENTA, SSUBCUENTA, AUXILIAR as stored
  std::string description;              // code page 437, trailing blanks dropped
  std::string tipo, subtipo, naturaleza, codagrup;
};

// The names of the four segment fields, in order.
inline constexpr std::array<std::string_view, 4> kSegmentFields = {"CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR"};

// Picks the account's fields out of a record's values (one per field of `table`); a field
// the table lacks reads as blank.
Account account_of(const TableDef& table, std::int64_t recno, bool deleted, const std::vector<FieldValue>& values);

// "1101-0001-0000-0000".
std::string account_number(const std::array<std::string, 4>& segments);

// 1 for a major account … 4 for an auxiliary one (account_level's order).
int level_number(const std::array<std::string, 4>& segments);

// Whether every segment after the account's level is unused ("0000"): no segment is used
// after an unused one.
bool well_formed(const std::array<std::string, 4>& segments);

// The segments of the account's parent: the number with its own level's segment set to
// "0000"; nullopt for a major account.
std::optional<std::array<std::string, 4>> parent_segments(const std::array<std::string, 4>& segments);

// The sixteen digits as one number, for sets of account numbers; nullopt when a segment is
// not four digits.
std::optional<std::uint64_t> account_key(const std::array<std::string, 4>& segments);

}  // namespace catalogo
