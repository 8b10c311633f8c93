// The shape of a table as the program knows it: fields (character or numeric, with widths),
// orders (tag and key), and the values a field holds. The catalogue's own definition lives in
// catalog/; the store turns any definition into its schema and queries.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/common/decimal.h"

namespace catalogo {

enum class FieldType { Character, Numeric };

struct FieldDef {
  std::string name;  // upper case, at most 10 characters: "DESCRIPCIO"
  FieldType type = FieldType::Character;
  int width = 0;     // characters; for numbers, the digits before the point
  int decimals = 0;  // numeric fields only
  // A field of the program's own, beside the table's shared shape: init makes it, but a table
  // made before it (or by another program) may lack it. Such a table still opens; the field
  // then reads blank or zero and cannot be written. No order's key holds an optional field.
  bool optional = false;
};

// An order's key is its fields' values joined, each at full width; a folded order compares
// them with letters folded to one case (Spanish letters included).
struct OrderDef {
  std::string tag;  // "NUMCUENTA"
  std::vector<std::string> fields;
  bool folded = false;
  // No two visible records hold the same key: the stores keep it with a unique index where
  // the table allows one (a table that already breaks it still opens) and refuse an added
  // record whose key a visible one holds.
  bool unique = false;
};

struct TableDef {
  std::string name;  // "CATCUE"; the SQL table is its lower-case form
  std::vector<FieldDef> fields;
  std::vector<OrderDef> orders;  // order number n is orders[n - 1]

  // The field's index, matching the name without regard to case; -1 when there is none.
  int field_index(std::string_view name) const;
  // The order number (1 …) of a tag, matching without regard to case; 0 when there is none.
  int order_number(std::string_view tag) const;
  // The field's column in the database: its name in lower case ("descripcio").
  std::string column_name(int field) const;
  // The key width of order n: the sum of its fields' widths.
  int key_width(int order) const;
};

// A name of a definition (table, field, order tag) as the database spells it: lower case.
std::string sql_name(std::string_view name);

// Which fields of `table` a database table with these columns has, by field index: all but
// the optional ones whose column is missing (names matched without regard to case). A
// missing field that is not optional counts as present: the open then fails on it.
std::vector<bool> fields_present(const TableDef& table, const std::vector<std::string>& columns);

// A character field holds code page 437 bytes, always exactly its width; a numeric field an
// exact decimal at its field's scale.
using FieldValue = std::variant<std::string, Decimal>;

}  // namespace catalogo
