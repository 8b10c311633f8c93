/*
 * Writes the SAT trial balance in a single pass: the callback given to check_catalogue turns each
 * account into one XML element while the chart check is still judging the catalogue. Arguments are
 * judged first, and a fault there ends the export before any file is opened. BalanzaWriter expects
 * open, then account for each record, then close; libxml2 hands the resulting bytes to take, which
 * sends them to both the replacement file and the schema check. Only a pass without SAT findings
 * reaches close and then file.finish.
 */
#include "interchange/balanza.h"

#include <libxml/xmlwriter.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "catalog/account.h"
#include "catalog/balances.h"
#include "catalog/catcue.h"
#include "interchange/check.h"
#include "interchange/import_source.h"
#include "interchange/messages.h"
#include "interchange/sat_document_file.h"
#include "interchange/sat_schema.h"
#include "platform/common/file_replacement.h"
#include "platform/common/quoted.h"

namespace catalogo {
namespace {

constexpr const char* kNamespace = "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/BalanzaComprobacion";
// An xsi:schemaLocation value is a pair, namespace then document location, so the blank that ends
// the first literal is what separates the two.
constexpr const char* kSchemaLocation =
    "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/BalanzaComprobacion "
    "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/BalanzaComprobacion/BalanzaComprobacion_1_3.xsd";
// One more than the calendar has: handed to sat_argument_faults as the upper bound so that month
// 13, the adjustment period, is accepted.
constexpr int kLastMonth = 13;

// 2000 and 2024 are leap years, 2100 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// REQUIRES month 1 to 12: it indexes the table unchecked, so 0 or 13 would read outside it.
int days_in_month(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// "AAAA-MM-DD", a day of the calendar from 2015-01-01 on (the schema's least FechaModBal).
bool is_modification_date(const std::string& text) {
  // The fixed length and the digit test come before any conversion, so std::stoi below sees only
  // two or four digits and can neither throw nor overflow.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  // The month's range must be tested before days_in_month is called, and && keeps that order.
  // "2023-02-29" fails since 29 > 28; "2024-02-29" passes.
  return year >= 2015 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// libxml2's text writer over the file being replaced and the schema's check of what it
// writes; every call's failure is a write failure.
class BalanzaWriter {
 public:
  // The output callback keeps `this`, so the object must stay at one address for as long as
  // writer_ lives; export_balanza builds it in place with emplace. errno is cleared so that fail
  // does not report an error left by earlier work.
  BalanzaWriter(FileReplacement& file, SchemaStream& check) : file_(file), check_(check) {
    errno = 0;
    // No close callback is given: freeing the writer leaves the stream open, for it belongs to the
    // FileReplacement.
    xmlOutputBuffer* out =
        xmlOutputBufferCreateIO([](void* writer, const char* bytes,
                                   int size) { return static_cast<BalanzaWriter*>(writer)->take(bytes, size); },
                                nullptr, this, nullptr);
    if (out == nullptr) fail();
    writer_.reset(xmlNewTextWriter(out));  // owns `out` from here on
    if (!writer_) {
      xmlOutputBufferClose(out);
      fail();
    }
    ok(xmlTextWriterSetIndent(writer_.get(), 1));
  }

  // Leaves the Balanza element open, so that the accounts written next become its children; close
  // ends it.
  void open(const BalanzaOptions& options) {
    ok(xmlTextWriterStartDocument(writer_.get(), "1.0", "UTF-8", nullptr));
    ok(xmlTextWriterStartElementNS(writer_.get(), xml("BCE"), xml("Balanza"), xml(kNamespace)));
    ok(xmlTextWriterWriteAttributeNS(writer_.get(), xml("xsi"), xml("schemaLocation"), xml(kInstanceNamespace),
                                     xml(kSchemaLocation)));
    attribute("Version", "1.3");
    attribute("RFC", options.sat.rfc);
    attribute("Mes", options.sat.mes);
    attribute("Anio", options.sat.anio);
    attribute("TipoEnvio", options.tipo);
    if (!options.fecha_mod.empty()) attribute("FechaModBal", options.fecha_mod);
  }

  void account(const std::string& number, const Balances& balances, int period) {
    // With a null namespace only the BCE prefix is written, and it resolves to the declaration on
    // the root instead of repeating it on each account.
    ok(xmlTextWriterStartElementNS(writer_.get(), xml("BCE"), xml("Ctas"), nullptr));
    attribute("NumCta", number);
    attribute("SaldoIni", cents_text(balances.start(period)));
    attribute("Debe", cents_text(balances.debits(period)));
    attribute("Haber", cents_text(balances.credits(period)));
    attribute("SaldoFin", cents_text(balances.final(period)));
    ok(xmlTextWriterEndElement(writer_.get()));
  }

  // Freeing the writer closes its output buffer, which pushes any bytes still held through take.
  // This must therefore come before file.finish, or the end of the document could be missing from
  // both file and check.
  void close() {
    ok(xmlTextWriterEndDocument(writer_.get()));
    writer_.reset();
  }

 private:
  struct WriterFree {
    void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
  };

  // What libxml2 writes out: to the file's buffer and to the check.
  int take(const char* bytes, int size) {
    // The file comes first: bytes it refuses are not fed to the check, and -1 tells libxml2 that
    // the write failed. Returning `size` reports the whole block as consumed.
    std::ostream& out = file_.stream();
    out.write(bytes, size);
    if (!out) return -1;
    check_.feed({bytes, static_cast<std::size_t>(size)});
    return size;
  }
  void attribute(const char* name, const std::string& value) {
    ok(xmlTextWriterWriteAttribute(writer_.get(), xml(name), xml(value.c_str())));
  }
  // The writer's calls return a byte count or a negative number, so 0 is a success.
  void ok(int result) const {
    if (result < 0) fail();
  }
  [[noreturn]] void fail() const {
    // The file's own recorded error is preferred to errno, which later calls may have changed. If
    // both are 0 the failure came without a system error and a general text is used.
    const int error = file_.write_error() != 0 ? file_.write_error() : errno;
    throw ImportError(file_.temporary_path() + ": " +
                      tr("cannot be written: {1}", {error != 0 ? std::strerror(error) : tr("the XML writer failed")}));
  }

  FileReplacement& file_;
  SchemaStream& check_;
  std::unique_ptr<xmlTextWriter, WriterFree> writer_;
};

}  // namespace

// Faults are gathered, not stopped at the first. The --tipo chain adds at most one, and the date's
// form is judged apart from it: tipo "N" with "2014-12-31" gives two, a date that does not belong
// there and one before 2015.
std::vector<Finding> balanza_argument_faults(const BalanzaOptions& options, RfcLeftOut left_out) {
  auto faults = sat_argument_faults(options.sat, kLastMonth, left_out);
  if (options.tipo != "N" && options.tipo != "C") {
    faults.push_back({"", msg("--tipo {1} is not N (normal) or C (complementaria)", {quoted_prefix(options.tipo)})});
  } else if (options.tipo == "C" && options.fecha_mod.empty()) {
    faults.push_back({"", msg("--tipo C (complementaria) needs --fecha-mod, the day the balance was changed")});
  } else if (options.tipo == "N" && !options.fecha_mod.empty()) {
    faults.push_back({"", msg("--fecha-mod is for a complementaria (--tipo C)")});
  }
  if (!options.fecha_mod.empty() && !is_modification_date(options.fecha_mod)) {
    faults.push_back(
        {"", msg("--fecha-mod {1} is not a date AAAA-MM-DD from 2015-01-01 on", {quoted_prefix(options.fecha_mod)})});
  }
  return faults;
}

// std::stoi reads base ten despite the leading zero: "01" gives 0, "08" gives 7, "13" gives 12. It
// throws on text that is not a number, hence the argument check before it is called.
int balanza_period(const std::string& mes) { return std::stoi(mes) - 1; }

BalanzaOutcome export_balanza(Connection& connection, const TableDef& table, const std::string& path,
                              const BalanzaOptions& options, const std::string& schema_path) {
  BalanzaOutcome outcome;
  outcome.findings = balanza_argument_faults(options);
  if (!outcome.findings.empty()) return outcome;

  // The check and the document in one pass, as the SAT catalogue is written.
  SatDocumentFile file(schema_path, path);
  // Declared after `file` so that it is destroyed first: on an early return, freeing the XML
  // writer can still push bytes through take, which needs the file and its check alive.
  std::optional<BalanzaWriter> writer;
  // When the file is not ready there is no writer, yet the scan below still runs, so the
  // catalogue's findings are collected all the same.
  if (file.ready()) {
    writer.emplace(file.file(), file.stream());
    writer->open(options);
  }
  const int period = balanza_period(options.sat.mes);
  const BalanceReader reader(table);
  const ChartCheck check = check_catalogue(
      connection, table, nullptr, [&](const ChartCheck& so_far, const Account& account, const StoredRecord& record) {
        // The check has already taken this account, so the first faulty one is not written either.
        // The scan goes on after it to collect the remaining findings, without writing more.
        if (!writer || so_far.sat_faulty()) return;
        writer->account(account_number(account.segments), reader.read(record.values), period);
        ++outcome.accounts;
      });
  // Accounts ahead of the first fault were already counted: with a fault at the 41st, the count
  // stands at 40 and is set back to 0, as no file results.
  if (check.sat_faulty()) {
    outcome.accounts = 0;
    outcome.findings = check.sat_findings();
    return outcome;  // the temporary file goes with `file`
  }
  if (writer) writer->close();
  // The callback only builds the exception for a schema fault. A finding that finish returns
  // instead is reported in the outcome like those of the check.
  if (auto empty = file.finish(outcome.accounts, [](const std::string& fault) {
        return ImportError(tr("the SAT trial balance fails its schema: {1}", {fault}));
      })) {
    outcome.findings.push_back(std::move(*empty));
  }
  return outcome;
}

}  // namespace catalogo
