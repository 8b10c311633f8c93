/*
 * Looks up the fields and orders of a table definition and derives column names, key widths and
 * field presence from it. Name matching goes through same_name, which ignores case; a miss is -1
 * for a field but 0 for an order.
 */
#include "platform/store/table_def.h"

#include <strings.h>

#include <cctype>

namespace catalogo {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

int TableDef::field_index(std::string_view field) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (same_name(fields[i].name, field)) return static_cast<int>(i);
  }
  return -1;
}

int TableDef::order_number(std::string_view tag) const {
  for (std::size_t i = 0; i < orders.size(); ++i) {
    if (same_name(orders[i].tag, tag)) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string TableDef::column_name(int field) const { return sql_name(fields.at(static_cast<std::size_t>(field)).name); }

std::string sql_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int TableDef::key_width(int order) const {
  // Fields of widths 4 and 10 give 14. An order or field that does not exist makes at() throw, as
  // -1 converts to a huge index.
  int width = 0;
  for (const auto& field : orders.at(order - 1).fields) width += fields.at(field_index(field)).width;
  return width;
}

std::vector<bool> fields_present(const TableDef& table, const std::vector<std::string>& columns) {
  std::vector<bool> present;
  for (const auto& field : table.fields) {
    // A required field starts as found, so the columns decide only for optional ones.
    bool found = !field.optional;
    for (const auto& column : columns) found = found || same_name(column, field.name);
    present.push_back(found);
  }
  return present;
}

}  // namespace catalogo
