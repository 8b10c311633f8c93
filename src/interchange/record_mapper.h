// Turns the records of an import source into records of the account table: columns matched
// to fields by name without regard to case, every value checked against its field (texts
// in the program's code page and within the width, account segments of four digits,
// numbers exact and within the field's digits; segments that a spreadsheet saved without
// their leading zeros, "1" for "0001", padded again). Fields the file lacks are blank or zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interchange/import_source.h"
#include "platform/store/backend.h"

namespace catalogo {

// The fields every import file must have.
inline const std::vector<std::string> kRequiredImportFields = {"CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR",
                                                               "DESCRIPCIO"};

// How values are read beyond their fields' rules.
struct MappingRules {
  bool transliterate = false;  // a letter code page 437 lacks (Á, Ó …) becomes its nearest one (A, O)
  bool decimal_comma = false;  // numbers may be written "1500,50", as a sheet of a semicolon locale saves them
};

class RecordMapper {
 public:
  // Throws ImportError (naming `file_name`) for a column that is no field of the table, or
  // when one of the `required` fields is missing (for import: the account number's segments
  // and the description).
  RecordMapper(const TableDef& table, const std::vector<std::string>& columns, const std::string& file_name,
               MappingRules rules = {}, const std::vector<std::string>& required = kRequiredImportFields);

  // Fills `out` with `in`'s values at full width (deletion mark included; the record number
  // is left as it is) and returns how many letters were transliterated. Throws ImportError
  // naming `place` and the field when a value does not fit.
  std::int64_t map(const SourceRecord& in, const std::string& place, NewRecord& out) const;

 private:
  const TableDef& table_;
  MappingRules rules_;
  std::vector<int> field_of_column_;
  std::vector<FieldValue> blank_;  // the value of every field the file does not give
};

}  // namespace catalogo
