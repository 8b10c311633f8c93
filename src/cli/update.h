// update: bulk changes to existing accounts from a CSV sheet whose header has the account
// number's four segments and any of DESCRIPCIO, TIPO, SUBTIPO, NATURALEZA, CODAGRUP. The
// sheet is read and checked whole before anything is written, with the values the screens
// allow (the classification of major accounts only, as the edit dialog offers it: the three
// fields together; widths; known SAT grouping codes). Then each account is changed under its
// record lock; an account locked by another user, or not in the table, is reported and left
// alone, and the rest applied.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors/runtime_error.h"
#include "platform/store/backend.h"

namespace catalogo {

struct UpdateOptions {
  bool windows_1252 = false;   // the sheet is Windows-1252 text, not UTF-8
  bool transliterate = false;  // letters code page 437 lacks become their nearest one
};

struct UpdateReport {
  std::int64_t changed = 0;            // accounts written
  std::int64_t unchanged = 0;          // accounts that already held the sheet's values
  std::vector<std::string> not_found;  // "1101-0009-0000-0000 (hoja.csv, line 5)"
  std::vector<std::string> locked;     // the same, for accounts another user holds
  // When the store failed part-way (a lost connection, say): the failure, the account whose
  // write it cut short (it may hold the sheet's values or not: "" when none was under way),
  // and the accounts not reached, left as they were.
  std::optional<RuntimeError> stopped;
  std::string cut_short;
  std::vector<std::string> not_reached;
};

// Throws ImportError (nothing written) for a sheet that cannot be read or holds a value the
// screens would not allow, or an account twice; RuntimeError when the table cannot be opened.
// A store failure while the accounts are changed ends the run with the report so far (stopped).
UpdateReport update_accounts(Connection& connection, const TableDef& table, const std::string& path,
                             const UpdateOptions& options);

}  // namespace catalogo
