/*
 * Runs one scan of the visible accounts through the chart check, the optional balance check and
 * the caller's callback, in that order for each record, so that the callback sees a verdict that
 * includes the current account.
 */
#include "interchange/check.h"

#include <optional>

#include "catalog/catcue.h"

namespace catalogo {

ChartCheck check_catalogue(Connection& connection, const TableDef& table, BalanceCheck* balances,
                           const CheckedAccount& also) {
  auto store = connection.open_table(table);
  const int codagrup = table.field_index("CODAGRUP");
  // True only when the table defines CODAGRUP and the opened store holds it; the index is tested
  // first because it may be negative.
  ChartCheck check(codagrup >= 0 && store->has_field(codagrup));
  std::optional<BalanceReader> reader;
  if (balances != nullptr) reader.emplace(table);
  store->scan(kOrderNumcuenta, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    const Account account = account_of(table, record.recno, record.deleted, record.values);
    check.take(account);
    if (balances != nullptr) balances->take(account, reader->read(record.values));
    if (also) also(check, account, record);
  });
  if (balances != nullptr) balances->finish();
  return check;
}

}  // namespace catalogo
