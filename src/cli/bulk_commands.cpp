#include "cli/bulk_commands.h"

#include "cli/check.h"
#include "cli/commands.h"
#include "cli/export.h"
#include "platform/common/cp437.h"

namespace catalogo {
namespace {

constexpr int kFailure = 1;

std::unique_ptr<Connection> open_existing(const BulkContext& context) {
  return open_connection(context.settings, /*create=*/false);
}

}  // namespace

std::string accounts(std::int64_t n) { return std::to_string(n) + (n == 1 ? " account" : " accounts"); }

int run_export(const BulkContext& context, const std::string& file, const Date& today) {
  auto connection = open_existing(context);
  auto summary = export_table(*connection, context.table, file, today);
  context.out << accounts(summary.records) << " exported to " << file << " (" << summary.deleted
              << " marked as deleted).\n";
  return 0;
}

int run_sat_export(const BulkContext& context, const std::string& file, const SatOptions& options) {
  auto connection = open_existing(context);
  const auto schema = data_file_path("sat/CatalogoCuentas_1_3.xsd", "the SAT schema");
  auto outcome = export_sat_catalogue(*connection, context.table, file, options, schema);
  for (const auto& finding : outcome.findings) context.err << cp437::to_utf8(finding_line(finding)) << "\n";
  if (!outcome.findings.empty()) {
    context.err << "catalogo: no SAT catalogue written (" << outcome.findings.size()
                << (outcome.findings.size() == 1 ? " finding" : " findings") << ")\n";
    return kFailure;
  }
  context.out << accounts(outcome.accounts) << " written to the SAT catalogue " << file << ".\n";
  return 0;
}

int run_update(const BulkContext& context, const std::string& file, const UpdateOptions& options) {
  auto connection = open_existing(context);
  const auto report = update_accounts(*connection, context.table, file, options);
  for (const auto& where : report.not_found) context.out << where << ": not in the table\n";
  for (const auto& where : report.locked) context.out << where << ": locked by another user; left as it was\n";
  context.out << accounts(report.changed) << " changed, " << report.unchanged << " unchanged, "
              << report.not_found.size() << " not found, " << report.locked.size() << " locked.\n";
  if (const auto left = report.not_found.size() + report.locked.size(); left > 0) {
    context.err << "catalogo: " << accounts(static_cast<std::int64_t>(left)) << " of " << file
                << " not changed (not in the table, or locked by another user)\n";
    return kFailure;
  }
  return 0;
}

int run_check(const BulkContext& context) {
  auto connection = open_existing(context);
  const auto check = check_catalogue(*connection, context.table);
  for (const auto& finding : check.findings()) context.out << cp437::to_utf8(finding_line(finding)) << "\n";
  if (check.findings().empty()) context.out << "No findings.\n";
  return check.faulty() ? kFailure : 0;
}

}  // namespace catalogo
