/*
 * Reads an Account out of a record by field name and derives the forms of its number from the four
 * segments alone. The level drives the rest: well_formed looks at the segments after it, and
 * parent_segments blanks the one at it. Nothing here keeps state, so the calls may come in any
 * order.
 */
#include "catalog/account.h"

#include <algorithm>

#include "catalog/catcue.h"
#include "platform/common/trim.h"

namespace catalogo {
namespace {

// A negative index means the table lacks the field and gives an empty string; a field that does
// exist must hold text, or std::get throws.
std::string text_of(const TableDef& table, const std::vector<FieldValue>& values, std::string_view name) {
  const int field = table.field_index(name);
  if (field < 0) return {};
  return RTRIM(std::get<std::string>(values.at(static_cast<std::size_t>(field))));
}

}  // namespace

Account account_of(const TableDef& table, std::int64_t recno, bool deleted, const std::vector<FieldValue>& values) {
  Account account;
  account.recno = recno;
  account.deleted = deleted;
  for (std::size_t i = 0; i < kSegmentFields.size(); ++i) {
    account.segments[i] = text_of(table, values, kSegmentFields[i]);
  }
  account.description = text_of(table, values, "DESCRIPCIO");
  account.tipo = text_of(table, values, "TIPO");
  account.subtipo = text_of(table, values, "SUBTIPO");
  account.naturaleza = text_of(table, values, "NATURALEZA");
  account.codagrup = text_of(table, values, "CODAGRUP");
  return account;
}

std::string account_number(const std::array<std::string, 4>& segments) {
  return segments[0] + "-" + segments[1] + "-" + segments[2] + "-" + segments[3];
}

int level_number(const std::array<std::string, 4>& segments) {
  return static_cast<int>(account_level(segments[1], segments[2], segments[3])) + 1;
}

bool well_formed(const std::array<std::string, 4>& segments) {
  const int level = level_number(segments);
  // The level is also the index of the first segment after it; at level 4 the range is empty and
  // the answer is true.
  return std::all_of(segments.begin() + level, segments.end(),
                     [](const std::string& s) { return s == kUnusedSegment; });
}

std::optional<std::array<std::string, 4>> parent_segments(const std::array<std::string, 4>& segments) {
  const int level = level_number(segments);
  if (level == 1) return std::nullopt;
  auto parent = segments;
  // Level 2 changes index 1, so 1101-0001-0000-0000 gives 1101-0000-0000-0000.
  parent[static_cast<std::size_t>(level - 1)] = std::string(kUnusedSegment);
  return parent;
}

std::optional<std::uint64_t> account_key(const std::array<std::string, 4>& segments) {
  std::uint64_t key = 0;
  for (const auto& segment : segments) {
    // The fixed width keeps keys distinct: 1101-0001-0000-0000 becomes 1101000100000000, and
    // sixteen digits fit in 64 bits.
    if (segment.size() != 4) return std::nullopt;
    for (char c : segment) {
      if (c < '0' || c > '9') return std::nullopt;
      key = key * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  return key;
}

}  // namespace catalogo
