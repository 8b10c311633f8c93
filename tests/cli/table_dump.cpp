/*
 * Makes a copy of the account table's definition that lacks one field, and turns a table's records
 * into text by walking order 0 with the deleted ones included.
 */
#include "cli/table_dump.h"

#include "catalog/catcue.h"
#include "platform/common/cp437.h"
#include "platform/store/connect/open_connection.h"

namespace catalogo::testing {

TableDef table_without_codagrup() {
  TableDef table = catcue_table();
  // field_index is used as an offset from the first field, so it counts from 0.
  table.fields.erase(table.fields.begin() + table.field_index("CODAGRUP"));
  return table;
}

std::vector<std::string> table_dump(const ConnectionSettings& settings, const TableDef& table) {
  auto connection = open_connection(settings, false);
  auto store = connection->open_table(table);
  std::vector<std::string> lines;
  for (auto record = store->first(0, Visibility::All); record;
       record = store->next(0, {record->key, record->recno}, Visibility::All)) {
    std::string line = std::to_string(record->recno) + (record->deleted ? " *" : " -");
    for (const auto& value : record->values) {
      if (const auto* text = std::get_if<std::string>(&value)) {
        // For an all-blank text find_last_not_of gives npos; adding 1 wraps it to 0 and the field
        // comes out empty.
        line += "|" + cp437::to_utf8(text->substr(0, text->find_last_not_of(' ') + 1));
      } else {
        line += "|" + std::get<Decimal>(value).to_string();
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace catalogo::testing
