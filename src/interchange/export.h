// export: the whole account table out to a CSV file or a DBF table, in record-number order
// with every record's deletion mark, in the shapes import reads back (export then import
// gives the same table, field for field and mark for mark). The file is written beside its
// final name and moved there only when complete, so a failed export leaves no half file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/common/date.h"
#include "platform/store/backend.h"

namespace catalogo {

struct ExportSummary {
  std::int64_t records = 0;
  std::int64_t deleted = 0;  // of them, carrying the deletion mark
};

// Writes `table` as the file's extension (.csv or .dbf, any case) asks: a CSV file in UTF-8
// with a header row of field names and a DELETED column of 0 or 1; a dBASE III table
// (version 0x03) in code page 437 (language-driver byte 0x01) dated `today`, with the
// deletion flag, the 0x1A end mark and numeric fields wide enough for sign and point.
// Throws ImportError for another extension, FileWriteError for a file that cannot be written
// (or a temporary name something already holds), RuntimeError from the store.
ExportSummary export_table(Connection& connection, const TableDef& table, const std::string& path, const Date& today);

}  // namespace catalogo
