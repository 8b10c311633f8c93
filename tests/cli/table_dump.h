// What the bulk-command tests read back: a whole account table as text, every field of every
// record in record-number order with its mark, so that two tables compare as lines; and the
// table's shape from before the program's own CODAGRUP.
#pragma once

#include <string>
#include <vector>

#include "platform/store/backend.h"

namespace catalogo::testing {

// The account table as it was made before CODAGRUP (or by another program): without it.
TableDef table_without_codagrup();

// One line per record: "recno *|field|field|…" ("-" for a visible record), texts as UTF-8
// without trailing blanks, numbers as their decimal text.
std::vector<std::string> table_dump(const ConnectionSettings& settings, const TableDef& table);

}  // namespace catalogo::testing
