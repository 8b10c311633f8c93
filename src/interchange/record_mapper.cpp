/*
 * Checks the text values of an import record and converts them to the typed, full-width values of
 * the account table. The constructor settles once which field each column fills and prepares a
 * blank record; map() then starts from that blank and overwrites the fields the source gives.
 * Character fields go through conversion to code page 437, numbers through an exact decimal check.
 * A value that does not fit raises ImportError with its place and field, so nothing is cut or
 * rounded silently.
 */
#include "interchange/record_mapper.h"

#include <algorithm>
#include <cstdio>

#include "interchange/messages.h"
#include "platform/common/code_pages.h"
#include "platform/common/cp437.h"
#include "platform/common/quoted.h"

namespace catalogo {
namespace {

// The comparison is exact; it is given the table's own field name, not the spelling of the file's
// column.
bool is_segment(const std::string& name) {
  return name == "CUENTA" || name == "SUBCUENTA" || name == "SSUBCUENTA" || name == "AUXILIAR";
}

// Pads to at least four hex digits, so 0xC1 gives U+00C1; even eight digits fit the buffer.
std::string code_point_text(char32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

// True for an empty text, so callers must test the length as well.
bool all_digits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value's code page 437 form at the field's width; a letter without such a form is
// refused, or with `transliterate` written as its plain form (a letter without its mark, a
// typographic dash or quote as the plain one) and counted.
std::string character_value(const FieldDef& field, const std::string& utf8, const std::string& where,
                            bool transliterate, std::int64_t& transliterated) {
  std::string_view rest(utf8);
  std::string text;
  while (!rest.empty()) {
    auto step = cp437::decode_utf8(rest);
    // Control characters are refused before any conversion, so `transliterate` cannot let one
    // through.
    if (step.code_point < 0x20 || step.code_point == 0x7F) {
      throw ImportError(where + "holds a control character (" + code_point_text(step.code_point) + ")");
    }
    // Looked up even without `transliterate`, because the error below offers this form as a hint.
    // With it, the form takes precedence over a direct code page byte.
    const auto form = code_pages::nearest_cp437_form(step.code_point);
    if (form && transliterate) {
      text += *form;
      ++transliterated;
    } else if (auto byte = cp437::from_unicode(step.code_point)) {
      text.push_back(static_cast<char>(*byte));
    } else {
      throw ImportError(where + quoted_prefix(utf8) + " holds " + code_point_text(step.code_point) + " " +
                        quoted_prefix(rest.substr(0, step.length)) + ", which code page 437 does not have" +
                        (form ? " (--transliterate writes it as " + quoted_prefix(*form) + ")" : ""));
    }
    rest.remove_prefix(step.length);
  }
  // Trailing blanks go before the width check, so a value padded beyond the field's width is still
  // accepted; one of blanks alone becomes empty.
  auto end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  // Measured after conversion, at one byte a character: "ñ" counts as one here though it takes two
  // bytes in UTF-8.
  if (text.size() > static_cast<std::size_t>(field.width)) {
    throw ImportError(where + tr("{1} is {2} characters long; the field holds {3}",
                                 {quoted_prefix(utf8), std::to_string(text.size()), std::to_string(field.width)}));
  }
  if (is_segment(field.name)) {
    // A spreadsheet reads "0001" as the number 1 and saves it so.
    if (!text.empty() && text.size() < 4 && all_digits(text)) text.insert(0, 4 - text.size(), '0');
    // "1" arrives here as "0001" and passes; an empty segment is not padded and is refused, as is
    // "1A".
    if (text.size() != 4 || !all_digits(text)) {
      throw ImportError(where + tr("{1} is not four digits (\"0000\" for a level not used)", {quoted_prefix(utf8)}));
    }
  }
  text.resize(static_cast<std::size_t>(field.width), ' ');
  return text;
}

// A blank value is zero at the field's scale, not an error.
Decimal numeric_value(const FieldDef& field, const std::string& text, const std::string& where, bool decimal_comma) {
  if (text.find_first_not_of(' ') == std::string::npos) return Decimal(0, field.decimals);
  std::string number = text;
  // The comma is replaced only when it is the sole one and there is no point: "1500,50" becomes
  // "1500.50", and "1,500" becomes "1.500", one and a half. "1,500.50" goes to the parser as it
  // stands.
  if (auto comma = number.find(','); decimal_comma && comma != std::string::npos &&
                                     number.find(',', comma + 1) == std::string::npos &&
                                     number.find('.') == std::string::npos) {
    number[comma] = '.';
  }
  auto parsed = Decimal::parse(number);
  if (!parsed) throw ImportError(where + tr("{1} is not a number", {quoted_prefix(text)}));
  auto fitted = parsed->rescaled(field.decimals);
  // Comparing with the parsed number catches a rescale that lost digits: 12.345 is refused for a
  // field of two decimals.
  if (!fitted || !(*fitted == *parsed)) {
    throw ImportError(where +
                      tr("{1} has more than {2} decimals", {quoted_prefix(text), std::to_string(field.decimals)}));
  }
  // The field's width counts integer digits only, and units are steps of the last decimal. Width 3
  // with 2 decimals gives a limit of 100000, so 999.99 (99999 units) passes and 1000.00 does not.
  // Width and decimals together must not exceed 18, or the limit overflows.
  std::int64_t limit = 1;
  for (int i = 0; i < field.width + field.decimals; ++i) limit *= 10;
  if (fitted->units() >= limit || fitted->units() <= -limit) {
    throw ImportError(where +
                      tr("{1} has more than {2} integer digits", {quoted_prefix(text), std::to_string(field.width)}));
  }
  return *fitted;
}

}  // namespace

// The table is kept by reference and must outlive the mapper.
RecordMapper::RecordMapper(const TableDef& table, const std::vector<std::string>& columns, const std::string& file_name,
                           MappingRules rules, const std::vector<std::string>& required_fields)
    : table_(table), rules_(rules) {
  for (const auto& column : columns) {
    int field = table.field_index(column);
    if (field < 0)
      throw ImportError(file_name + ": " + tr("{1} is not a field of {2}", {quoted_prefix(column), table.name}));
    // Compares field indexes, not names, so two spellings that resolve to one field count as a
    // repeat.
    if (std::find(field_of_column_.begin(), field_of_column_.end(), field) != field_of_column_.end()) {
      throw ImportError(file_name + ": " +
                        tr("the field {1} appears twice", {table.fields[static_cast<std::size_t>(field)].name}));
    }
    // One entry per column, in the file's order, so a column's position here is also its position
    // in SourceRecord's values.
    field_of_column_.push_back(field);
  }
  for (const auto& required : required_fields) {
    // A required name the table lacks gives a negative index, which no column can hold, so it too
    // is reported as missing.
    int field = table.field_index(required);
    if (std::find(field_of_column_.begin(), field_of_column_.end(), field) == field_of_column_.end()) {
      throw ImportError(file_name + ": " + tr("the field {1} is missing", {required}));
    }
  }
  // One value per field in table order, which lets map() use a field's index directly as its place
  // in the record.
  for (const auto& field : table.fields) {
    if (field.type == FieldType::Character) {
      blank_.emplace_back(std::string(static_cast<std::size_t>(field.width), ' '));
    } else {
      blank_.emplace_back(Decimal(0, field.decimals));
    }
  }
}

// `in` must hold a value for each column given to the constructor, as the indexing is unchecked.
// After an exception `out` may be partly filled.
std::int64_t RecordMapper::map(const SourceRecord& in, const std::string& place, NewRecord& out) const {
  std::int64_t transliterated = 0;
  // Resets each field, so an `out` reused from record to record carries nothing over from the one
  // before.
  out.values = blank_;
  out.deleted = in.deleted;
  for (std::size_t column = 0; column < field_of_column_.size(); ++column) {
    const FieldDef& field = table_.fields[static_cast<std::size_t>(field_of_column_[column])];
    const std::string where = place + ": " + field.name + " ";
    FieldValue& value = out.values[static_cast<std::size_t>(field_of_column_[column])];
    if (field.type == FieldType::Character) {
      value = character_value(field, in.values[column], where, rules_.transliterate, transliterated);
    } else {
      value = numeric_value(field, in.values[column], where, rules_.decimal_comma);
    }
  }
  return transliterated;
}

}  // namespace catalogo
