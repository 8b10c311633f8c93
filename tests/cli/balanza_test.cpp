// export --balanza: the demo's trial balance for months 01, 06, 12 and 13 valid against the
// SAT's own schema (xmllint, from the shared folder; skipped without it) with its figures
// field by field, on each store; months 12 and 13 from their fields, 15 integer digits as
// written; and each refusal, which writes no file.
#include "interchange/balanza.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "platform/store/connect/open_connection.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::TempCatalogue;

const std::filesystem::path kSharedSchema =
    std::filesystem::path(CATALOGO_SHARED_DIR) / "data/sat/BalanzaComprobacion_1_3.xsd";

BalanzaOptions options(const std::string& mes, const std::string& tipo = "N", const std::string& fecha_mod = "") {
  return {{"ABC010101AB1", mes, "2026"}, tipo, fecha_mod};
}

BalanzaOutcome balanza(const TempCatalogue& catalogue, const std::string& file, const BalanzaOptions& options) {
  auto connection = open_connection(catalogue.settings(), false);
  return export_balanza(*connection, catcue_table(), file, options,
                        data_file_path("sat/BalanzaComprobacion_1_3.xsd", "the SAT schema"));
}

std::string attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value == nullptr ? "(none)" : reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

// The root's attributes, then each Ctas as "NumCta SaldoIni Debe Haber SaldoFin".
struct Read {
  std::string root;
  std::map<std::string, std::string> ctas;
};

Read read(const std::string& file) {
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(xmlReadFile(file.c_str(), nullptr, 0), xmlFreeDoc);
  Read result;
  if (!doc) return result;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  result.root = std::string(reinterpret_cast<const char*>(root->name)) + " " + attribute(root, "Version") + " " +
                attribute(root, "RFC") + " " + attribute(root, "Mes") + " " + attribute(root, "Anio") + " " +
                attribute(root, "TipoEnvio") + " " + attribute(root, "FechaModBal");
  for (xmlNode* node = root->children; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    result.ctas[attribute(node, "NumCta")] = attribute(node, "SaldoIni") + " " + attribute(node, "Debe") + " " +
                                             attribute(node, "Haber") + " " + attribute(node, "SaldoFin");
  }
  return result;
}

class Balanza : public testing::OnEachStore {
 protected:
  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  testing::TempFolder folder_{"catalogo-balanza"};
};

TEST_P(Balanza, TheDemosMonthsAreValidForTheSatsOwnSchema) {
  TempCatalogue catalogue({}, GetParam());
  InitOptions demo;
  demo.demo = true;
  init_catalogue([&] { return open_connection(catalogue.settings(), true); }, catcue_table(), demo);
  // A debit and a credit account, major and subaccount: January moves, the rest is steady.
  const std::map<std::string, std::vector<std::string>> figures = {
      {"01",
       {"3269570.97 1392798.00 1024282.35 3638086.62", "2957120.17 1392798.00 1024282.35 3325635.82",
        "1480301.15 330751.84 456830.46 1606379.77", "0.00 0.00 819406.21 819406.21"}},
      {"06",
       {"3619971.48 0.00 0.00 3619971.48", "3307520.68 0.00 0.00 3307520.68", "1860109.98 0.00 0.00 1860109.98",
        "2099312.67 0.00 0.00 2099312.67"}},
  };
  for (const std::string mes : {"01", "06", "12", "13"}) {
    SCOPED_TRACE(mes);
    const std::string file = path("balanza" + mes + ".xml");
    const auto outcome = balanza(catalogue, file, options(mes));
    ASSERT_TRUE(outcome.findings.empty()) << finding_line(outcome.findings.front());
    EXPECT_EQ(outcome.accounts, 207);
    const Read got = read(file);
    EXPECT_EQ(got.root, "Balanza 1.3 ABC010101AB1 " + mes + " 2026 N (none)");
    EXPECT_EQ(got.ctas.size(), 207u);
    const auto& expected = figures.at(mes == "01" ? "01" : "06");
    EXPECT_EQ(got.ctas.at("1102-0000-0000-0000"), expected[0]);
    EXPECT_EQ(got.ctas.at("1102-0001-0000-0000"), expected[1]);
    EXPECT_EQ(got.ctas.at("2101-0000-0000-0000"), expected[2]);
    EXPECT_EQ(got.ctas.at("4101-0000-0000-0000"), expected[3]);
    if (!std::filesystem::exists(kSharedSchema)) continue;
    const std::string command = "xmllint --noout --schema '" + kSharedSchema.string() + "' '" + file + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

TEST_P(Balanza, DecemberEndsAtIniajuTheAdjustmentAtFinajuAndEveryDigitStays) {
  TempCatalogue catalogue({}, GetParam());
  std::ofstream(path("bancos.csv"), std::ios::binary)
      << "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP,"
         "INIDIC,CARDIC,ABODIC,INIAJU,CARAJU,ABOAJU,FINAJU\n"
         "1102,0000,0000,0000,Bancos,Activo,Circulante,Deudora,102,"
         "999999999999999.99,0.01,0.02,999999999999999.98,-123456789012345.67,0.1,-999999999999999.99\n";
  import_file([&] { return open_connection(catalogue.settings(), true); }, catcue_table(), path("bancos.csv"), {});
  const std::map<std::string, std::string> expected = {
      {"12", "999999999999999.99 0.01 0.02 999999999999999.98"},
      {"13", "999999999999999.98 -123456789012345.67 0.10 -999999999999999.99"},
  };
  for (const auto& [mes, figures] : expected) {
    const std::string file = path("balanza" + mes + ".xml");
    ASSERT_TRUE(balanza(catalogue, file, options(mes)).findings.empty());
    EXPECT_EQ(read(file).ctas, (std::map<std::string, std::string>{{"1102-0000-0000-0000", figures}})) << mes;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, Balanza, testing::each_store(), testing::store_name);

TEST(BalanzaArguments, EachFaultIsNamed) {
  struct Case {
    BalanzaOptions options;
    std::vector<std::string> faults;
  };
  const std::vector<Case> cases = {
      {options("13"), {}},
      {options("01", "C", "2026-02-28"), {}},
      {options("02", "C", "2024-02-29"), {}},
      {options("14"), {"--mes \"14\" is not a month from 01 to 13"}},
      {options("00"), {"--mes \"00\" is not a month from 01 to 13"}},
      {options("01", "X"), {"--tipo \"X\" is not N (normal) or C (complementaria)"}},
      {options("01", "C"), {"--tipo C (complementaria) needs --fecha-mod, the day the balance was changed"}},
      {options("01", "N", "2026-01-31"), {"--fecha-mod is for a complementaria (--tipo C)"}},
      {options("01", "C", "2026-02-29"), {"--fecha-mod \"2026-02-29\" is not a date AAAA-MM-DD from 2015-01-01 on"}},
      {options("01", "C", "2014-12-31"), {"--fecha-mod \"2014-12-31\" is not a date AAAA-MM-DD from 2015-01-01 on"}},
      {options("01", "C", "26-01-31"), {"--fecha-mod \"26-01-31\" is not a date AAAA-MM-DD from 2015-01-01 on"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> faults;
    for (const auto& fault : balanza_argument_faults(c.options)) faults.push_back(fault.what);
    EXPECT_EQ(faults, c.faults) << c.options.sat.mes << " " << c.options.tipo << " " << c.options.fecha_mod;
  }
}

TEST(BalanzaRefusals, ACatalogueTheSatCatalogueRefusesGivesNoTrialBalance) {
  testing::Account orphan{"1101", "0001", "0000", "0000", "Sin mayor", "", "", ""};
  TempCatalogue catalogue({orphan});
  const std::string file = (catalogue.file().parent_path() / "balanza.xml").string();
  const auto outcome = balanza(catalogue, file, options("01"));
  ASSERT_FALSE(outcome.findings.empty());
  EXPECT_EQ(finding_line(outcome.findings.front()),
            "1101-0001-0000-0000: its parent account 1101-0000-0000-0000 is missing");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));

  TempCatalogue empty({});
  const auto none = balanza(empty, file, options("01"));
  ASSERT_EQ(none.findings.size(), 1u);
  EXPECT_EQ(none.findings.front().what, "the catalogue holds no visible account");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));
}

}  // namespace
}  // namespace catalogo
