// The 40 balance fields of an account as whole cents: INI, CAR and ABO of the thirteen
// periods (ENE … DIC, then the adjustment period AJU) and FINAJU, read out of a record by
// field name once per table. Balances are stated in the account's nature, as the table keeps
// them: positive on the side of its NATURALEZA (its major account's for the lower levels),
// negative on the other. Relies on the table definition of catcue.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/message.h"
#include "platform/store/table_def.h"

namespace catalogo {

// A stored balance: 15 integer digits and 2 decimals fit in 64 bits.
using Cents = std::int64_t;
// A sum of balances over a whole catalogue, which 64 bits might not hold (the compilers'
// 128-bit integer, an extension of the language).
__extension__ typedef __int128 CentsSum;  // NOLINT(modernize-use-using): `using` cannot take __extension__
__extension__ typedef unsigned __int128 CentsMagnitude;  // NOLINT(modernize-use-using)

inline constexpr int kPeriods = 13;
inline constexpr int kAdjustmentPeriod = 12;  // AJU
inline constexpr std::size_t kBalanceCount = 40;

struct Balances {
  std::array<Cents, kBalanceCount> cents{};

  // REQUIRES: 0 <= period < kPeriods.
  Cents start(int period) const { return cents[index(period)]; }
  Cents debits(int period) const { return cents[index(period) + 1]; }
  Cents credits(int period) const { return cents[index(period) + 2]; }
  // The next period's INI; FINAJU for AJU.
  Cents final(int period) const { return cents[index(period) + 3]; }

  static std::size_t index(int period) { return static_cast<std::size_t>(period) * 3; }
};

// "ENE" … "DIC", "AJU". REQUIRES: 0 <= period < kPeriods.
std::string_view period_name(int period);

// +1 for "Deudora", -1 for "Acreedora", 0 for anything else (trimmed text).
int nature_sign(std::string_view naturaleza);

// The final balance the period's figures give in a nature: start + debits − credits for a
// debit nature (sign +1), start − debits + credits for a credit one (sign -1).
CentsSum expected_final(const Balances& balances, int period, int sign);

// "-1234.56": every digit, two decimals, no separators.
std::string cents_text(CentsSum cents);

// A stored balance the trial balance cannot hold.
class BalanceOutOfRange : public MessageError {
 public:
  using MessageError::MessageError;
};

class BalanceReader {
 public:
  // Finds the 40 fields in `table`. Throws std::logic_error when it lacks one.
  explicit BalanceReader(const TableDef& table);

  // The record's balances (its values, one per field of the table). Throws
  // BalanceOutOfRange for a value that does not fit 15 integer digits and 2 decimals.
  Balances read(const std::vector<FieldValue>& values) const;

 private:
  std::array<std::size_t, kBalanceCount> fields_{};
};

}  // namespace catalogo
