/*
 * Checks balances in a single ordered pass. For each account, take tests its own arithmetic,
 * closes the branches it ends, adds its figures to its direct parent and then opens it as a
 * possible parent itself. A parent's sums are compared only when close_from drops it, so finish
 * must follow the last account to close what is still open and to compare the totals. Slot n of
 * open_ holds an account of level n + 1.
 */
#include "catalog/balance_check.h"

#include <algorithm>
#include <utility>

#include "catalog/catcue.h"

namespace catalogo {
namespace {

std::string field_name(std::size_t index) { return std::string(balance_fields()[index]); }

// The period a balance field belongs to: FINAJU, like INIAJU, to AJU.
int period_of(std::size_t index) { return std::min(static_cast<int>(index / 3), kAdjustmentPeriod); }

}  // namespace

BalanceCheck::BalanceCheck(Sink sink) : sink_(std::move(sink)) {}

void BalanceCheck::report(std::string account, Message what) {
  ++findings_;
  sink_({std::move(account), std::move(what)});
}

void BalanceCheck::close_from(std::size_t level_index) {
  // Runs from the deepest slot up to level_index; decrementing inside the condition lets the
  // unsigned index stop at 0 without wrapping.
  for (std::size_t at = open_.size(); at-- > level_index;) {
    // An account without subaccounts has all-zero sums, which must not be compared with its own
    // figures.
    if (open_[at] && open_[at]->has_children) {
      const Parent& parent = *open_[at];
      for (std::size_t i = 0; i < kBalanceCount; ++i) {
        if (parent.children[i] == parent.own.cents[i]) continue;
        report(account_number(parent.segments), msg("{1}: {2} is {3}, but its subaccounts add up to {4}",
                                                    {std::string(period_name(period_of(i))), field_name(i),
                                                     cents_text(parent.own.cents[i]), cents_text(parent.children[i])}));
      }
    }
    open_[at].reset();
  }
}

void BalanceCheck::take(const Account& account, const Balances& balances) {
  // A malformed number has no place in the chain; the chart check tells of it.
  if (!well_formed(account.segments)) return;
  const int level = level_number(account.segments);
  const auto at = static_cast<std::size_t>(level - 1);
  if (level == 1) {
    major_cuenta_ = account.segments[0];
    major_sign_ = nature_sign(account.naturaleza);
    for (int period = 0; period < kPeriods; ++period) {
      // Only major accounts are totalled, as their figures already stand for their subaccounts'
      // and adding both would count amounts twice.
      total_debits_[static_cast<std::size_t>(period)] += balances.debits(period);
      total_credits_[static_cast<std::size_t>(period)] += balances.credits(period);
    }
  } else if (account.segments[0] != major_cuenta_) {
    // If 1205-0001-0000-0000 follows the 1101 accounts with no 1205 between, the sign of 1101 must
    // not be applied to it.
    major_cuenta_.clear();
    major_sign_ = 0;  // its major account is missing: no nature to go by
  }

  // Without a nature the arithmetic has no sign; the chart check tells of the nature.
  if (major_sign_ != 0) {
    for (int period = 0; period < kPeriods; ++period) {
      const CentsSum expected = expected_final(balances, period, major_sign_);
      if (expected == balances.final(period)) continue;
      const auto ini = Balances::index(period);
      const std::string name(period_name(period));
      const std::string sum = field_name(ini) + (major_sign_ > 0 ? " + " : " - ") + field_name(ini + 1) +
                              (major_sign_ > 0 ? " - " : " + ") + field_name(ini + 2);
      report(account_number(account.segments),
             msg("{1}: {2} is {3}, but {4} gives {5}",
                 {name, field_name(ini + 3), cents_text(balances.final(period)), sum, cents_text(expected)}));
    }
  }

  // Must come before the new account is stored: it ends its predecessor at the same level and
  // everything deeper. Taking 1101-0002-0000-0000 closes 1101-0001-0000-0000 but leaves 1101 open.
  close_from(at);
  // The slot above can hold another branch when the real parent was not taken, so the segments are
  // compared too: 1101-0002-0001-0000 is not added to an open 1101-0001-0000-0000.
  if (level > 1 && open_[at - 1] && open_[at - 1]->segments == parent_segments(account.segments)) {
    Parent& parent = *open_[at - 1];
    parent.has_children = true;
    for (std::size_t i = 0; i < kBalanceCount; ++i) parent.children[i] += balances.cents[i];
  }
  open_[at] = Parent{account.segments, balances, {}, false};
}

void BalanceCheck::finish() {
  close_from(0);
  for (int period = 0; period < kPeriods; ++period) {
    const auto p = static_cast<std::size_t>(period);
    if (total_debits_[p] == total_credits_[p]) continue;
    const auto ini = Balances::index(period);
    // The account is left empty because the totals belong to no single one.
    report("", msg("{1}: the major accounts' debits {2} add up to {3}, their credits {4} to {5}",
                   {std::string(period_name(period)), field_name(ini + 1), cents_text(total_debits_[p]),
                    field_name(ini + 2), cents_text(total_credits_[p])}));
  }
}

}  // namespace catalogo
