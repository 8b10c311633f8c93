/*
 * Supplies the balance arithmetic and text, and reads a record's balances as whole cents.
 * BalanceReader looks up the field positions once, when built, and read reuses them for each
 * record, so the values must follow the layout of that same table.
 */
#include "catalog/balances.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "catalog/catcue.h"

namespace catalogo {
namespace {

constexpr std::array<std::string_view, kPeriods> kPeriodNames = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL",
                                                                 "AGO", "SEP", "OCT", "NOV", "DIC", "AJU"};

}  // namespace

// A period outside the table of names makes at() throw std::out_of_range.
std::string_view period_name(int period) { return kPeriodNames.at(static_cast<std::size_t>(period)); }

// The match is exact, so trailing blanks or another letter case give 0.
int nature_sign(std::string_view naturaleza) {
  if (naturaleza == "Deudora") return 1;
  if (naturaleza == "Acreedora") return -1;
  return 0;
}

// Operands are widened to CentsSum before any arithmetic. With start 10000, debits 5000 and
// credits 2000, sign 1 gives 13000 and sign -1 gives 7000.
CentsSum expected_final(const Balances& balances, int period, int sign) {
  return CentsSum{balances.start(period)} +
         CentsSum{sign} * (CentsSum{balances.debits(period)} - CentsSum{balances.credits(period)});
}

std::string cents_text(CentsSum cents) {
  // Written from the last digit back into a buffer wide enough for 39 digits, the point and
  // the sign; in 64 bits while the number fits there (every real balance), as 128-bit
  // division is slow.
  const bool negative = cents < 0;
  auto magnitude = static_cast<CentsMagnitude>(negative ? -cents : cents);
  char buffer[48];
  char* at = buffer + sizeof buffer;
  int digits = 0;
  // Taking the value by reference lets both widths share one digit count, so the point lands after
  // two digits whichever loop wrote them.
  auto put = [&](auto& value) {
    *--at = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
    if (++digits == 2) *--at = '.';
  };
  while (magnitude > std::numeric_limits<std::uint64_t>::max()) put(magnitude);
  auto small = static_cast<std::uint64_t>(magnitude);
  // At least three digits are written, so 5 cents becomes 0.05 and zero becomes 0.00.
  do put(small);
  while (small > 0 || digits < 3);
  if (negative) *--at = '-';
  return std::string(at, buffer + sizeof buffer);
}

BalanceReader::BalanceReader(const TableDef& table) {
  const auto names = balance_fields();
  if (names.size() != kBalanceCount) throw std::logic_error("the table does not have the 40 balance fields");
  for (std::size_t i = 0; i < kBalanceCount; ++i) {
    const int field = table.field_index(names[i]);
    // A missing balance field stops construction here, whereas account_of reads a missing text
    // field as blank.
    if (field < 0) throw std::logic_error("the table has no balance field " + std::string(names[i]));
    fields_[i] = static_cast<std::size_t>(field);
  }
}

Balances BalanceReader::read(const std::vector<FieldValue>& values) const {
  Balances balances;
  for (std::size_t i = 0; i < kBalanceCount; ++i) {
    const auto& value = std::get<Decimal>(values.at(fields_[i]));
    // Values already at two decimals skip the rescaling; one that cannot be rescaled throws, so no
    // partly filled Balances is returned.
    const auto at_cents = value.scale() == 2 ? std::optional<Decimal>(value) : value.rescaled(2);
    if (!at_cents) throw BalanceOutOfRange(msg("a balance does not fit 15 integer digits and 2 decimals"));
    balances.cents[i] = at_cents->units();
  }
  return balances;
}

}  // namespace catalogo
