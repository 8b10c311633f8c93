#include "interchange/check.h"

#include "catalog/catcue.h"
#include "interchange/table_walk.h"

namespace catalogo {

ChartCheck check_catalogue(Connection& connection, const TableDef& table) {
  auto store = connection.open_table(table);
  const int codagrup = table.field_index("CODAGRUP");
  ChartCheck check(codagrup >= 0 && store->has_field(codagrup));
  walk_table(*store, kOrderNumcuenta, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    check.take(account_of(table, record.recno, record.deleted, record.values));
  });
  return check;
}

}  // namespace catalogo
