// What is wrong with the catalogue as a chart of accounts, read one visible account at a
// time in account-number order (so that a catalogue of millions never sits in memory):
// account numbers given twice, accounts whose parent is missing, a segment used after an
// unused ("0000") one, major accounts whose classification is not one the edit dialog offers,
// natures that contradict the type (a warning), grouping codes that are not the SAT's, and
// major accounts and first-level subaccounts without one. The SAT catalogue (export --sat)
// needs the findings marked `sat` to be absent. Also the classification rule that update
// applies.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/account.h"
#include "platform/common/message.h"

namespace catalogo {

struct Finding {
  std::string account;  // "1101-0001-0000-0000"; "" for the table as a whole
  Message what;
  bool warning = false;  // worth a look, not a fault
  bool sat = false;      // stands in the way of the SAT catalogue
};

// "1101-0000-0000-0000: the parent account … is missing", with "warning: " before a warning.
Message finding_line(const Finding& finding);

// Why TIPO, SUBTIPO and NATURALEZA (trimmed) are not a classification the edit dialog
// offers a major account (a type of the list, a subtype that type allows, a nature);
// nullopt when they are one.
std::optional<Message> classification_fault(std::string_view tipo, std::string_view subtipo,
                                            std::string_view naturaleza);

class ChartCheck {
 public:
  // `has_codagrup`: whether the table has the grouping-code field at all (one finding, not
  // one per account, when it has not).
  explicit ChartCheck(bool has_codagrup);

  // The next visible account in account-number order.
  void take(const Account& account);

  const std::vector<Finding>& findings() const { return findings_; }
  // Whether any finding is more than a warning.
  bool faulty() const;
  // The findings that stand in the way of the SAT catalogue.
  std::vector<Finding> sat_findings() const;
  // Whether there is any of them so far.
  bool sat_faulty() const { return sat_count_ > 0; }

 private:
  void add(const Account& account, Message what, bool warning = false, bool sat = false);

  bool has_codagrup_;
  std::optional<Account> previous_;
  std::array<std::optional<std::array<std::string, 4>>, 4>
      last_at_level_;  // the latest well-formed account of each level
  std::vector<Finding> findings_;
  std::size_t sat_count_ = 0;
};

}  // namespace catalogo
