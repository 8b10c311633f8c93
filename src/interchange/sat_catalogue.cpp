#include "interchange/sat_catalogue.h"

#include <array>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "catalog/account.h"
#include "catalog/catcue.h"
#include "catalog/company.h"
#include "catalog/grouping_codes.h"
#include "interchange/check.h"
#include "interchange/import_source.h"
#include "interchange/messages.h"
#include "interchange/sat_document_file.h"
#include "interchange/sat_names.h"
#include "interchange/sat_schema.h"
#include "platform/common/cp437.h"
#include "platform/common/file_replacement.h"
#include "platform/common/quoted.h"

namespace catalogo {
namespace {

constexpr const char* kNamespace = "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas";
constexpr const char* kSchemaLocation =
    "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas "
    "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas/CatalogoCuentas_1_3.xsd";

bool digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// One Ctas's values from the account and its upper levels.
class SatLevels {
 public:
  // The grouping code for the account: its own when valid, else its nearest upper level's.
  std::string code_for(const Account& account, int level) {
    const auto at = static_cast<std::size_t>(level - 1);
    codes_[at] = is_grouping_code(account.codagrup) ? account.codagrup : (level > 1 ? codes_[at - 1] : "");
    for (std::size_t below = at + 1; below < codes_.size(); ++below) codes_[below].clear();
    return codes_[at];
  }
  // "D" or "A": the major account's nature.
  std::string nature_for(const Account& account, int level) {
    if (level == 1) nature_ = account.naturaleza == "Deudora" ? "D" : account.naturaleza == "Acreedora" ? "A" : "";
    return nature_;
  }

 private:
  std::array<std::string, 4> codes_;
  std::string nature_;
};

// The catalogue's document set out as libxml2 saves one (a blank-indented element a line,
// attributes in double quotes with its escapes), written an account at a time through the
// file's buffer and to the schema's check, so millions of accounts never sit in memory.
class CatalogueXml {
 public:
  CatalogueXml(std::ostream& out, SchemaStream& check, const SatOptions& options) : out_(out), check_(check) {
    line_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogocuentas:Catalogo";
    attribute("xmlns:catalogocuentas", kNamespace);
    attribute("xmlns:xsi", kInstanceNamespace);
    attribute("xsi:schemaLocation", kSchemaLocation);
    attribute("Version", "1.3");
    attribute("RFC", options.rfc);
    attribute("Mes", options.mes);
    attribute("Anio", options.anio);
    line_ += ">\n";
    write();
  }

  // One Ctas; `parent` is "" for a major account.
  void account(std::string_view code, std::string_view number, std::string_view description, std::string_view parent,
               int level, std::string_view nature) {
    line_ = "  <catalogocuentas:Ctas";
    attribute("CodAgrup", code);
    attribute("NumCta", number);
    attribute("Desc", description);
    if (!parent.empty()) attribute("SubCtaDe", parent);
    attribute("Nivel", std::to_string(level));
    attribute("Natur", nature);
    line_ += "/>\n";
    write();
  }

  void close() {
    line_ = "</catalogocuentas:Catalogo>\n";
    write();
  }

 private:
  void attribute(std::string_view name, std::string_view value) {
    line_ += ' ';
    line_ += name;
    line_ += "=\"";
    for (char c : value) {
      switch (c) {
        case '\0':
          line_ += '"';
          return;  // libxml2 takes a value as a C string
        case '\n':
          line_ += "&#10;";
          break;
        case '\r':
          line_ += "&#13;";
          break;
        case '\t':
          line_ += "&#9;";
          break;
        case '"':
          line_ += "&quot;";
          break;
        case '<':
          line_ += "&lt;";
          break;
        case '>':
          line_ += "&gt;";
          break;
        case '&':
          line_ += "&amp;";
          break;
        default:
          line_ += c;
      }
    }
    line_ += '"';
  }
  void write() {
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    check_.feed(line_);
  }

  std::ostream& out_;
  SchemaStream& check_;
  std::string line_;
};

}  // namespace

std::vector<Finding> sat_argument_faults(const SatOptions& options, int last_month, RfcLeftOut left_out) {
  std::vector<Finding> faults;
  if (!is_rfc(options.rfc) && !(options.rfc.empty() && left_out == RfcLeftOut::Company)) {
    faults.push_back({"", msg("--rfc {1} is not an RFC (12 or 13 characters: 3 or 4 letters, the date as yymmdd, 3 "
                              "letters or digits)",
                              {quoted_prefix(options.rfc)})});
  }
  const std::string last = (last_month < 10 ? "0" : "") + std::to_string(last_month);
  if (!is_month(options.mes, last_month)) {
    faults.push_back({"", msg("--mes {1} is not a month from 01 to {2}", {quoted_prefix(options.mes), last})});
  }
  if (!(options.anio.size() == 4 && digits(options.anio) && options.anio >= "2015" && options.anio <= "2099")) {
    faults.push_back({"", msg("--anio {1} is not a year from 2015 to 2099", {quoted_prefix(options.anio)})});
  }
  return faults;
}

SatOutcome export_sat_catalogue(Connection& connection, const TableDef& table, const std::string& path,
                                const SatOptions& options, const std::string& schema_path) {
  SatOutcome outcome;
  outcome.findings = sat_argument_faults(options);
  if (!outcome.findings.empty()) return outcome;

  // The check and the document in one pass: the document is written while the check has
  // found nothing in the SAT's way, and kept only when the whole catalogue passes both.
  SatDocumentFile file(schema_path, path);
  std::optional<CatalogueXml> document;
  if (file.ready()) document.emplace(file.file().stream(), file.stream(), options);
  SatLevels levels;
  const ChartCheck check = check_catalogue(
      connection, table, nullptr, [&](const ChartCheck& so_far, const Account& account, const StoredRecord&) {
        if (!document || so_far.sat_faulty()) return;  // what the SAT would refuse is never set out
        const int level = level_number(account.segments);
        const auto parent = parent_segments(account.segments);
        document->account(levels.code_for(account, level), account_number(account.segments),
                          cp437::to_utf8(account.description), parent ? account_number(*parent) : "", level,
                          levels.nature_for(account, level));
        ++outcome.accounts;
      });
  if (check.sat_faulty()) {
    outcome.accounts = 0;
    outcome.findings = check.sat_findings();
    return outcome;  // the temporary file goes with `file`
  }
  if (document) document->close();
  if (auto empty = file.finish(outcome.accounts, [](const std::string& fault) {
        return ImportError(tr("the SAT catalogue fails its schema: {1}", {fault}));
      })) {
    outcome.findings.push_back(std::move(*empty));
  }
  return outcome;
}

}  // namespace catalogo
