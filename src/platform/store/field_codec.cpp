/*
 * Converts field values between the program's form (code page 437 text at full width, decimals at
 * a scale) and the text a store holds, and builds the keys that orders are compared by. Before a
 * write a value passes fit_to_field or check_load_value, then value_to_store, which relies on its
 * type having been checked. On the way back decode_record turns each column into a value through
 * value_from_store. Numbers are read by the quickest strict reader first and by more lenient ones
 * after it.
 */
#include "platform/store/field_codec.h"

#include <cstdlib>
#include <optional>

#include "platform/common/cp437.h"
#include "platform/store/key_fold.h"
#include "platform/store/store_errors.h"

namespace catalogo {
namespace {

std::string_view cut(std::string_view text, int width) { return text.substr(0, static_cast<std::size_t>(width)); }

// The longest prefix of `text` that strtod reads, as a decimal at `scale`.
Decimal numeric_prefix(std::string_view text, int scale) {
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // An end pointer that has not moved means that no number was read.
  if (end == copy.c_str()) return Decimal(0, scale);
  return Decimal::from_double(value, scale).value_or(Decimal(0, scale));
}

// Whether a number at its scale has at most `digits` integer digits.
bool fits(const Decimal& value, int digits) {
  static constexpr std::int64_t kPow10[] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000};
  const int total = digits + value.scale();
  if (total > 18) return true;  // more than any 64-bit count of units holds
  // With 3 digits at scale 2 the limit is 100000 units: 999.99 is 99999 units and fits, 1000.00 is
  // 100000 and does not.
  const std::int64_t limit = kPow10[total];
  return value.units() < limit && value.units() > -limit;
}

// Cuts before trimming, so blanks that the cut leaves at the end go too: "AB  C" at width 4 gives
// "AB".
std::string_view stored_part(std::string_view cp437, int width) {
  std::string_view text = cut(cp437, width);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string text_from_store(std::string_view utf8, int width) {
  std::string text = cp437::from_utf8(utf8);
  // Code page 437 has one byte for each character, so this resize pads or cuts by whole
  // characters.
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

std::string decimal_to_store(const Decimal& value, int scale) {
  std::string out;
  decimal_to_store(value, scale, out);
  return out;
}

void decimal_to_store(const Decimal& value, int scale, std::string& out) {
  if (value.is_zero() && scale == 2) {
    out.assign("0.00");  // most balances
    return;
  }
  // If the value cannot be rescaled it is written at its own scale, which is why the loop below
  // asks scaled.scale() and not the parameter.
  const Decimal scaled = value.scale() == scale ? value : value.rescaled(scale).value_or(value);
  const bool negative = scaled.units() < 0;
  // Negated as unsigned, because the lowest 64-bit value has no positive counterpart and negating
  // it as signed would overflow.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled.units()) : static_cast<std::uint64_t>(scaled.units());
  char text[32];
  char* start = text + sizeof text;  // written from the last digit back
  // Runs on past the last nonzero digit until one integer digit stands before the point: 5 units
  // at scale 2 give "5", "05", then "0.05". At scale 0 no point is written, and zero comes out as
  // "0".
  for (int written = 0; magnitude != 0 || written <= scaled.scale(); ++written) {
    if (written == scaled.scale() && written > 0) *--start = '.';
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (negative) *--start = '-';
  out.assign(start, static_cast<std::size_t>(text + sizeof text - start));
}

namespace {

// A number in the stores' own canonical text at `scale` ("-1234.56"; most of what is read,
// millions per export), read in one pass; nothing for any other text.
std::optional<Decimal> canonical_decimal(std::string_view text, int scale) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // For "1234.56" at scale 2 this is 7 - 2 - 1 = 4, the index of the point. On a text that is too
  // short the unsigned subtraction wraps round; the size test below turns such a text away before
  // the value is used as an index.
  const std::size_t integer_digits = text.size() - static_cast<std::size_t>(scale) - (scale > 0 ? 1 : 0);
  // At most 18 digits in all, so that the units cannot overflow.
  if (text.size() > 19 || text.size() <= static_cast<std::size_t>(scale) + (scale > 0 ? 1 : 0) ||
      integer_digits + static_cast<std::size_t>(scale) > 18 || (scale > 0 && text[integer_digits] != '.')) {
    return std::nullopt;
  }
  std::int64_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // At scale 0 this index equals the size of the text, so no character is skipped.
    if (i == integer_digits) continue;  // the point
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    units = units * 10 + (c - '0');
  }
  return Decimal(negative ? -units : units, scale);
}

}  // namespace

// Tries the canonical form, then an exact decimal, then the longest numeric prefix. A text that
// parses exactly but cannot be brought to the scale gives zero without trying the prefix.
Decimal decimal_from_store(std::string_view text, int scale) {
  if (auto canonical = canonical_decimal(text, scale)) return *canonical;
  if (auto exact = Decimal::parse(text)) {
    if (auto scaled = exact->rescaled(scale)) return *scaled;
    return Decimal(0, scale);
  }
  return numeric_prefix(text, scale);
}

namespace {

// The text of a value for a character field; "Data type error" for a number.
const std::string& text_for(const TableDef& table, const FieldDef& def, const FieldValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) throw store_errors::data_type_error(table.name, def.name);
  return *text;
}

// A value for a numeric field at the field's scale; "Data type error" for a text, "Data
// width error" when it has more integer digits than the field.
Decimal number_for(const TableDef& table, const FieldDef& def, const FieldValue& value) {
  const auto* number = std::get_if<Decimal>(&value);
  if (number == nullptr) throw store_errors::data_type_error(table.name, def.name);
  auto scaled = number->scale() == def.decimals ? std::optional<Decimal>(*number) : number->rescaled(def.decimals);
  // The width of a numeric field counts integer digits alone, without the decimals. It is checked
  // after rescaling, on the very number that will be stored.
  if (!scaled || !fits(*scaled, def.width)) throw store_errors::data_width_error(table.name, def.name);
  return *scaled;
}

}  // namespace

FieldValue fit_to_field(const TableDef& table, int field, const FieldValue& value) {
  // The bounds-checked at() throws std::out_of_range for a bad field number, a negative one
  // included.
  const FieldDef& def = table.fields.at(static_cast<std::size_t>(field));
  if (def.type == FieldType::Numeric) return number_for(table, def, value);
  std::string fitted(cut(text_for(table, def, value), def.width));
  fitted.resize(static_cast<std::size_t>(def.width), ' ');
  return fitted;
}

void check_load_value(const TableDef& table, int field, const FieldValue& value) {
  const FieldDef& def = table.fields.at(static_cast<std::size_t>(field));
  if (def.type == FieldType::Numeric) {
    // Called for its exceptions; the rescaled number is dropped, and value_to_store brings the
    // value to the field's scale later.
    number_for(table, def, value);
    return;
  }
  const std::string& text = text_for(table, def, value);
  const auto end = text.find_last_not_of(' ');
  // The position counts from 0, so at width 5 a last nonblank at 5 is a sixth character and is
  // refused. An empty or all-blank text gives npos and passes.
  if (end != std::string::npos && end >= static_cast<std::size_t>(def.width)) {
    throw store_errors::data_width_error(table.name, def.name);
  }
}

void value_to_store(const FieldDef& field, const FieldValue& value, std::string& out) {
  if (field.type == FieldType::Numeric) {
    decimal_to_store(std::get<Decimal>(value), field.decimals, out);
    return;
  }
  out.clear();
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (char c : stored_part(std::get<std::string>(value), field.width))
    cp437::append_utf8(out, cp437::to_unicode(static_cast<std::uint8_t>(c)));
}

FieldValue value_from_store(const FieldDef& field, std::string_view text) {
  if (field.type == FieldType::Character) return text_from_store(text, field.width);
  return decimal_from_store(text, field.decimals);
}

StoredRecord decode_record(const TableDef& table, const RecordRow& row, bool with_key) {
  StoredRecord record;
  record.recno = row.integer(RecordRow::kRecno);
  record.deleted = row.flag(RecordRow::kDeleted);
  record.revision = row.integer(RecordRow::kRevision);
  record.values.reserve(table.fields.size());
  int column = RecordRow::kFirstField;
  // Columns are read by position, so the row must list the fields in the order of table.fields.
  for (const auto& field : table.fields) record.values.push_back(value_from_store(field, row.text(column++)));
  // The key column is touched only on request, since a row read in record-number order need not
  // have one.
  if (with_key) record.key = std::string(row.text(RecordRow::key_column(table)));
  return record;
}

std::string order_key(const TableDef& table, int order, const std::vector<FieldValue>& values) {
  // Each code page 437 byte's UTF-8 form, plain and folded: loads make millions of keys.
  struct Forms {
    std::string plain[256];
    std::string folded[256];
    Forms() {
      for (int byte = 0; byte < 256; ++byte) {
        cp437::append_utf8(plain[byte], cp437::to_unicode(static_cast<std::uint8_t>(byte)));
        folded[byte] = fold_utf8(plain[byte]);
      }
    }
  };
  // Built once, on the first call, and only read afterwards; C++ makes that initialisation safe
  // between threads.
  static const Forms forms;
  // Orders count from 1, so order 0 wraps to a huge index and at() throws.
  const OrderDef& def = table.orders.at(static_cast<std::size_t>(order - 1));
  const std::string* form = def.folded ? forms.folded : forms.plain;
  std::string key;
  for (const auto& name : def.fields) {
    const int field = table.field_index(name);
    const auto width = static_cast<std::size_t>(table.fields.at(static_cast<std::size_t>(field)).width);
    // Fields of an order must hold text: std::get throws std::bad_variant_access on a number.
    const auto& text = std::get<std::string>(values.at(static_cast<std::size_t>(field)));
    // Blanks fill a short value to its width, so that the next field begins at the same character
    // in every key: "A" at width 3 followed by "BC" gives "A  BC". Widths count code page 437
    // characters; the key's length in bytes can differ.
    for (std::size_t i = 0; i < width; ++i) key += form[i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' '];
  }
  return key;
}

std::string seek_key(const TableDef& table, int order, std::string_view cp437) {
  const OrderDef& def = table.orders.at(static_cast<std::size_t>(order - 1));
  // The cut comes before the conversion because the key width counts code page 437 bytes; cutting
  // the UTF-8 form could split a character. A short value is not padded, so it can match the start
  // of a longer key.
  const std::string utf8 = cp437::to_utf8(cut(cp437, table.key_width(order)));
  return def.folded ? fold_utf8(utf8) : utf8;
}

}  // namespace catalogo
