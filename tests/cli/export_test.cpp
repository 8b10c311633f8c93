// export to CSV and DBF: the files' shapes, and export then import giving the same table on
// the embedded store (the server store's round trip is in server_export_test.cpp).
#include "interchange/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "cli/table_dump.h"
#include "interchange/dbf_source.h"
#include "platform/common/file_replacement.h"
#include "platform/store/connect/open_connection.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

// Fixed so that the date bytes in the DBF header can be compared exactly.
constexpr Date kToday{2026, 12, 22};

// Marks, accents, ñ, a quote and a comma, a leading blank, the widest balance.
constexpr const char* kAccounts =
    "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP,INIENE,FINAJU,DELETED\n"
    "1101,0000,0000,0000,\"Caja \"\"chica\"\", general\",Activo,Circulante,Deudora,101,-999999999999999.99,0,0\n"
    "1102,0000,0000,0000,Compañía Ñandú ü É,,,,102,12.5,,1\n"
    "1102,0001,0000,0000,  Señor Muñoz,,,,102.01,,7,0\n"
    "1102,0001,0000,0000,Señor Muñoz borrado,,,,,,,1\n";

// Every database and file of a test sits in one temporary folder. Tests call `load` first, which
// goes through the CSV import, then `export_to`, and compare the file or import it again.
class ExportTest : public ::testing::Test {
 protected:
  ConnectionSettings database(const std::string& name) const {
    return ConnectionSettings{(folder_.path() / name).string(), "", ""};
  }

  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }

  // The opener captures the settings by value and passes true, since the database may not exist
  // yet; `export_to` passes false because it reads one already filled.
  void import(const ConnectionSettings& settings, const std::string& file) const {
    import_file([settings] { return open_connection(settings, true); }, catcue_table(), file, {});
  }

  ExportSummary export_to(const ConnectionSettings& settings, const std::string& file) const {
    auto connection = open_connection(settings, false);
    return export_table(*connection, catcue_table(), file, kToday);
  }

  // The accounts loaded into `settings`' database.
  void load(const ConnectionSettings& settings) const {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the import reads it.
    std::ofstream(path("cuentas.csv"), std::ios::binary) << kAccounts;
    import(settings, path("cuentas.csv"));
  }

  // GoogleTest makes a new fixture object for each test, so no test finds another's files here.
  testing::TempFolder folder_{"catalogo-export"};
};

TEST_F(ExportTest, EachFormatRoundTripsFieldForFieldAndMarkForMark) {
  const auto original = database("original.db");
  load(original);
  // Taken before any export, so both formats are measured against the same dump, marked records
  // included.
  const auto before = testing::table_dump(original, catcue_table());
  ASSERT_EQ(before.size(), 4u);
  // The upper-case name also shows that the extension's case does not matter.
  for (const char* name : {"salida.csv", "SALIDA.DBF"}) {
    SCOPED_TRACE(name);
    auto summary = export_to(original, path(name));
    EXPECT_EQ(summary.records, 4);
    EXPECT_EQ(summary.deleted, 2);
    // A database for each format, such as salida.csv.db, keeps the second import from landing on
    // the first one's records.
    const auto copy = database(std::string(name) + ".db");
    import(copy, path(name));
    EXPECT_EQ(testing::table_dump(copy, catcue_table()), before);
    EXPECT_FALSE(std::filesystem::exists(path(name) + ".part"));
  }
}

TEST_F(ExportTest, CsvQuotesOnlyWhatNeedsIt) {
  const auto settings = database("catalogo.db");
  load(settings);
  export_to(settings, path("salida.csv"));
  // Reading by lines works because no text in the loaded accounts holds a line break.
  std::ifstream in(path("salida.csv"));
  std::string header, first, second;
  std::getline(in, header);
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_TRUE(header.starts_with("CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,INIENE,"));
  EXPECT_TRUE(header.ends_with(",FINAJU,INFLA,CALCUL,CODAGRUP,DELETED")) << header;
  EXPECT_TRUE(
      first.starts_with("1101,0000,0000,0000,\"Caja \"\"chica\"\", general\",Activo,Circulante,Deudora,"
                        "-999999999999999.99,0.00,"));
  // The end reads FINAJU 0.00, INFLA blank, CALCUL 0, CODAGRUP 101, DELETED 0; numbers left blank
  // in the input come out as zeros.
  EXPECT_TRUE(first.ends_with(",0.00,,0,101,0")) << first;
  EXPECT_TRUE(second.starts_with("1102,0000,0000,0000,Compañía Ñandú ü É,,,,12.50,"));
  EXPECT_TRUE(second.ends_with(",0.00,,0,102,1")) << second;
}

// What other DBF tools read: the header's counts, the code page 437 language driver, the
// descriptors' terminator, the deletion flags and the end-of-file byte.
TEST_F(ExportTest, DbfHasTheHeaderOtherToolsRead) {
  const auto settings = database("catalogo.db");
  load(settings);
  export_to(settings, path("catcue.dbf"));
  std::ifstream in(path("catcue.dbf"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto& table = catcue_table();
  // The cast through unsigned char keeps bytes from 0x80 up from turning negative, and `at` throws
  // if the file is too short.
  const auto u8 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes.at(at))); };
  // Low byte first; the shift binds tighter than the |, so no parentheses are needed.
  const auto u16 = [&](std::size_t at) { return u8(at) | u8(at + 1) << 8; };
  // A 32-byte header, 32 bytes for each field and the terminator: 51 fields give 32 + 1632 + 1 =
  // 1665.
  const std::size_t header_length = 32 + 32 * table.fields.size() + 1;
  // The flag, the texts, 40 balances of 15 + 2 digits with sign and point, INFLA, CALCUL (one
  // digit with sign and point), CODAGRUP.
  const std::size_t record_length = 1 + 4 * 4 + 30 + 3 * 10 + 40 * 19 + 1 + 3 + 12;
  EXPECT_EQ(u8(0), 0x03u);
  // The year is stored as years since 1900, so 2026 is 126.
  EXPECT_EQ((std::vector<unsigned>{u8(1), u8(2), u8(3)}), (std::vector<unsigned>{126, 12, 22}));
  // The record count takes four bytes, joined here from two halves; marked records count too.
  EXPECT_EQ(u16(4) | u16(6) << 16, 4u);
  EXPECT_EQ(u16(8), header_length);
  EXPECT_EQ(u16(10), record_length);
  EXPECT_EQ(u8(29), 0x01u);
  EXPECT_EQ(u8(header_length - 1), 0x0Du);
  // Names fill 11 bytes, padded with zeros; the explicit length keeps the string from ending at
  // the first zero.
  EXPECT_EQ(bytes.substr(32, 11), std::string("CUENTA\0\0\0\0\0", 11));
  EXPECT_EQ(bytes.at(32 + 11), 'C');
  // Index 8 is INIENE, the first balance, after four segments, the description and three texts.
  // Within a descriptor the type is at 11, the length at 16 and the decimals at 17.
  EXPECT_EQ(bytes.at(32 + 32 * 8 + 11), 'N');
  EXPECT_EQ(u8(32 + 32 * 8 + 16), 19u);
  EXPECT_EQ(u8(32 + 32 * 8 + 17), 2u);
  // 1665 + 4 * 853 + 1 = 5078 bytes, the last one being the end-of-file byte.
  EXPECT_EQ(bytes.size(), header_length + 4 * record_length + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  std::string flags;
  // The flag is the first byte of each record: a blank for a live one, an asterisk for a marked
  // one, here the second and fourth.
  for (std::size_t i = 0; i < 4; ++i) flags += bytes.at(header_length + i * record_length);
  EXPECT_EQ(flags, " * *");
  // Texts in code page 437: "Compañía" with 0xA4 and 0xA1.
  EXPECT_EQ(bytes.substr(header_length + record_length + 1 + 16, 8),
            "Compa\xA4\xA1"
            "a");
  std::ifstream again(path("catcue.dbf"), std::ios::binary);
  DbfSource source(again, "catcue.dbf");
  EXPECT_EQ(source.code_page(), 437);
  EXPECT_EQ(source.record_count(), 4u);
}

// A table made before CODAGRUP (or by another program) exports without it; importing the
// file into a table that has the field leaves it blank.
TEST_F(ExportTest, ATableWithoutTheGroupingCodeExportsWithoutIt) {
  const auto old = database("viejo.db");
  std::ofstream(path("viejo.csv"), std::ios::binary)
      << "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0000,0000,0000,Caja\n";
  const TableDef before_codagrup = testing::table_without_codagrup();
  // Importing with the shorter definition is what makes the table without CODAGRUP. `export_to`
  // still passes the full definition, so the missing column must come from the stored table.
  import_file([old] { return open_connection(old, true); }, before_codagrup, path("viejo.csv"), {});
  export_to(old, path("viejo-salida.csv"));
  std::ifstream in(path("viejo-salida.csv"));
  std::string header;
  std::getline(in, header);
  EXPECT_TRUE(header.ends_with(",FINAJU,INFLA,CALCUL,DELETED")) << header;
  export_to(old, path("viejo.dbf"));
  std::ifstream dbf(path("viejo.dbf"), std::ios::binary);
  DbfSource source(dbf, "viejo.dbf");
  // Four segments, the description, three texts, 40 balances, INFLA and CALCUL make 50.
  EXPECT_EQ(source.columns().size(), 50u);
  const auto fresh = database("nuevo.db");
  import(fresh, path("viejo.dbf"));
  EXPECT_EQ(testing::table_dump(fresh, catcue_table()), testing::table_dump(old, catcue_table()));
  // The last values are FINAJU 0.00, INFLA blank, CALCUL 0 and CODAGRUP blank, hence nothing after
  // the final bar.
  EXPECT_TRUE(testing::table_dump(fresh, catcue_table()).front().ends_with("|0.00||0|"))
      << testing::table_dump(fresh, catcue_table()).front();
}

TEST_F(ExportTest, RefusesOtherExtensionsAndWritesNothingOnFailure) {
  const auto settings = database("catalogo.db");
  load(settings);
  // Caught by hand because the message is compared too; ADD_FAILURE covers the case where nothing
  // is thrown.
  try {
    export_to(settings, path("salida.xlsx"));
    ADD_FAILURE() << "exported to .xlsx";
  } catch (const ImportError& e) {
    EXPECT_EQ(std::string(e.what()), path("salida.xlsx") + ": export writes .csv and .dbf files");
  }
  // The parent folder does not exist, so the failure comes from writing, with an accepted
  // extension, and has its own exception type.
  const std::string unwritable = path("no-such-folder/salida.csv");
  EXPECT_THROW(export_to(settings, unwritable), FileWriteError);
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

}  // namespace
}  // namespace catalogo
