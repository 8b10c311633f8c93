// check: the catalogue's visible accounts read through in account-number order by the
// chart check (catalog/chart_check.h) and, when asked, the balance check
// (catalog/balance_check.h) in the same pass.
#pragma once

#include <functional>

#include "catalog/balance_check.h"
#include "catalog/chart_check.h"
#include "platform/store/backend.h"

namespace catalogo {

// What a command does with each account in the check's pass, once the check has taken it
// (`check` as it stands then): the SAT files are written in the pass that checks them.
using CheckedAccount = std::function<void(const ChartCheck& check, const Account& account, const StoredRecord& record)>;

// The findings of the whole table; each account also goes to `balances` when given, which
// is finished after the last one, and then to `also` (RuntimeError from the store, or what
// `also` throws).
ChartCheck check_catalogue(Connection& connection, const TableDef& table, BalanceCheck* balances = nullptr,
                           const CheckedAccount& also = {});

}  // namespace catalogo
