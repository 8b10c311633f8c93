// print: the chart of accounts and the month's trial balance as PDF listings (pdf_report.h),
// read in account-number order in two passes: one that only counts the lines, for
// "Página N de M", and one that draws them page by page, so memory stays flat whatever the
// catalogue's size. The chart gives each visible account indented by its level with its
// classification, nature and grouping code; the trial balance the month's four figures per
// account (as export --balanza states them), a subtotal after each major account and the
// grand totals that show whether debits equal credits. Amounts are set out by the caller's
// mask (the screens' own, from the console layer above).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "catalog/balances.h"
#include "platform/store/backend.h"

namespace catalogo {

struct PrintSetting {
  std::string company;  // UTF-8
  std::string date;     // as the screens show it
  std::function<std::string(CentsSum)> amount;
};

struct PrintSummary {
  std::int64_t accounts = 0;
  std::int64_t pages = 0;
};

// Writes the chart to `path` (through a FileReplacement: nothing there unless complete).
// Throws FileWriteError or ImportError when the file cannot be written, RuntimeError from
// the store.
PrintSummary print_catalogue(Connection& connection, const TableDef& table, const std::string& path,
                             const PrintSetting& setting);

// The same for the trial balance of `period` (0 ENE … 12 AJU).
PrintSummary print_balanza(Connection& connection, const TableDef& table, const std::string& path, int period,
                           const PrintSetting& setting);

}  // namespace catalogo
