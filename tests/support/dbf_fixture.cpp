/*
 * Writes a DBF table byte by byte from a plain description: a fixed header, one 32-byte entry per
 * field, a terminator, then fixed-width records. The header's count and record length can be
 * overridden without touching the records themselves, which is how a test makes the two disagree.
 */
#include "support/dbf_fixture.h"

#include <algorithm>

namespace catalogo::testing {
namespace {

// Lowest byte first: 0x0107 in two bytes becomes 07 01. The string must already be long enough.
void put_le(std::string& out, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string DbfFixture::bytes() const {
  const bool visual = version == 0x30;
  // Starts at 1 for the deletion mark before the fields. The twelve fields of
  // `legacy_account_table` give 149 bytes a record and a header of 417, or 680 with the extra 263
  // of version 0x30.
  int record_bytes = 1;
  for (const auto& f : fields) record_bytes += f.length;
  const int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1 + (visual ? 263 : 0);
  std::string out(header_length, '\0');
  out[0] = static_cast<char>(version);
  out[1] = 124;  // last update: 2024-03-15
  out[2] = 3;
  out[3] = 15;
  put_le(out, 4, record_count.value_or(static_cast<std::uint32_t>(records.size())), 4);
  put_le(out, 8, header_length, 2);
  put_le(out, 10, record_length.value_or(static_cast<std::uint16_t>(record_bytes)), 2);
  out[29] = static_cast<char>(language_driver);
  int offset = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    std::size_t at = 32 + 32 * i;
    // Overwrites in place, so the header keeps its size. A name must fit in the 11 bytes before
    // the type; the unused ones stay zero.
    out.replace(at, f.name.size(), f.name);
    out[at + 11] = f.type;
    put_le(out, at + 12, offset, 4);
    out[at + 16] = static_cast<char>(f.length);
    out[at + 17] = static_cast<char>(f.decimals);
    out[at + 18] = static_cast<char>(f.flags);
    offset += f.length;
  }
  out[32 + 32 * fields.size()] = 0x0D;
  for (const auto& record : records) {
    out.push_back(record.deleted ? '*' : ' ');
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string value = i < record.values.size() ? record.values[i] : "";
      // The min keeps the unsigned subtraction from wrapping when a value is longer than its
      // field; such a value is then cut to the field's length. "1500.50" in 18 places gets 11
      // spaces.
      std::string padding(
          static_cast<std::size_t>(fields[i].length) - std::min(value.size(), std::size_t(fields[i].length)), ' ');
      value = value.substr(0, fields[i].length);
      out += fields[i].type == 'C' ? value + padding : padding + value;
    }
  }
  if (end_mark) out.push_back(0x1A);
  return out;
}

std::function<std::string()> altered(DbfFixture base, std::function<void(DbfFixture&)> alter) {
  // Each call alters a fresh copy, so repeated calls start from the same table.
  return [base = std::move(base), alter = std::move(alter)] {
    DbfFixture table = base;
    alter(table);
    return table.bytes();
  };
}

DbfFixture legacy_account_table(std::uint8_t version) {
  DbfFixture table;
  table.version = version;
  table.language_driver = 0x02;
  table.fields = {{"CUENTA", 'C', 4},      {"SUBCUENTA", 'C', 4},  {"SSUBCUENTA", 'C', 4}, {"AUXILIAR", 'C', 4},
                  {"DESCRIPCIO", 'C', 30}, {"TIPO", 'C', 10},      {"SUBTIPO", 'C', 10},   {"NATURALEZA", 'C', 10},
                  {"INIENE", 'N', 18, 2},  {"CARENE", 'N', 18, 2}, {"ABOENE", 'N', 18, 2}, {"INIFEB", 'N', 18, 2}};
  // The split literal in the second record ends the hex escape, which would otherwise take the
  // following "A" as another digit. Empty balances become blank fields, not zeros.
  table.records = {
      {false, {"1101", "0000", "0000", "0000", "CAJA", "Activo", "Circulante", "Deudora", "1500.50", "", "", "1500.5"}},
      {true,
       {"1102", "0000", "0000", "0000",
        ("COMPA\xA5\xA1"
         "A DE SEGUROS"),
        "", "", "", "-12.00", "", "", ""}},
      {false, {"1103", "0001", "0000", "0000", "Se\xA4or Mu\xA4oz", "", "", "", "123456789012345.67", "", "", ""}},
  };
  return table;
}

}  // namespace catalogo::testing
