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
};

// An order's key is its fields' values joined, each at full width; a folded order compares
// them with letters folded to one case (Spanish letters included).
struct OrderDef {
  std::string tag;  // "NUMCUENTA"
  std::vector<std::string> fields;
  bool folded = false;
};

struct TableDef {
  std::string name;  // "CATCUE"; the SQL table is its lower-case form
  std::vector<FieldDef> fields;
  std::vector<OrderDef> orders;  // order number n is orders[n - 1]

  // The field's index, matching the name without regard to case; -1 when there is none.
  int field_index(std::string_view name) const;
  // The order number (1 …) of a tag, matching without regard to case; 0 when there is none.
  int order_number(std::string_view tag) const;
  // The key width of order n: the sum of its fields' widths.
  int key_width(int order) const;
};

// A character field holds code page 437 bytes, always exactly its width; a numeric field an
// exact decimal at its field's scale.
using FieldValue = std::variant<std::string, Decimal>;

}  // namespace catalogo
