// Whether the catalogue's figures add up, read one visible account at a time in
// account-number order beside the chart check: each period's final balance against its
// start, debits and credits by the account's nature (AJU's against FINAJU); each account
// with subaccounts against the sum of its visible subaccounts, field by field; and, over the
// major accounts, each period's debits against its credits. Only the open chain of parents
// is held, so memory stays flat whatever the catalogue's size; findings go to a sink as they
// are found. Every finding is a fault. Relies on balances.h and chart_check.h's Finding.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "catalog/account.h"
#include "catalog/balances.h"
#include "catalog/chart_check.h"

namespace catalogo {

class BalanceCheck {
 public:
  using Sink = std::function<void(Finding)>;

  explicit BalanceCheck(Sink sink);

  // The next visible account in account-number order, with its balances.
  void take(const Account& account, const Balances& balances);
  // After the last account: the last parents' sums and the major accounts' totals.
  void finish();

  std::int64_t findings() const { return findings_; }

 private:
  // An account whose subaccounts are being added up.
  struct Parent {
    std::array<std::string, 4> segments;
    Balances own;
    std::array<CentsSum, kBalanceCount> children{};
    bool has_children = false;
  };

  void report(std::string account, Message what);
  void close_from(std::size_t level_index);

  Sink sink_;
  std::int64_t findings_ = 0;
  std::string major_cuenta_;
  int major_sign_ = 0;  // the current major account's nature; 0 when unknown
  std::array<std::optional<Parent>, 4> open_;
  std::array<CentsSum, kPeriods> total_debits_{};
  std::array<CentsSum, kPeriods> total_credits_{};
};

}  // namespace catalogo
