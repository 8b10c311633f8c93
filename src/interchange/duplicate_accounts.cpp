/*
 * Keys the table's visible records by account number into one map, then looks up each admitted
 * record there and next in a second map filled as the file is read. Both sides go through the same
 * segment extraction and account_key, so their keys compare alike. A record must be admitted
 * before the source reads another, because the source's current position is what is stored and
 * reported.
 */
#include "interchange/duplicate_accounts.h"

#include "catalog/account.h"
#include "catalog/catcue.h"

namespace catalogo {
namespace {

std::array<std::string, 4> segments_of(const TableDef& table, const std::vector<FieldValue>& values) {
  std::array<std::string, 4> segments;
  for (std::size_t i = 0; i < kSegmentFields.size(); ++i) {
    // Values stand in the table's field order, so a record must already be mapped to it.
    segments[i] = std::get<std::string>(values.at(static_cast<std::size_t>(table.field_index(kSegmentFields[i]))));
  }
  return segments;
}

}  // namespace

DuplicateAccounts::DuplicateAccounts(const TableDef& table, TableStore* held) : table_(table) {
  if (held == nullptr) return;
  held->scan(kOrderNumcuenta, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    // Numbers that are not digits (written by another program) cannot meet an imported one.
    if (auto key = account_key(segments_of(table_, record.values))) held_.emplace(*key, record.recno);
  });
}

void DuplicateAccounts::admit(const NewRecord& record, const RecordSource& source) {
  if (record.deleted) return;
  const auto segments = segments_of(table_, record.values);
  const auto key = account_key(segments);
  if (!key) return;
  if (auto held = held_.find(*key); held != held_.end()) {
    throw ImportError(source.place() + ": the account " + account_number(segments) + " is already in the table " +
                      table_.name + " (record " + std::to_string(held->second) + ")");
  }
  // emplace keeps the entry already there, so first->second is the earlier position.
  if (auto [first, added] = read_.emplace(*key, source.position()); !added) {
    throw ImportError(source.place() + ": the account " + account_number(segments) + " is given before, at " +
                      source.place_at(first->second));
  }
}

}  // namespace catalogo
