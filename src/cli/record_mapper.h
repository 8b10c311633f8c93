// Turns the records of an import source into records of the account table: columns matched
// to fields by name without regard to case, every value checked against its field (texts
// in the program's code page and within the width, account segments of four digits,
// numbers exact and within the field's digits; segments that a spreadsheet saved without
// their leading zeros, "1" for "0001", padded again). Fields the file lacks are blank or zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/import_source.h"
#include "platform/store/backend.h"

namespace catalogo {

// The fields every import file must have.
inline const std::vector<std::string> kRequiredImportFields = {"CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR",
                                                               "DESCRIPCIO"};

class RecordMapper {
 public:
  // Throws ImportError (naming `file_name`) for a column that is no field of the table, or
  // when one of the `required` fields is missing (for import: the account number's segments
  // and the description). With `transliterate` a letter that code page 437 lacks (Á, Ó …) is
  // written as its nearest one (A, O) instead of being refused.
  RecordMapper(const TableDef& table, const std::vector<std::string>& columns, const std::string& file_name,
               bool transliterate = false, const std::vector<std::string>& required = kRequiredImportFields);

  // Fills `out` with `in`'s values at full width (deletion mark included; the record number
  // is left as it is) and returns how many letters were transliterated. Throws ImportError
  // naming `place` and the field when a value does not fit.
  std::int64_t map(const SourceRecord& in, const std::string& place, NewRecord& out) const;

 private:
  const TableDef& table_;
  bool transliterate_;
  std::vector<int> field_of_column_;
  std::vector<FieldValue> blank_;  // the value of every field the file does not give
};

}  // namespace catalogo
