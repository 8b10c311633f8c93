/*
 * Runs the subcommands that work on the whole catalogue: exports, printed reports, company data,
 * updates, the check and the history. Each opens its own connection, hands the work to the
 * interchange or store functions, and turns the result into lines on `out` and `err` and an exit
 * code. Commands that only read use the reading connection, while those that may write open the
 * database itself. A refusal returns 1 after its explanation; a failure of the store generally
 * leaves as an exception.
 */
#include "cli/bulk_commands.h"

#include <exception>
#include <filesystem>
#include <thread>
#include <vector>

#include "catalog/company.h"
#include "cli/commands.h"
#include "cli/settings.h"
#include "interchange/check.h"
#include "interchange/export.h"
#include "interchange/messages.h"
#include "interchange/printed_reports.h"
#include "interchange/sat_names.h"
#include "interchange/zip_file.h"
#include "platform/common/big_decimal.h"
#include "platform/common/cp437.h"
#include "platform/common/handoff.h"
#include "platform/console/picture.h"
#include "platform/errors/runtime_error.h"

namespace catalogo {
namespace {

constexpr int kFailure = 1;

// With create false, as these commands work on a catalogue that is already there.
std::unique_ptr<Connection> open_existing(const BulkContext& context) {
  return context.connector(context.settings, /*create=*/false);
}

// Read-only work goes to the read database when there is one (a standby).
std::unique_ptr<Connection> open_for_reading(const BulkContext& context) {
  return context.connector(reading_settings(context.settings), /*create=*/false);
}

// The findings that stopped a SAT export, then its one-line failure.
int refused(const BulkContext& context, const std::vector<Finding>& findings, const char* singular,
            const char* plural) {
  // The findings and the closing line all go to `err`, so `out` carries nothing of a refused
  // export.
  for (const auto& finding : findings) context.err << tr_cp437(finding_line(finding)) << "\n";
  const auto count = static_cast<std::int64_t>(findings.size());
  context.err << "catalogo: " << tr_count(singular, plural, count, {std::to_string(count)}) << "\n";
  return kFailure;
}

// With --zip, the XML just written goes into the .zip beside it.
void zip_if_asked(const BulkContext& context, const std::string& path, bool zip) {
  if (!zip) return;
  // Runs after the XML is complete, since it reads that file from disk. The entry is stored under
  // the bare file name, so the folders of `path` do not show inside the archive.
  const std::string zipped = zip_path_for(path);
  write_zip(zipped, path, std::filesystem::path(path).filename().string());
  context.out << tr("{1} zipped into {2}.", {path, zipped}) << "\n";
}

// The company the reports name at the top of each page, as the catalogue keeps it: its name
// (the program's own when none is kept, as the main frame shows it) and its RFC when kept.
std::string report_company(Connection& connection) {
  const Company company = company_of(connection);
  std::string line = cp437::to_utf8(company.name);
  if (!company.rfc.empty()) line += "   RFC: " + cp437::to_utf8(company.rfc);
  return line;
}

PrintSetting print_setting(Connection& connection, const Date& today) {
  return {report_company(connection), DTOC(today),
          // The screens' mask, as wide as a sum over the whole catalogue may need.
          [](CentsSum cents) { return TRANSFORM(VAL(cents_text(cents)), "999,999,999,999,999,999.99"); }};
}

// An RFC left out is the company's kept one; false, after one line, when none is kept.
bool rfc_or_company(const BulkContext& context, Connection& connection, std::string& rfc) {
  // `rfc` is changed in place: the callers pass the field of their own copy of the options, so
  // that the file name and the document use the same RFC. An RFC given on the command line wins
  // over the kept one.
  if (!rfc.empty()) return true;
  rfc = cp437::to_utf8(company_of(connection).rfc);
  if (!rfc.empty()) return true;
  context.err << "catalogo: " << tr("no RFC: give --rfc, or keep the company's with catalogo company --rfc RFC")
              << "\n";
  return false;
}

std::string pages(std::int64_t n) { return tr_count("{1} page", "{1} pages", n, {std::to_string(n)}); }

}  // namespace

// tr_count picks singular or plural by `n`; the number itself goes in as text for {1}.
std::string accounts(std::int64_t n) { return tr_count("{1} account", "{1} accounts", n, {std::to_string(n)}); }

int run_export(const BulkContext& context, const std::string& file, const Date& today) {
  auto connection = open_for_reading(context);
  auto summary = export_table(*connection, context.table, file, today);
  context.out << tr("{1} exported to {2} ({3} marked as deleted).",
                    {accounts(summary.records), file, std::to_string(summary.deleted)})
              << "\n";
  return 0;
}

int run_sat_export(const BulkContext& context, const std::string& file, const SatOptions& given, bool zip) {
  auto connection = open_for_reading(context);
  SatOptions options = given;
  // Comes before the path is built, because the file's name contains the RFC.
  if (!rfc_or_company(context, *connection, options.rfc)) return kFailure;
  const auto schema = data_file_path("sat/CatalogoCuentas_1_3.xsd", "the SAT schema");
  const std::string path =
      sat_target(file, sat_file_name(options.rfc, options.anio, options.mes, SatDocument::Catalogue)).string();
  auto outcome = export_sat_catalogue(*connection, context.table, path, options, schema);
  // Returning here keeps a refused catalogue from being recorded as sent or zipped.
  if (!outcome.findings.empty()) {
    return refused(context, outcome.findings, "no SAT catalogue written ({1} finding)",
                   "no SAT catalogue written ({1} findings)");
  }
  context.out << tr("{1} written to the SAT catalogue {2}.", {accounts(outcome.accounts), path}) << "\n";
  // The file is already written at this point, so a RuntimeError while recording the sending only
  // gives a warning, and the command goes on to zip and returns 0. Without a read database the
  // open connection is the database itself and is used again; with one, a second connection is
  // opened for this single write.
  try {
    // The sending is a write: the database itself keeps it when the catalogue was read on a standby.
    const auto primary = context.settings.read_database.empty() ? nullptr : open_existing(context);
    (primary ? *primary : *connection).record_sending(context.table, std::stoi(options.anio), std::stoi(options.mes));
  } catch (const RuntimeError& error) {
    context.err << "catalogo: "
                << tr("warning: the sending was not recorded in the history ({1})", {tr(error.info().detail)}) << "\n";
  }
  zip_if_asked(context, path, zip);
  return 0;
}

int run_balanza_export(const BulkContext& context, const std::string& file, const BalanzaOptions& given, bool zip) {
  auto connection = open_for_reading(context);
  BalanzaOptions options = given;
  if (!rfc_or_company(context, *connection, options.sat.rfc)) return kFailure;
  const auto schema = data_file_path("sat/BalanzaComprobacion_1_3.xsd", "the SAT schema");
  // Only "C" makes a complementary balance; any other value names the file as a normal one.
  const auto document = options.tipo == "C" ? SatDocument::ComplementaryBalance : SatDocument::NormalBalance;
  const std::string path =
      sat_target(file, sat_file_name(options.sat.rfc, options.sat.anio, options.sat.mes, document)).string();
  auto outcome = export_balanza(*connection, context.table, path, options, schema);
  if (!outcome.findings.empty()) {
    return refused(context, outcome.findings, "no SAT trial balance written ({1} finding)",
                   "no SAT trial balance written ({1} findings)");
  }
  context.out << tr("{1} written to the SAT trial balance {2}.", {accounts(outcome.accounts), path}) << "\n";
  zip_if_asked(context, path, zip);
  return 0;
}

int run_print_catalogue(const BulkContext& context, const std::string& file, const Date& today) {
  auto connection = open_for_reading(context);
  // The company's name and RFC are read over the same connection as the accounts, before the
  // printing starts.
  const auto summary = print_catalogue(*connection, context.table, file, print_setting(*connection, today));
  context.out << tr("{1} printed to {2} ({3}).", {accounts(summary.accounts), file, pages(summary.pages)}) << "\n";
  return 0;
}

int run_print_balanza(const BulkContext& context, const std::string& file, int period, const Date& today) {
  auto connection = open_for_reading(context);
  const auto summary = print_balanza(*connection, context.table, file, period, print_setting(*connection, today));
  context.out << tr("{1} printed to {2} ({3}).", {accounts(summary.accounts), file, pages(summary.pages)}) << "\n";
  return 0;
}

int run_company(const BulkContext& context, const std::optional<std::string>& name,
                const std::optional<std::string>& rfc) {
  auto connection = open_existing(context);
  // With neither value given the command only shows what is kept. After a write the data is read
  // back, so the lines below show what the catalogue now holds and not what was typed.
  if (name || rfc) {
    connection->write_company(name, rfc);
    context.out << tr("The company's data is kept.") << "\n";
  }
  const Company company = company_of(*connection);
  context.out << tr("Company: {1}", {cp437::to_utf8(company.name)});
  if (!company.name_kept) context.out << " " << tr("(none kept: the frame shows the program's own)");
  context.out << "\n"
              << tr("RFC: {1}", {company.rfc.empty() ? tr("(none kept)") : cp437::to_utf8(company.rfc)}) << "\n";
  return 0;
}

int run_companies(const BulkContext& context) {
  auto connection = open_existing(context);
  const auto listed = connection->companies(context.table);
  // An empty list is an answer and not a failure, hence exit code 0.
  if (listed.empty()) {
    context.out << tr("No company here that you may read.") << "\n";
    return 0;
  }
  // Names and RFCs are code page 437, padded one byte a character; the place is UTF-8.
  std::size_t place_width = 6;
  // Starts from 6, the length of "SCHEMA", and grows to the longest place: with one of 10 bytes
  // the column is 12 wide, counting the gap of two.
  for (const auto& company : listed) place_width = std::max(place_width, company.place.size());
  // Pads but never cuts: a text longer than its column pushes the rest of the line to the right.
  const auto column = [](std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
  };
  // `name`, `rfc` and `count` must come in code page 437. They are padded first and converted
  // together, since in UTF-8 an accented letter takes two bytes and would be padded one blank
  // short.
  const auto line = [&](const std::string& place, const std::string& name, const std::string& rfc,
                        const std::string& count) {
    context.out << column(place, place_width + 2)
                << cp437::to_utf8(column(name, kCompanyNameWidth + 2) + column(rfc, 15) + count) << "\n";
  };
  // The translated headings are turned into code page 437 because `line` converts them back.
  line(tr("SCHEMA"), cp437::from_utf8(tr("COMPANY")), "RFC", cp437::from_utf8(tr("ACCOUNTS")));
  for (const auto& company : listed) {
    line(company.place, company.data.name, company.data.rfc, std::to_string(company.accounts));
  }
  return 0;
}

int run_update(const BulkContext& context, const std::string& file, const UpdateOptions& options) {
  auto connection = open_existing(context);
  const auto report = update_accounts(*connection, context.table, file, options);
  // The accounts not changed are named one by one before the totals, each group with its own
  // reason.
  for (const auto& where : report.not_found) context.out << where << ": " << tr("not in the table") << "\n";
  for (const auto& where : report.locked) {
    context.out << where << ": " << tr("locked by another user; left as it was") << "\n";
  }
  // At most one account can be in this state, the one being changed when the update stopped; its
  // outcome is uncertain, so it is reported apart from those never reached.
  if (!report.cut_short.empty()) {
    context.out << report.cut_short << ": " << tr("the update stopped while changing it; it may hold the new values")
                << "\n";
  }
  for (const auto& where : report.not_reached) {
    context.out << where << ": " << tr("not changed; the update stopped before it") << "\n";
  }
  // Each count with its own plural: "1 cuenta cambiada, 2 no encontradas".
  const auto count = [](const char* singular, const char* plural, std::int64_t n) {
    return tr_count(singular, plural, n, {std::to_string(n)});
  };
  const auto not_found = static_cast<std::int64_t>(report.not_found.size());
  const auto locked = static_cast<std::int64_t>(report.locked.size());
  context.out << count("{1} account changed", "{1} accounts changed", report.changed) << ", "
              << count("{1} unchanged", "{1} unchanged", report.unchanged) << ", "
              << count("{1} not found", "{1} not found", not_found) << ", " << count("{1} locked", "{1} locked", locked)
              << ".\n";
  // The totals are printed before this, so that a stopped update still tells what it did. The
  // throw also means the exit code below is decided only for updates that ran to the end.
  if (report.stopped) {
    const auto left = static_cast<std::int64_t>(report.not_reached.size());
    context.err << "catalogo: "
                << tr_count("the update stopped after changing {1} account; {2} not reached",
                            "the update stopped after changing {1} accounts; {2} not reached", report.changed,
                            {std::to_string(report.changed), std::to_string(left)})
                << "\n";
    throw *report.stopped;  // its own line follows, as for any failure of the store
  }
  // Unchanged accounts are not counted as left over: 5 changed, 2 unchanged, 1 not found and 1
  // locked gives 2 not changed and exit code 1.
  if (const auto left = not_found + locked; left > 0) {
    context.err << "catalogo: "
                << tr_count("{1} account of {2} not changed (not in the table, or locked by another user)",
                            "{1} accounts of {2} not changed (not in the table, or locked by another user)", left,
                            {std::to_string(left), file})
                << "\n";
    return kFailure;
  }
  return 0;
}

// The balance findings rendered and written as they are found, on a thread of their own so
// that the check goes on meanwhile: a catalogue of millions may have millions of them.
class FindingPrinter {
 public:
  // The thread starts writing to `out` from here on, so nobody else may write to that stream until
  // finish() has returned.
  explicit FindingPrinter(std::ostream& out) : out_(out), printer_([this] { print(); }) {}
  // After a failure of the check: what was found before it is written first.
  ~FindingPrinter() { end(); }
  FindingPrinter(const FindingPrinter&) = delete;
  FindingPrinter& operator=(const FindingPrinter&) = delete;

  // `batch_` has no lock: it belongs to the thread that calls take(), and the printer sees
  // findings only once a full batch has been handed over.
  void take(Finding finding) {
    batch_.push_back(std::move(finding));
    if (batch_.size() >= kBatch) hand_over();
  }
  // Waits until every finding is written.
  void finish() {
    // end() joins the thread first, so `failure_` can be read without a lock. A write error on the
    // printer's thread surfaces here, in the caller; the destructor joins as well but does not
    // rethrow it.
    end();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // Handing over whole batches spares a synchronization for each finding. With 2,500 findings,
  // take() hands over two batches of 1,024 and end() the last 452.
  static constexpr std::size_t kBatch = 1024;

  void hand_over() {
    if (!batch_.empty()) batches_.put(std::move(batch_));
    // A moved-from vector has no guaranteed content, so it is set to empty before the next take().
    batch_ = {};
  }
  void end() {
    // Makes a second call harmless: finish() has already joined the thread when the destructor
    // gets here.
    if (!printer_.joinable()) return;
    // The order matters: the last, partly filled batch goes in before the handoff is closed, and
    // closing it lets the printer's loop end, without which join() would wait forever.
    hand_over();
    batches_.close();
    printer_.join();
  }
  void print() {
    try {
      // The loop ends when take() gives no batch, after close().
      while (auto batch = batches_.take()) {
        for (const auto& finding : *batch) out_ << tr_cp437(finding_line(finding)) << "\n";
      }
    } catch (...) {
      // An exception that left the thread's function would end the program, so it is kept for
      // finish(). leave() then tells the handoff that this side takes no more batches, as the
      // check may still be putting some in.
      failure_ = std::current_exception();
      batches_.leave();
    }
  }

  std::ostream& out_;
  std::vector<Finding> batch_;
  Handoff<std::vector<Finding>> batches_{4};
  std::exception_ptr failure_;
  // Members are made in the order declared, and print() uses the stream, the handoff and
  // `failure_` at once; moving this member up would let the thread touch members not yet made.
  std::thread printer_;  // last: it starts once the rest is made
};

int run_check(const BulkContext& context, bool repair) {
  // Repairing writes: only the database itself may.
  auto connection = repair ? open_existing(context) : open_for_reading(context);
  FindingPrinter printer(context.out);
  // Balance findings go straight to the printer through this callback and are only counted here;
  // the other findings are collected in `check` and printed after it.
  BalanceCheck balances([&](Finding finding) { printer.take(std::move(finding)); });
  const auto check = check_catalogue(*connection, context.table, &balances);
  // Must come before the next line: both write to context.out, and two threads writing at once
  // would mix their lines.
  printer.finish();
  for (const auto& finding : check.findings()) context.out << tr_cp437(finding_line(finding)) << "\n";
  // The browse trusts the kept count ("no accounts" over a table of them when it says 0).
  const auto count = connection->recount(context.table, repair);
  // Kept apart from the findings because a wrong count weighs differently in the exit code when it
  // is being repaired.
  const bool count_wrong = count.kept != count.rows;
  if (count_wrong) {
    // Singular or plural goes by the rows really held, the number that stands next to "record".
    const std::string kept = tr_count("the record count the table keeps was {1}, but it holds {2} record",
                                      "the record count the table keeps was {1}, but it holds {2} records", count.rows,
                                      {std::to_string(count.kept), std::to_string(count.rows)});
    context.out << tr(finding_line(
                       {"", repair ? tr("{1}; set right", {kept}) : tr("{1} (check --repair sets it right)", {kept})}))
                << "\n";
  }
  // A reminder and not a fault: it keeps "No findings." from being printed but does not change the
  // exit code.
  const auto to_send = accounts_to_send_again(*connection, context.table);
  if (!to_send.empty()) {
    std::string named;
    for (const auto& account : to_send) named += (named.empty() ? "" : ", ") + account;
    context.out << tr(finding_line({"",
                                    tr("the chart of accounts must be sent to the SAT again: {1} of its reported "
                                       "levels changed since the last recorded sending: {2}",
                                       {accounts(static_cast<std::int64_t>(to_send.size())), named}),
                                    true}))
                << "\n";
  }
  // All four sources are asked, since the balance findings, the count and the accounts to send
  // again are not part of check.findings().
  if (check.findings().empty() && balances.findings() == 0 && !count_wrong && to_send.empty()) {
    context.out << tr("No findings.") << "\n";
  }
  // The whole condition chooses the code, as ?: binds less tightly than ||. A wrong count alone
  // gives 1 without --repair and 0 with it; faults in the catalogue or its balances give 1 either
  // way, as the repair touches only the count.
  return check.faulty() || balances.findings() > 0 || (count_wrong && !repair) ? kFailure : 0;
}

int run_history(const BulkContext& context, const HistoryOptions& options) {
  auto connection = open_for_reading(context);
  // Writes straight to `out`, so a failure midway leaves the lines already written there.
  write_history(*connection, context.table, options, context.out);
  return 0;
}

}  // namespace catalogo
