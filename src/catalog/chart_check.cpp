/*
 * Checks a chart in one pass. ChartCheck::take remembers only the previous account and the latest
 * one at each level, which is enough to find repeated numbers and missing parents as long as
 * accounts come in number order. Findings gather in findings_ through add, which also counts those
 * that block the SAT catalogue so that sat_faulty needs no scan. The classification rule stands
 * apart as a free function, usable without a check running.
 */
#include "catalog/chart_check.h"

#include <algorithm>
#include <iterator>

#include "catalog/catcue.h"
#include "catalog/grouping_codes.h"
#include "platform/common/quoted.h"

namespace catalogo {
namespace {

std::string listed(std::span<const std::string_view> values) {
  std::string text;
  for (auto value : values) text += (text.empty() ? "" : ", ") + quoted_prefix(value);
  return text;
}

std::string type_names() {
  std::string text;
  for (const auto& type : account_types()) text += (text.empty() ? "" : ", ") + quoted_prefix(type.name);
  return text;
}

// The nature a type's balance normally has: Activo debit (credit for a contra account by
// its SAT code, such as accumulated depreciation), Pasivo and Capital credit.
std::optional<std::string_view> usual_nature(std::string_view tipo, std::string_view codagrup) {
  if (tipo == "Activo") return is_contra_asset_code(codagrup) ? "Acreedora" : "Deudora";
  if (tipo == "Pasivo" || tipo == "Capital") return "Acreedora";
  // No expectation for the other types, so take gives them no warning about their nature.
  return std::nullopt;
}

}  // namespace

Message finding_line(const Finding& finding) {
  return Message(finding.account.empty() ? "" : finding.account + ": ") +
         (finding.warning ? msg("warning: {1}", {finding.what}) : finding.what);
}

std::optional<Message> classification_fault(std::string_view tipo, std::string_view subtipo,
                                            std::string_view naturaleza) {
  const auto types = account_types();
  // Names are compared whole here, not by prefix as in stored_type, so blank-padded text would be
  // refused. The first fault found is the one returned; the subtype can be judged only once its
  // type is known.
  const auto type = std::find_if(types.begin(), types.end(), [&](const AccountType& t) { return t.name == tipo; });
  if (type == types.end()) return msg("TIPO {1} is not one of {2}", {quoted_prefix(tipo), type_names()});
  if (std::find(type->subtypes.begin(), type->subtypes.end(), subtipo) == type->subtypes.end()) {
    return msg("SUBTIPO {1} is not one of {2} (of {3})",
               {quoted_prefix(subtipo), listed(type->subtypes), quoted_prefix(tipo)});
  }
  const auto natures = account_natures();
  if (std::find(natures.begin(), natures.end(), naturaleza) == natures.end()) {
    return msg("NATURALEZA {1} is not one of {2}", {quoted_prefix(naturaleza), listed(natures)});
  }
  return std::nullopt;
}

ChartCheck::ChartCheck(bool has_codagrup) : has_codagrup_(has_codagrup) {
  if (!has_codagrup_) {
    // This finding belongs to no account, so it bypasses add and has to raise sat_count_ itself.
    // The empty account makes finding_line leave out the number.
    findings_.push_back(
        {"", msg("the table has no CODAGRUP field for the SAT grouping codes (catalogo init adds it)"), false, true});
    ++sat_count_;
  }
}

void ChartCheck::add(const Account& account, Message what, bool warning, bool sat) {
  findings_.push_back({account_number(account.segments), std::move(what), warning, sat});
  if (sat) ++sat_count_;
}

void ChartCheck::take(const Account& account) {
  const int level = level_number(account.segments);
  // Number order puts equal numbers side by side, so one remembered account is enough. A third
  // copy is reported against the second.
  if (previous_ && previous_->segments == account.segments) {
    add(account,
        msg("the account number is given twice (records {1} and {2})",
            {std::to_string(previous_->recno), std::to_string(account.recno)}),
        false, true);
  }
  previous_ = account;
  // A malformed number has no sound place in the tree: it is left out of last_at_level_, so it
  // never serves as a parent, and skips the remaining checks. previous_ is already set, so a
  // repeat of it is still noticed.
  if (!well_formed(account.segments)) {
    add(account, msg("a segment is used after an unused (\"0000\") one"), false, true);
    return;
  }
  // The parent must be the latest account one level up. For 1101-0001-0002-0000 (level 3), slot 1
  // must hold 1101-0001-0000-0000; an empty slot also counts as missing.
  if (auto parent = parent_segments(account.segments);
      parent && last_at_level_[static_cast<std::size_t>(level - 2)] != parent) {
    add(account, msg("its parent account {1} is missing", {account_number(*parent)}), false, true);
  }
  // Recorded even when its own parent is missing, so one gap is reported for the accounts directly
  // below it and not again further down.
  last_at_level_[static_cast<std::size_t>(level - 1)] = account.segments;
  // Deeper slots belong to the branch just left. After major account 1102 arrives, slots 1 to 3
  // stay empty until its own subaccounts come.
  for (auto below = static_cast<std::size_t>(level); below < last_at_level_.size(); ++below) {
    last_at_level_[below].reset();
  }
  if (level == 1) {
    if (auto fault = classification_fault(account.tipo, account.subtipo, account.naturaleza)) {
      // The SAT catalogue needs only the nature.
      const auto natures = account_natures();
      // A wrong SUBTIPO with NATURALEZA "Deudora" is a fault but does not block the SAT catalogue;
      // an unknown nature does.
      const bool nature_known = std::find(natures.begin(), natures.end(), account.naturaleza) != natures.end();
      add(account, *fault, false, !nature_known);
    } else if (auto usual = usual_nature(account.tipo, account.codagrup); usual && account.naturaleza != *usual) {
      add(account,
          msg("TIPO {1} is normally {2}, not {3}",
              {quoted_prefix(account.tipo), quoted_prefix(*usual), quoted_prefix(account.naturaleza)}),
          true);
    }
  }
  if (account.description.empty()) add(account, msg("it has no description"), false, true);
  // Levels 1 and 2 must have a code; deeper accounts may leave it blank, but one they do give is
  // checked. Without the field nothing is tested here, since the constructor has already reported
  // it once.
  if (has_codagrup_ && (level <= 2 || !account.codagrup.empty()) && !is_grouping_code(account.codagrup)) {
    add(account,
        account.codagrup.empty() ? msg("it has no SAT grouping code (CODAGRUP)")
                                 : msg("CODAGRUP {1} is not a SAT grouping code", {quoted_prefix(account.codagrup)}),
        false, true);
  }
}

bool ChartCheck::faulty() const {
  return std::any_of(findings_.begin(), findings_.end(), [](const Finding& f) { return !f.warning; });
}

std::vector<Finding> ChartCheck::sat_findings() const {
  std::vector<Finding> sat;
  std::copy_if(findings_.begin(), findings_.end(), std::back_inserter(sat), [](const Finding& f) { return f.sat; });
  return sat;
}

}  // namespace catalogo
