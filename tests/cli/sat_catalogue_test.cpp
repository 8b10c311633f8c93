// export --sat: the demo catalogue's SAT chart of accounts, valid against the SAT's own
// schema (xmllint, from the shared folder; skipped without it), its values and escaping,
// and each refusal, which writes no file.
#include "interchange/sat_catalogue.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "interchange/import_source.h"
#include "platform/store/connect/open_connection.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

// Loads a catalogue into a database in a temporary folder, exports it as SAT XML and checks the
// file, the findings or the exception that results. The fixture's load helpers fill whichever
// database settings_ names at that moment, so they must run before the export, which opens a
// connection of its own. Refusals come in two forms: bad options or accounts return findings in
// the outcome, while a schema that cannot be read, a temporary name already taken or a document
// that fails its schema throws. In each of these cases the tests also look for a file that should
// not be there.
const std::filesystem::path kSharedSchema =
    std::filesystem::path(CATALOGO_SHARED_DIR) / "data/sat/CatalogoCuentas_1_3.xsd";

class SatCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.database = path("catalogo.db"); }

  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  // The settings are copied into the function, so it keeps the database it was made for even if a
  // test changes settings_ later.
  Connect connect() const {
    return [settings = settings_] { return open_connection(settings, true); };
  }
  void load_demo() const {
    InitOptions demo;
    demo.demo = true;
    init_catalogue(connect(), catcue_table(), demo);
  }
  void load(const std::string& csv) const {
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before import_file reads it. Binary mode keeps the line ends as given. The CSV goes to
    // the fixture's folder even when settings_ names a database elsewhere.
    std::ofstream(path("cuentas.csv"), std::ios::binary) << csv;
    import_file(connect(), catcue_table(), path("cuentas.csv"), {});
  }
  SatOutcome sat(const std::string& file, const SatOptions& options = {"ABC010101AB1", "01", "2026"}) const {
    auto connection = open_connection(settings_, false);
    return export_sat_catalogue(*connection, catcue_table(), file, options,
                                data_file_path("sat/CatalogoCuentas_1_3.xsd", "the SAT schema"));
  }
  // Turns findings into their English lines, so the tests compare the wording and the order a user
  // would see.
  static std::vector<std::string> lines(const SatOutcome& outcome) {
    std::vector<std::string> text;
    text.reserve(outcome.findings.size());
    for (const auto& finding : outcome.findings) text.push_back(finding_line(finding).english());
    return text;
  }

  testing::TempFolder folder_{"catalogo-sat"};
  ConnectionSettings settings_;
};

// The file written, checked by xmllint against the schema the repository ships (data/sat/)
// and, where the shared folder is there too, against its copy.
TEST_F(SatCatalogueTest, TheDemoCatalogueIsValidForTheSatsOwnSchema) {
  load_demo();
  const auto outcome = sat(path("catalogo.xml"));
  ASSERT_TRUE(outcome.findings.empty()) << ::testing::PrintToString(lines(outcome));
  EXPECT_EQ(outcome.accounts, 207);  // the demo's visible accounts
  // xmllint exits with 0 for a valid document. Its own messages are thrown away, so the failure
  // shows the command, which can be run again by hand.
  auto valid_for = [&](const std::string& schema) {
    const std::string command = "xmllint --noout --schema '" + schema + "' '" + path("catalogo.xml") + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  };
  valid_for(data_file_path("sat/CatalogoCuentas_1_3.xsd", "the SAT schema"));
  // GTEST_SKIP leaves the test at once, so it has to come after the check against the shipped
  // schema, which then runs with or without the shared folder.
  if (!std::filesystem::exists(kSharedSchema)) GTEST_SKIP() << "no shared SAT schema at " << kSharedSchema;
  valid_for(kSharedSchema.string());
}

// Read back with libxml2: attributes as the SAT asks for them, texts escaped and in UTF-8.
TEST_F(SatCatalogueTest, EachVisibleAccountIsOneCtasWithItsLevelsValues) {
  // Each row has its case: characters that XML must escape, accents, an account without a grouping
  // code, one with its own at the same depth, and a deleted one that must not appear. NATURALEZA
  // stands on the major account alone, so the others have to take theirs from it.
  load(
      "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP,DELETED\n"
      "2101,0000,0000,0000,\"Proveedores & \"\"socios\"\" <MX>\",Pasivo,Circulante,Acreedora,201,0\n"
      "2101,0001,0000,0000,Compañía Ñandú,,,,201.01,0\n"
      "2101,0001,0001,0000,Sin código propio,,,,,0\n"
      "2101,0001,0001,0001,Con código propio,,,,201.02,0\n"
      "2101,0002,0000,0000,Borrada,,,,201.02,1\n");
  // Ñ and & count as letters of an RFC. This one has 4 letters, 6 digits and 3 more characters, 13
  // in all, though it takes 14 bytes in UTF-8, so a length counted in bytes would refuse it. The
  // month and year are at the edge of their ranges: 12 is the last month and 2015 the first year.
  const auto outcome = sat(path("catalogo.xml"), {"ÑAB&010101AB1", "12", "2015"});
  ASSERT_TRUE(outcome.findings.empty()) << ::testing::PrintToString(lines(outcome));
  // The nodes read below belong to the document, so doc must outlive them; its deleter frees the
  // whole tree.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(xmlReadFile(path("catalogo.xml").c_str(), nullptr, 0), xmlFreeDoc);
  ASSERT_NE(doc, nullptr);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  // xmlGetProp returns a copy that the caller must free, or null when the attribute is absent.
  // "(none)" keeps an absent attribute apart from an empty one, which matters for SubCtaDe on a
  // major account.
  auto attribute = [](xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value == nullptr ? "(none)" : reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
  };
  // libxml2 keeps the prefix out of the name, so the namespace is compared on its own.
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Catalogo");
  EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href),
               "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas");
  EXPECT_EQ(attribute(root, "Version") + " " + attribute(root, "RFC") + " " + attribute(root, "Mes") + " " +
                attribute(root, "Anio"),
            "1.3 ÑAB&010101AB1 12 2015");
  std::vector<std::string> ctas;
  for (xmlNode* node = root->children; node != nullptr; node = node->next) {
    // The indents between elements are read as text nodes, which have no attributes to list.
    if (node->type != XML_ELEMENT_NODE) continue;
    ctas.push_back(attribute(node, "CodAgrup") + "|" + attribute(node, "NumCta") + "|" + attribute(node, "Desc") + "|" +
                   attribute(node, "SubCtaDe") + "|" + attribute(node, "Nivel") + "|" + attribute(node, "Natur"));
  }
  // The third account has no code and takes 201.01 from its parent 2101-0001, while the fourth
  // keeps its own 201.02. Nivel is the depth, 1 to 4, SubCtaDe the account one level up, and Natur
  // the "A" of Acreedora throughout.
  EXPECT_EQ(ctas, (std::vector<std::string>{
                      "201|2101-0000-0000-0000|Proveedores & \"socios\" <MX>|(none)|1|A",
                      "201.01|2101-0001-0000-0000|Compañía Ñandú|2101-0000-0000-0000|2|A",
                      "201.01|2101-0001-0001-0000|Sin código propio|2101-0001-0000-0000|3|A",
                      "201.02|2101-0001-0001-0001|Con código propio|2101-0001-0001-0000|4|A",
                  }));
  // Read again as plain text, because the parsed tree has already undone the escapes to be
  // compared.
  std::ifstream in(path("catalogo.xml"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Byte for byte as libxml2 saves the document: its declaration, indents and escapes.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<catalogocuentas:Catalogo "
            "xmlns:catalogocuentas=\"http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas "
            "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas/CatalogoCuentas_1_3.xsd\" "
            "Version=\"1.3\" RFC=\"ÑAB&amp;010101AB1\" Mes=\"12\" Anio=\"2015\">\n"
            "  <catalogocuentas:Ctas CodAgrup=\"201\" NumCta=\"2101-0000-0000-0000\" "
            "Desc=\"Proveedores &amp; &quot;socios&quot; &lt;MX&gt;\" Nivel=\"1\" Natur=\"A\"/>\n"
            "  <catalogocuentas:Ctas CodAgrup=\"201.01\" NumCta=\"2101-0001-0000-0000\" Desc=\"Compañía Ñandú\" "
            "SubCtaDe=\"2101-0000-0000-0000\" Nivel=\"2\" Natur=\"A\"/>\n"
            "  <catalogocuentas:Ctas CodAgrup=\"201.01\" NumCta=\"2101-0001-0001-0000\" Desc=\"Sin código propio\" "
            "SubCtaDe=\"2101-0001-0000-0000\" Nivel=\"3\" Natur=\"A\"/>\n"
            "  <catalogocuentas:Ctas CodAgrup=\"201.02\" NumCta=\"2101-0001-0001-0001\" Desc=\"Con código propio\" "
            "SubCtaDe=\"2101-0001-0001-0000\" Nivel=\"4\" Natur=\"A\"/>\n"
            "</catalogocuentas:Catalogo>\n");
}

// The findings are the complete list in order, not a sample. The name becomes part of the test's
// name, so it may hold just letters, digits and underscores.
struct Refusal {
  const char* name;
  SatOptions options;
  std::vector<std::string> findings;
};
// GoogleTest finds this overload by the argument's type and shows the case's name where it would
// otherwise print raw bytes.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class SatRefusals : public SatCatalogueTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SatRefusals, GiveTheFindingsAndWriteNoFile) {
  // The demo catalogue exports without findings when the options are good, so what is found here
  // comes from the options alone.
  load_demo();
  const auto outcome = sat(path("catalogo.xml"), GetParam().options);
  EXPECT_EQ(lines(outcome), GetParam().findings);
  EXPECT_FALSE(std::filesystem::exists(path("catalogo.xml")));
}

// The RFC is quoted back as it was typed, so a case in lower case expects lower case in the
// message.
std::string not_an_rfc(const std::string& rfc) {
  return "--rfc \"" + rfc +
         "\" is not an RFC (12 or 13 characters: 3 or 4 letters, the date as yymmdd, 3 letters or "
         "digits)";
}

// ABC0101AB1 has 10 characters, with two digits missing from its date. In ABCD012101AB1 the date
// 012101 has month 21. Month 13 and year 14 together must give two findings, so the first must not
// stop the check. "1" is refused although it is a month's number, because two digits are required.
INSTANTIATE_TEST_SUITE_P(
    BadArguments, SatRefusals,
    ::testing::Values(
        Refusal{"rfc_too_short", {"ABC0101AB1", "01", "2026"}, {not_an_rfc("ABC0101AB1")}},
        Refusal{"rfc_in_lower_case", {"abc010101ab1", "01", "2026"}, {not_an_rfc("abc010101ab1")}},
        Refusal{"rfc_month_out_of_pattern", {"ABCD012101AB1", "01", "2026"}, {not_an_rfc("ABCD012101AB1")}},
        Refusal{"month_and_year",
                {"ABCD010101AB1", "13", "14"},
                {"--mes \"13\" is not a month from 01 to 12", "--anio \"14\" is not a year from 2015 to 2099"}},
        Refusal{"month_of_one_digit", {"ABCD010101AB1", "1", "2026"}, {"--mes \"1\" is not a month from 01 to 12"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The first account is correct. 1101-0001 needs a code of its own, as the 101 of its major account
// does not pass down to the second level, yet its empty NATURALEZA is no finding because 1101 has
// one. 1102-0001 has a code but no major account, and 1103 is a major account without NATURALEZA.
TEST_F(SatCatalogueTest, ACatalogueThatFailsTheSatPartOfCheckWritesNoFile) {
  load(
      "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP\n"
      "1101,0000,0000,0000,Caja,Activo,Circulante,Deudora,101\n"
      "1101,0001,0000,0000,Caja general,,,,\n"
      "1102,0001,0000,0000,Sin mayor,,,,102.01\n"
      "1103,0000,0000,0000,Sin naturaleza,Activo,Circulante,,103\n");
  const auto outcome = sat(path("catalogo.xml"));
  EXPECT_EQ(lines(outcome), (std::vector<std::string>{
                                "1101-0001-0000-0000: it has no SAT grouping code (CODAGRUP)",
                                "1102-0001-0000-0000: its parent account 1102-0000-0000-0000 is missing",
                                "1103-0000-0000-0000: NATURALEZA \"\" is not one of \"Deudora\", \"Acreedora\"",
                            }));
  EXPECT_FALSE(std::filesystem::exists(path("catalogo.xml")));
}

// The check and the document are one pass, but the check's findings still come first: before
// a schema that cannot be read and before a temporary name something already holds (left as
// it is); with no findings, each is the error.
TEST_F(SatCatalogueTest, TheChecksFindingsComeBeforeASchemaOrFileThatCannotBeHad) {
  struct Case {
    const char* name;
    bool missing_schema;
    bool planted_part;
    const char* error;  // the start of the error without findings
  };
  for (const Case c : {Case{"missing schema", true, false, "the SAT schema cannot be read"},
                       Case{"temporary name taken", false, true, "is already there"}}) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps the databases and the planted file of one out of the other.
    testing::TempFolder folder("catalogo-sat-order");
    const auto in = [&](const char* name) { return (folder.path() / name).string(); };
    if (c.planted_part) std::ofstream(in("catalogo.xml.part")) << "another export";
    const std::string schema =
        c.missing_schema ? in("no.xsd") : data_file_path("sat/CatalogoCuentas_1_3.xsd", "the SAT schema");
    // Reads settings_ when called, not when defined, so the same export runs first on the database
    // with a finding and then on the one without.
    auto export_to = [&] {
      auto connection = open_connection(settings_, false);
      return export_sat_catalogue(*connection, catcue_table(), in("catalogo.xml"), {"ABC010101AB1", "01", "2026"},
                                  schema);
    };
    settings_.database = in("con_faltas.db");
    load(
        "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP\n"
        "1101,0000,0000,0000,Caja,Activo,Circulante,Deudora,101\n"
        "1102,0001,0000,0000,Sin mayor,,,,102.01\n");
    // The missing schema or the taken name is already in place here, yet the finding is returned
    // and nothing is thrown.
    EXPECT_EQ(lines(export_to()),
              (std::vector<std::string>{"1102-0001-0000-0000: its parent account 1102-0000-0000-0000 is missing"}));
    // A second, new database leaves the account without a parent behind; the obstacle is
    // unchanged, so it alone can stop this export.
    settings_.database = in("sin_faltas.db");
    load(
        "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP\n"
        "1101,0000,0000,0000,Caja,Activo,Circulante,Deudora,101\n");
    try {
      export_to();
      ADD_FAILURE() << "exported past " << c.name;
    } catch (const std::exception& error) {
      // The text is looked for anywhere in the message, since the error for a taken name begins
      // with the path.
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(in("catalogo.xml")));
    // Checked after both exports, so neither the one with findings nor the one that threw may have
    // written over or removed the file.
    if (c.planted_part) EXPECT_EQ(testing::read_file(in("catalogo.xml.part")), "another export");
  }
}

// A document the schema refuses for a reason check does not foresee: written, checked as
// written, refused, and no file left, neither the catalogue nor its temporary file.
TEST_F(SatCatalogueTest, ADocumentTheSchemaRefusesLeavesNoFile) {
  load_demo();
  // This schema can be read and has the SAT's namespace, but it declares just the element Otro, so
  // the root Catalogo has no declaration and the document is refused. The error therefore comes
  // from validation and not from loading the schema.
  std::ofstream(path("otro.xsd")) << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                     "targetNamespace=\"http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/"
                                     "CatalogoCuentas\"><xs:element name=\"Otro\"/></xs:schema>";
  auto connection = open_connection(settings_, false);
  try {
    export_sat_catalogue(*connection, catcue_table(), path("catalogo.xml"), {"ABC010101AB1", "01", "2026"},
                         path("otro.xsd"));
    ADD_FAILURE() << "the refused document was written";
  } catch (const ImportError& error) {
    // The demo passes the check, so the export gets as far as the schema; the start of the message
    // tells this refusal from other import errors.
    EXPECT_TRUE(std::string(error.what()).starts_with("the SAT catalogue fails its schema: ")) << error.what();
  }
  // The prefix covers both catalogo.xml and catalogo.xml.part, while catalogo.db and otro.xsd,
  // which belong in the folder, do not match it.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("catalogo.xml")) << entry.path();
  }
}

}  // namespace
}  // namespace catalogo
