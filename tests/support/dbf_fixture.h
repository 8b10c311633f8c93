// Builds small DBF tables in memory for the import tests, with every header count and length
// open to being made wrong on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace catalogo::testing {

struct DbfFixtureField {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
  std::uint8_t flags = 0;
};

struct DbfFixtureRecord {
  bool deleted = false;
  std::vector<std::string> values;  // raw bytes; character values padded right, numbers left
};

struct DbfFixture {
  std::uint8_t version = 0x03;
  std::uint8_t language_driver = 0x00;
  std::vector<DbfFixtureField> fields;
  std::vector<DbfFixtureRecord> records;
  std::optional<std::uint32_t> record_count;   // the header's, when not the real one
  std::optional<std::uint16_t> record_length;  // the header's, when not the real one
  bool end_mark = true;                        // the 0x1A after the last record

  std::string bytes() const;
};

// The bytes of `base` after `alter` has changed it: a malformed table for a table of cases.
std::function<std::string()> altered(DbfFixture base, std::function<void(DbfFixture&)> alter);

// An account table as the legacy system wrote it, in code page 850: three records (the
// second marked as deleted) with the four segments, the description, the classification
// and four balances, one beyond a double's exact digits.
DbfFixture legacy_account_table(std::uint8_t version);

}  // namespace catalogo::testing
