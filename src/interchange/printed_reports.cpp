/*
 * Draws the chart of accounts and the trial balance of one period as PDF listings. Both print
 * functions scan the visible records in account-number order once to get the number of lines, then
 * again to draw them, so the two scans must choose the same records and the line total must agree
 * with what is drawn. Drawing runs as a callback inside write_report, which gives the file its
 * name only after the report has finished. For the trial balance, each record passes through
 * BalanzaLines, which holds one open major account at a time and the running grand totals.
 */
#include "interchange/printed_reports.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "catalog/account.h"
#include "catalog/catcue.h"
#include "interchange/import_source.h"
#include "interchange/pdf_report.h"
#include "platform/common/cp437.h"
#include "platform/common/file_replacement.h"

namespace catalogo {
namespace {

// These widths serve the headings and the rows alike, so a change here moves both together and the
// columns stay aligned.
constexpr std::size_t kNumber = 19;       // "1101-0001-0000-0000"
constexpr std::size_t kDescription = 36;  // 30 characters and two blanks a level below the major
constexpr std::size_t kClass = 10;        // TIPO, SUBTIPO, NATURALEZA
constexpr std::size_t kAmount = 26;       // "999,999,999,999,999,999.99"
// The totals of the trial balance: a blank, debit and credit accounts, the sums, the verdict.
constexpr std::int64_t kTotalLines = 5;

// Indexed by period from 0, so the order is fixed: 0 gives "de enero" and 12 the adjustment
// period.
constexpr std::array<const char*, kPeriods> kMonthNames = {"de enero",
                                                           "de febrero",
                                                           "de marzo",
                                                           "de abril",
                                                           "de mayo",
                                                           "de junio",
                                                           "de julio",
                                                           "de agosto",
                                                           "de septiembre",
                                                           "de octubre",
                                                           "de noviembre",
                                                           "de diciembre",
                                                           "del periodo de ajuste"};

// The level must be at least 1, as the blank count is cast to an unsigned size: level 1 gives
// none, level 3 four, level 4 six.
std::string indented(const Account& account) {
  return std::string(static_cast<std::size_t>(2 * (level_number(account.segments) - 1)), ' ') +
         cp437::to_utf8(account.description);
}

// The visible accounts and the major accounts among them.
struct Counts {
  std::int64_t accounts = 0;
  std::int64_t majors = 0;
};

// A record is a major account when its SUBCUENTA is the unused segment. The trial balance needs
// that number because each major adds a subtotal line to the listing.
Counts count(TableStore& store, const TableDef& table) {
  Counts counts;
  const int subcuenta = table.field_index("SUBCUENTA");
  store.scan(kOrderNumcuenta, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    ++counts.accounts;
    if (std::get<std::string>(record.values[static_cast<std::size_t>(subcuenta)]) == kUnusedSegment) ++counts.majors;
  });
  return counts;
}

// Runs `draw` on a report written to `path`, committed when it finishes.
void write_report(const std::string& path, const ReportFrame& frame, std::int64_t lines,
                  const std::function<void(PdfReport&)>& draw) {
  // The replacement is declared before the report, so the stream the report writes to outlives it.
  // An exception from `draw` or from finish() leaves before commit().
  FileReplacement file(path);
  PdfReport report(file.stream(), frame, lines);
  draw(report);
  try {
    report.finish();
  } catch (const std::runtime_error& error) {
    // Only a failure of finish() is turned into an ImportError, with the temporary file named;
    // what `draw` throws passes through unchanged.
    throw ImportError(file.temporary_path() + ": " + error.what());
  }
  file.commit();
}

// The four figures of a line of the trial balance.
struct Figures {
  // Order: starting balance, debits, credits, final balance. The headings in print_balanza follow
  // it, and finish() picks debits and credits by the indexes 1 and 2.
  std::array<CentsSum, 4> sums{};
  void add(const Balances& balances, int period) {
    sums[0] += balances.start(period);
    sums[1] += balances.debits(period);
    sums[2] += balances.credits(period);
    sums[3] += balances.final(period);
  }
};

// Expects take() for each account in account-number order, then finish() once. It keeps references
// to the report and the setting, so both must outlive it.
class BalanzaLines {
 public:
  BalanzaLines(PdfReport& report, const PrintSetting& setting, int period)
      : report_(report), setting_(setting), period_(period) {}

  // Level 1 alone feeds the grand totals and level 2 alone the subtotal of its major; deeper
  // levels are printed but added nowhere. A major account first closes the one before it, so that
  // subtotal is drawn above the new major's line.
  void take(const Account& account, const Balances& balances) {
    const int level = level_number(account.segments);
    if (level == 1) {
      close_major();
      // The account and its balances are copied, since they are needed again when the major is
      // closed, many records later.
      major_.emplace(Major{account, balances, {}, false, nature_sign(account.naturaleza)});
      Figures own;
      own.add(balances, period_);
      // A major whose sign is 0 enters neither the debtor nor the creditor total, yet still counts
      // in `all_` and so in the verdict.
      if (major_->sign > 0) debtors_ = plus(debtors_, own);
      if (major_->sign < 0) creditors_ = plus(creditors_, own);
      // A level 2 account is added only when its first segment matches the open major's; otherwise
      // it gets its line and no place in a subtotal.
      all_ = plus(all_, own);
    } else if (level == 2 && major_ && major_->account.segments[0] == account.segments[0]) {
      major_->subaccounts.add(balances, period_);
      major_->has_subaccounts = true;
    }
    Figures own;
    own.add(balances, period_);
    emit(account_number(account.segments), indented(account), own, false);
  }

  void finish() {
    // The last major has no following one to close it, so its subtotal is drawn here, before the
    // grand totals.
    close_major();
    report_.line("");
    emit("", "Total cuentas deudoras", debtors_, true);
    emit("", "Total cuentas acreedoras", creditors_, true);
    // The starting column is left blank and the final one omitted, as this line compares only the
    // period's debits and credits.
    report_.line(fixed_width("", kNumber) + " " + fixed_width("Sumas de cargos y abonos", kDescription) + " " +
                     fixed_width("", kAmount) + " " + fixed_width(setting_.amount(all_.sums[1]), kAmount, true) + " " +
                     fixed_width(setting_.amount(all_.sums[2]), kAmount, true),
                 true);
    // Debits less credits: 500.00 against 450.00 prints a difference of 50.00, and the reverse a
    // negative one.
    const CentsSum difference = all_.sums[1] - all_.sums[2];
    report_.line(difference == 0 ? fixed_width("", kNumber) + " Sumas iguales"
                                 : fixed_width("", kNumber) + " Las sumas no son iguales: diferencia " +
                                       setting_.amount(difference),
                 true);
  }

 private:
  struct Major {
    Account account;
    Balances balances;
    Figures subaccounts;
    // Kept as a flag because subaccounts may add up to zero, which must not be taken for having
    // none.
    bool has_subaccounts;
    int sign;
  };

  static Figures plus(Figures a, const Figures& b) {
    for (std::size_t i = 0; i < a.sums.size(); ++i) a.sums[i] += b.sums[i];
    return a;
  }

  // Does nothing when no major is open, as at the first account. A major without level 2 accounts
  // gives its own figures as the subtotal, so one with debits of 100.00 shows 100.00 and not zero.
  void close_major() {
    if (!major_) return;
    Figures subtotal = major_->subaccounts;
    if (!major_->has_subaccounts) subtotal.add(major_->balances, period_);
    emit("", "Total " + cp437::to_utf8(major_->account.description), subtotal, true);
    major_.reset();
  }

  // Each row and total with four figures goes through here; totals pass an empty number, which
  // still fills its column.
  void emit(const std::string& number, const std::string& text, const Figures& figures, bool bold) {
    std::string line = fixed_width(number, kNumber) + " " + fixed_width(text, kDescription);
    for (const CentsSum sum : figures.sums) line += " " + fixed_width(setting_.amount(sum), kAmount, true);
    report_.line(line, bold);
  }

  PdfReport& report_;
  const PrintSetting& setting_;
  int period_;
  std::optional<Major> major_;
  Figures debtors_, creditors_, all_;
};

}  // namespace

PrintSummary print_catalogue(Connection& connection, const TableDef& table, const std::string& path,
                             const PrintSetting& setting) {
  auto store = connection.open_table(table);
  PrintSummary summary;
  // The chart draws one line per account and no totals, so the number of accounts is also the
  // number of lines.
  summary.accounts = count(*store, table).accounts;
  ReportFrame frame{setting.company,
                    setting.date,
                    "Catálogo de Cuentas",
                    fixed_width("Cuenta", kNumber) + " " + fixed_width("Descripción", kDescription) + " " +
                        fixed_width("Tipo", kClass) + " " + fixed_width("Subtipo", kClass) + " " +
                        fixed_width("Naturaleza", kClass) + " Cód. agrupador",
                    false,
                    8};
  write_report(path, frame, summary.accounts, [&](PdfReport& report) {
    store->scan(kOrderNumcuenta, Visibility::VisibleOnly, [&](const StoredRecord& record) {
      const Account account = account_of(table, record.recno, record.deleted, record.values);
      report.line(fixed_width(account_number(account.segments), kNumber) + " " +
                  fixed_width(indented(account), kDescription) + " " +
                  fixed_width(cp437::to_utf8(account.tipo), kClass) + " " +
                  fixed_width(cp437::to_utf8(account.subtipo), kClass) + " " +
                  fixed_width(cp437::to_utf8(account.naturaleza), kClass) + " " + cp437::to_utf8(account.codagrup));
    });
    // The report lives only within write_report, so its page count has to be taken inside the
    // callback.
    summary.pages = report.pages();
  });
  return summary;
}

PrintSummary print_balanza(Connection& connection, const TableDef& table, const std::string& path, int period,
                           const PrintSetting& setting) {
  auto store = connection.open_table(table);
  const Counts counts = count(*store, table);
  PrintSummary summary;
  summary.accounts = counts.accounts;
  std::string headings = fixed_width("Cuenta", kNumber) + " " + fixed_width("Descripción", kDescription);
  // Set with the same width and flag as the amounts in emit(), so each heading stands over its
  // column.
  for (const char* heading : {"Saldo inicial", "Debe", "Haber", "Saldo final"}) {
    headings += " " + fixed_width(heading, kAmount, true);
  }
  ReportFrame frame{setting.company,
                    setting.date,
                    std::string("Balanza de Comprobación ") + kMonthNames.at(static_cast<std::size_t>(period)),
                    headings,
                    true,
                    7};
  const BalanceReader reader(table);
  // One line per account, one subtotal per major, and the fixed totals: 10 accounts with 2 majors
  // make 10 + 2 + 5 = 17 lines. A line added to BalanzaLines must be counted here or in
  // kTotalLines.
  write_report(path, frame, counts.accounts + counts.majors + kTotalLines, [&](PdfReport& report) {
    BalanzaLines lines(report, setting, period);
    // In this order a major, whose lower segments are unused, comes before its subaccounts, which
    // take() relies on to form subtotals.
    store->scan(kOrderNumcuenta, Visibility::VisibleOnly, [&](const StoredRecord& record) {
      lines.take(account_of(table, record.recno, record.deleted, record.values), reader.read(record.values));
    });
    lines.finish();
    summary.pages = report.pages();
  });
  return summary;
}

}  // namespace catalogo
