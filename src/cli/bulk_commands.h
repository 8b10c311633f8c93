// The subcommands that read or change a whole existing catalogue (export and the SAT's files,
// print, update, check, history, company, companies) as the command line runs them: each
// opens the database through the context's connector (never creating it) — those that only
// read, the read database (a standby) when the settings name one —, does its work and writes
// its report to `out` and its one-line failure to `err`, returning the exit code. Failures of
// the file or the store propagate as exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/update.h"
#include "interchange/balanza.h"
#include "interchange/history.h"
#include "interchange/sat_catalogue.h"
#include "platform/common/date.h"
#include "platform/store/backend.h"

namespace catalogo {

// What a subcommand reaches outside itself: the connector it opens the database with (the
// program's open_connection, or a test's faulty one), the settings and the table.
struct BulkContext {
  const Connector& connector;
  const ConnectionSettings& settings;
  const TableDef& table;
  std::ostream& out;
  std::ostream& err;
};

// "1 account", "207 accounts".
std::string accounts(std::int64_t n);

int run_export(const BulkContext& context, const std::string& file, const Date& today);
// The SAT's files: `file`, or the SAT's name inside it when it is a folder; with `zip` also
// the .zip beside the XML. A catalogue written is recorded as sent (year and month) in the
// table's history; when that fails, the file stays written and a warning says so. Without an
// RFC in `options` the company's kept one is used.
int run_sat_export(const BulkContext& context, const std::string& file, const SatOptions& options, bool zip);
// Without an RFC in `options` the company's kept one is used.
int run_balanza_export(const BulkContext& context, const std::string& file, const BalanzaOptions& options, bool zip);
// print catalogo, print balanza: the PDF listings, dated `today`, headed by the company's
// name and RFC as the catalogue keeps them.
int run_print_catalogue(const BulkContext& context, const std::string& file, const Date& today);
int run_print_balanza(const BulkContext& context, const std::string& file, int period, const Date& today);
// Keeps the company's name and RFC where given (code page 437, checked), then shows both.
int run_company(const BulkContext& context, const std::optional<std::string>& name,
                const std::optional<std::string>& rfc);
// The companies the user may read, one line each under a heading.
int run_companies(const BulkContext& context);
// 1 when any account of the sheet was left alone (not found or locked).
int run_update(const BulkContext& context, const std::string& file, const UpdateOptions& options);
// 1 when any finding is more than a warning. The record count the table keeps is checked
// against its rows too, and with `repair` set right (then no longer a finding).
// The SAT's re-send rule is a warning.
int run_check(const BulkContext& context, bool repair);
// The changes the options let through, newest first.
int run_history(const BulkContext& context, const HistoryOptions& options);

}  // namespace catalogo
