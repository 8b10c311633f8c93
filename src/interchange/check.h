// check: the catalogue's visible accounts read through in account-number order by the
// chart check (catalog/chart_check.h) and, when asked, the balance check
// (catalog/balance_check.h) in the same pass.
#pragma once

#include "catalog/balance_check.h"
#include "catalog/chart_check.h"
#include "platform/store/backend.h"

namespace catalogo {

// The findings of the whole table; each account also goes to `balances` when given, which
// is finished after the last one (RuntimeError from the store).
ChartCheck check_catalogue(Connection& connection, const TableDef& table, BalanceCheck* balances = nullptr);

}  // namespace catalogo
