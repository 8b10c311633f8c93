#include "platform/store/field_codec.h"

#include <cstdlib>

#include "platform/common/cp437.h"
#include "platform/store/key_fold.h"
#include "platform/store/store_errors.h"

namespace catalogo {
namespace {

std::string_view cut(std::string_view text, int width) {
  return text.substr(0, static_cast<std::size_t>(width));
}

// The longest prefix of `text` that strtod reads, as a decimal at `scale`.
Decimal numeric_prefix(std::string_view text, int scale) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return Decimal(0, scale);
  return Decimal::from_double(value, scale).value_or(Decimal(0, scale));
}

// Whether a number at its scale has at most `digits` integer digits.
bool fits(const Decimal& value, int digits) {
  if (digits + value.scale() > 18) return true;  // more than any 64-bit count of units holds
  std::int64_t limit = 1;
  for (int i = 0; i < digits + value.scale(); ++i) limit *= 10;
  return value.units() < limit && value.units() > -limit;
}

}  // namespace

std::string text_to_store(std::string_view cp437, int width) {
  std::string_view text = cut(cp437, width);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return cp437::to_utf8(text);
}

std::string text_from_store(std::string_view utf8, int width) {
  std::string text = cp437::from_utf8(utf8);
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

std::string decimal_to_store(const Decimal& value, int scale) {
  std::string out;
  decimal_to_store(value, scale, out);
  return out;
}

void decimal_to_store(const Decimal& value, int scale, std::string& out) {
  const Decimal scaled = value.scale() == scale ? value : value.rescaled(scale).value_or(value);
  std::uint64_t magnitude = scaled.units() < 0 ? 0 - static_cast<std::uint64_t>(scaled.units())
                                                : static_cast<std::uint64_t>(scaled.units());
  char digits[24];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || length <= scaled.scale());
  out.clear();
  if (scaled.units() < 0) out.push_back('-');
  for (int i = length - 1; i >= 0; --i) {
    out.push_back(digits[i]);
    if (i == scaled.scale() && i > 0) out.push_back('.');
  }
}

Decimal decimal_from_store(std::string_view text, int scale) {
  if (auto exact = Decimal::parse(text)) {
    if (auto scaled = exact->rescaled(scale)) return *scaled;
    return Decimal(0, scale);
  }
  return numeric_prefix(text, scale);
}

FieldValue fit_to_field(const TableDef& table, int field, const FieldValue& value) {
  const FieldDef& def = table.fields.at(static_cast<std::size_t>(field));
  if (def.type == FieldType::Character) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) throw store_errors::data_type_error(table.name, def.name);
    std::string fitted(cut(*text, def.width));
    fitted.resize(static_cast<std::size_t>(def.width), ' ');
    return fitted;
  }
  const auto* number = std::get_if<Decimal>(&value);
  if (number == nullptr) throw store_errors::data_type_error(table.name, def.name);
  auto scaled = number->rescaled(def.decimals);
  if (!scaled || !fits(*scaled, def.width)) throw store_errors::data_width_error(table.name, def.name);
  return *scaled;
}

std::string order_key(const TableDef& table, int order, const std::vector<FieldValue>& values) {
  const OrderDef& def = table.orders.at(static_cast<std::size_t>(order - 1));
  std::string joined;
  for (const auto& name : def.fields) {
    const int field = table.field_index(name);
    const auto width = static_cast<std::size_t>(table.fields.at(static_cast<std::size_t>(field)).width);
    const auto& text = std::get<std::string>(values.at(static_cast<std::size_t>(field)));
    joined.append(text, 0, width);
    if (text.size() < width) joined.append(width - text.size(), ' ');
  }
  const std::string utf8 = cp437::to_utf8(joined);
  return def.folded ? fold_utf8(utf8) : utf8;
}

std::string seek_key(const TableDef& table, int order, std::string_view cp437) {
  const OrderDef& def = table.orders.at(static_cast<std::size_t>(order - 1));
  const std::string utf8 = cp437::to_utf8(cut(cp437, table.key_width(order)));
  return def.folded ? fold_utf8(utf8) : utf8;
}

}  // namespace catalogo
