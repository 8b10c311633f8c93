// check: the catalogue's visible accounts read through in account-number order by the
// chart check (catalog/chart_check.h).
#pragma once

#include "catalog/chart_check.h"
#include "platform/store/backend.h"

namespace catalogo {

// The findings of the whole table (RuntimeError from the store).
ChartCheck check_catalogue(Connection& connection, const TableDef& table);

}  // namespace catalogo
