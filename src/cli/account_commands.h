// The subcommands that add one account or take one account's deletion mark off (add,
// undelete), for scripts: the rules and messages of the Ins dialog (catalog/new_account.h),
// a one-line report on `out` and exit 0, or a one-line refusal on `err` and exit 1. The
// store's failures propagate as exceptions.
#pragma once

#include <optional>
#include <string>

#include "cli/bulk_commands.h"

namespace catalogo {

struct AddOptions {
  std::string number;       // "1101-0001", "1101-0001-0000-0000" or the 16 digits
  std::string description;  // UTF-8
  std::string tipo, subtipo, naturaleza;
  std::optional<std::string> codagrup;
};

int run_add(const BulkContext& context, const AddOptions& options);
int run_undelete(const BulkContext& context, const std::string& number);

}  // namespace catalogo
