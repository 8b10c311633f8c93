// Field values at the store boundary, alike for every backend: texts as UTF-8 without the
// trailing blanks of their width (the program gets code page 437 at full width back),
// balances as canonical decimal text, values fitted to their field before a write, and the
// seek value of an order made as its keys are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/store/table_def.h"

namespace catalogo {

// The text to store for a code page 437 value: cut to `width`, trailing blanks dropped, UTF-8.
std::string text_to_store(std::string_view cp437, int width);

// The program's value of a stored text: code page 437 ("?" for a character it has no form
// for), padded with blanks or cut to `width`.
std::string text_from_store(std::string_view utf8, int width);

// "1234.56": the canonical text of a balance at `scale` decimals; the second form writes it
// over `out` (no allocation once `out` has room, for bulk loads).
std::string decimal_to_store(const Decimal& value, int scale);
void decimal_to_store(const Decimal& value, int scale, std::string& out);

// A stored number read leniently, as other programs may have written it: a decimal text,
// a number in exponent form, leading blanks; the longest numeric prefix of anything else
// (as SQL arithmetic reads it); rounded to `scale`. Nothing numeric, or out of range: zero.
Decimal decimal_from_store(std::string_view text, int scale);

// The value a write stores in field `field` of `table`: a text padded or cut to the width, a
// number at the field's scale. Throws RuntimeError "Data width error" when a number has
// more integer digits than the field, "Data type error" when the value's type is not the
// field's.
FieldValue fit_to_field(const TableDef& table, int field, const FieldValue& value);

// The key of order `order` (1 …) for a record's values: the fields padded or cut to their
// widths and joined, as UTF-8, folded when the order is. The same as the stores' SQL key
// expressions give for the stored fields.
std::string order_key(const TableDef& table, int order, const std::vector<FieldValue>& values);

// The text a write or a load stores for a value of field `field`, written over `out`: the
// text cut to the width without its trailing blanks, or the number's canonical text.
// Throws as fit_to_field does.
void value_to_store(const TableDef& table, int field, const FieldValue& value, std::string& out);

// The UTF-8 value an order's keys are compared with for a seek of `cp437`: cut to the key
// width, folded when the order is.
std::string seek_key(const TableDef& table, int order, std::string_view cp437);

}  // namespace catalogo
