#include "interchange/sat_catalogue.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "catalog/account.h"
#include "catalog/catcue.h"
#include "catalog/company.h"
#include "catalog/grouping_codes.h"
#include "interchange/check.h"
#include "interchange/import_source.h"
#include "interchange/sat_names.h"
#include "interchange/sat_schema.h"
#include "interchange/table_walk.h"
#include "platform/common/cp437.h"
#include "platform/common/file_replacement.h"

namespace catalogo {
namespace {

constexpr const char* kNamespace = "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas";
constexpr const char* kSchemaLocation =
    "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas "
    "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas/CatalogoCuentas_1_3.xsd";

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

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

}  // namespace

std::vector<Finding> sat_argument_faults(const SatOptions& options, int last_month, RfcLeftOut left_out) {
  std::vector<Finding> faults;
  if (!is_rfc(options.rfc) && !(options.rfc.empty() && left_out == RfcLeftOut::Company)) {
    faults.push_back({"", "--rfc \"" + options.rfc +
                              "\" is not an RFC (12 or 13 characters: 3 or 4 letters, the date "
                              "as yymmdd, 3 letters or digits)"});
  }
  const std::string last = (last_month < 10 ? "0" : "") + std::to_string(last_month);
  if (!is_month(options.mes, last_month)) {
    faults.push_back({"", "--mes \"" + options.mes + "\" is not a month from 01 to " + last});
  }
  if (!(options.anio.size() == 4 && digits(options.anio) && options.anio >= "2015" && options.anio <= "2099")) {
    faults.push_back({"", "--anio \"" + options.anio + "\" is not a year from 2015 to 2099"});
  }
  return faults;
}

SatOutcome export_sat_catalogue(Connection& connection, const TableDef& table, const std::string& path,
                                const SatOptions& options, const std::string& schema_path) {
  SatOutcome outcome;
  outcome.findings = sat_argument_faults(options);
  if (!outcome.findings.empty()) return outcome;

  // The check's SAT part first: no document is built for a catalogue that fails it.
  outcome.findings = check_catalogue(connection, table).sat_findings();
  if (!outcome.findings.empty()) return outcome;

  auto store = connection.open_table(table);
  std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(xml("1.0")));
  xmlNode* root = xmlNewNode(nullptr, xml("Catalogo"));
  xmlDocSetRootElement(doc.get(), root);
  xmlNs* ns = xmlNewNs(root, xml(kNamespace), xml("catalogocuentas"));
  xmlSetNs(root, ns);
  xmlNs* xsi = xmlNewNs(root, xml(kInstanceNamespace), xml("xsi"));
  xmlNewNsProp(root, xsi, xml("schemaLocation"), xml(kSchemaLocation));
  xmlNewProp(root, xml("Version"), xml("1.3"));
  xmlNewProp(root, xml("RFC"), xml(options.rfc.c_str()));
  xmlNewProp(root, xml("Mes"), xml(options.mes.c_str()));
  xmlNewProp(root, xml("Anio"), xml(options.anio.c_str()));

  SatLevels levels;
  walk_table(*store, kOrderNumcuenta, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    const Account account = account_of(table, record.recno, record.deleted, record.values);
    const int level = level_number(account.segments);
    xmlNode* cuenta = xmlNewChild(root, ns, xml("Ctas"), nullptr);
    xmlNewProp(cuenta, xml("CodAgrup"), xml(levels.code_for(account, level).c_str()));
    xmlNewProp(cuenta, xml("NumCta"), xml(account_number(account.segments).c_str()));
    xmlNewProp(cuenta, xml("Desc"), xml(cp437::to_utf8(account.description).c_str()));
    if (auto parent = parent_segments(account.segments)) {
      xmlNewProp(cuenta, xml("SubCtaDe"), xml(account_number(*parent).c_str()));
    }
    xmlNewProp(cuenta, xml("Nivel"), xml(std::to_string(level).c_str()));
    xmlNewProp(cuenta, xml("Natur"), xml(levels.nature_for(account, level).c_str()));
    ++outcome.accounts;
  });
  if (outcome.accounts == 0) {
    outcome.findings.push_back({"", "the catalogue holds no visible account", false, true});
    return outcome;
  }

  if (auto fault = SatSchema(schema_path).fault_of(doc.get())) {
    throw ImportError("the SAT catalogue fails its schema: " + *fault);
  }

  FileReplacement file(path);
  errno = 0;
  xmlSaveCtxt* saving = xmlSaveToFd(file.descriptor(), "UTF-8", XML_SAVE_FORMAT);
  if (saving == nullptr || xmlSaveDoc(saving, doc.get()) < 0 || xmlSaveClose(saving) < 0) {
    throw ImportError(file.temporary_path() +
                      ": cannot be written: " + (errno != 0 ? std::strerror(errno) : "the XML writer failed"));
  }
  file.commit();
  return outcome;
}

}  // namespace catalogo
