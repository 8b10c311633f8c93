// Field values at the store boundary, alike for every backend: texts as UTF-8 without the
// trailing blanks of their width (the program gets code page 437 at full width back),
// balances as canonical decimal text, values fitted to their field before a write (once, by
// the work area) or checked before a load, records decoded from the rows both stores read,
// and the seek value of an order made as its keys are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/backend.h"
#include "platform/store/table_def.h"

namespace catalogo {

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

// Checks a value to load into field `field` of `table`: refused as fit_to_field refuses it,
// and nothing is cut either: a text longer than the width (trailing blanks aside) is a
// "Data width error" too.
void check_load_value(const TableDef& table, int field, const FieldValue& value);

// The text a store writes for a value of `field`, written over `out` (no allocation once
// `out` has room, for bulk loads): a text cut to the width without its trailing blanks, as
// UTF-8; a number's canonical text at the field's scale. REQUIRES: the value fitted to the
// field (fit_to_field) or checked for a load (check_load_value).
void value_to_store(const FieldDef& field, const FieldValue& value, std::string& out);

// The program's value of a field as a store gives it back: a text in code page 437 at full
// width, a number read leniently at the field's scale.
FieldValue value_from_store(const FieldDef& field, std::string_view text);

// A record row as both stores' read statements give it: the record number, the deletion
// mark and the revision, the fields in the definition's order, then (in an order) the key.
class RecordRow {
 public:
  static constexpr int kRecno = 0;
  static constexpr int kDeleted = 1;
  static constexpr int kRevision = 2;
  static constexpr int kFirstField = 3;
  static int key_column(const TableDef& table) { return kFirstField + static_cast<int>(table.fields.size()); }

  virtual ~RecordRow() = default;
  virtual std::int64_t integer(int column) const = 0;
  virtual bool flag(int column) const = 0;
  virtual std::string_view text(int column) const = 0;
};

// The record a row holds; its key when `with_key` (else "", as in record-number order).
StoredRecord decode_record(const TableDef& table, const RecordRow& row, bool with_key);

// The key of order `order` (1 …) for a record's values: the fields padded or cut to their
// widths and joined, as UTF-8, folded when the order is. The same as the stores' SQL key
// expressions give for the stored fields.
std::string order_key(const TableDef& table, int order, const std::vector<FieldValue>& values);

// The UTF-8 value an order's keys are compared with for a seek of `cp437`: cut to the key
// width, folded when the order is.
std::string seek_key(const TableDef& table, int order, std::string_view cp437);

// A window's records as a backend read them (in any order, each part of the table giving up
// to `before` before `from` and `after` + 1 at or after it): in the order's order, cut to the
// window.
WindowRead cut_window(std::vector<StoredRecord> records, const Position& from, int before, int after);

}  // namespace catalogo
