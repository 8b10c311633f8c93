// A SAT document checked against its schema while it is written: the verdict is the one the
// check of the written file gives, whatever the pieces it is fed in; a check that fails early
// reads no more and never holds the writer up; a document left unfinished ends the check.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/commands.h"
#include "interchange/sat_schema.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

// A chart of `accounts` Ctas, several megabytes for thousands; `bad` put in place of the
// second account's Nivel.
std::string catalogue(int accounts, const std::string& bad = "") {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogocuentas:Catalogo "
      "xmlns:catalogocuentas=\"http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas "
      "http://www.sat.gob.mx/esquemas/ContabilidadE/1_3/CatalogoCuentas/CatalogoCuentas_1_3.xsd\" "
      "Version=\"1.3\" RFC=\"ABC010101AB1\" Mes=\"01\" Anio=\"2026\">\n";
  for (int i = 0; i < accounts; ++i) {
    const std::string nivel = i == 1 && !bad.empty() ? bad : "1";
    text += "  <catalogocuentas:Ctas CodAgrup=\"101\" NumCta=\"" + std::to_string(1000 + i) +
            "-0000-0000-0000\" Desc=\"Caja y bancos &amp; otros\" Nivel=\"" + nivel + "\" Natur=\"D\"/>\n";
  }
  return text + "</catalogocuentas:Catalogo>\n";
}

class SchemaStreamTest : public ::testing::Test {
 protected:
  std::optional<std::string> streamed(const std::string& document, std::size_t piece) const {
    SchemaStream stream(schema_);
    for (std::size_t at = 0; at < document.size(); at += piece)
      stream.feed(std::string_view(document).substr(at, piece));
    return stream.finish();
  }
  std::optional<std::string> of_file(const std::string& document) const {
    const auto path = folder_.path() / "catalogo.xml";
    std::ofstream(path, std::ios::binary) << document;
    return schema_.fault_of_file(path.string());
  }

  testing::TempFolder folder_{"catalogo-schema-stream"};
  const SatSchema schema_{data_file_path("sat/CatalogoCuentas_1_3.xsd", "the SAT schema")};
};

TEST_F(SchemaStreamTest, GivesTheVerdictOfTheWrittenFileWhateverThePieces) {
  struct Case {
    const char* name;
    std::string document;
  };
  const Case cases[] = {
      {"valid, many megabytes", catalogue(60000)},
      {"a Nivel out of the schema, early", catalogue(60000, "uno")},
      {"not XML past the start", catalogue(3).substr(0, 400) + "<<"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto expected = of_file(c.document);
    for (const std::size_t piece : {std::size_t{1} << 16, std::size_t{4093}, std::size_t{3} << 20}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(streamed(c.document, piece), expected);
    }
  }
  EXPECT_EQ(of_file(catalogue(2)), std::nullopt);
  EXPECT_NE(of_file(catalogue(2, "uno")), std::nullopt);
}

TEST_F(SchemaStreamTest, ADocumentLeftUnfinishedEndsTheCheck) {
  const std::string document = catalogue(40000);
  SchemaStream stream(schema_);
  stream.feed(std::string_view(document).substr(0, document.size() / 2));
  // Leaving the scope without finish() must neither hang nor leak the check's thread.
}

}  // namespace
}  // namespace catalogo
