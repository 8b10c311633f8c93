// Import's refusal of an account number given twice: a visible account that the file
// repeats, or that the table already holds (appending), is an ImportError naming both
// places, so that the load fails as a whole. Marked accounts are left out on both sides: a
// deleted account may share its number with a live one. Holds one entry per visible account
// of the table and of the file read so far (the sixteen digits as a number).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "interchange/import_source.h"
#include "platform/store/backend.h"

namespace catalogo {

class DuplicateAccounts {
 public:
  // Reads the visible account numbers of `held` in account-number order; null: an empty table.
  DuplicateAccounts(const TableDef& table, TableStore* held);

  // Takes the mapped record just read from `source`; throws ImportError when its number is
  // one already seen.
  void admit(const NewRecord& record, const RecordSource& source);

 private:
  const TableDef& table_;
  std::unordered_map<std::uint64_t, std::int64_t> held_;  // account -> record number
  std::unordered_map<std::uint64_t, std::int64_t> read_;  // account -> position in the file
};

}  // namespace catalogo
