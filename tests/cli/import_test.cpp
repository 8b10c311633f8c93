/*
 * Loads CSV and DBF files into a database file in a temporary folder and reads the table back to
 * see what arrived. Tests write a file, run it through import_file, or fill the table with
 * init_catalogue, then compare table_lines() with the expected records or the error's text with
 * the expected message. A refused load must leave the table as it was, and a file refused early
 * must not even create the database. Malformed files are listed as parameters, one fault to a
 * case. Reading back opens the database without creating it, so a load has to come first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "platform/common/cp437.h"
#include "platform/errors/runtime_error.h"
#include "platform/store/connect/open_connection.h"
#include "support/dbf_fixture.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

using testing::altered;
using testing::DbfFixture;

// For letters that take more than one byte in UTF-8, such as "ñ", which std::string's
// count-and-character constructor cannot repeat.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

ImportOptions appending() {
  ImportOptions options;
  options.append = true;
  return options;
}

InitOptions demo() {
  InitOptions options;
  options.demo = true;
  return options;
}

// Asks init for `n` generated accounts in place of the demo catalogue.
InitOptions generating(std::int64_t n) {
  InitOptions options;
  options.generate = n;
  return options;
}

// Keeps a database path and a folder for input files per test. Nothing is opened in SetUp; the
// helpers open the database when they need it.
class ImportTest : public ::testing::Test {
 protected:
  // Only names the file. It comes into being at the first connection, which is what lets
  // database_exists() tell whether an import got that far.
  void SetUp() override { settings_.database = (folder_ / "catalogo.db").string(); }

  // Binary mode keeps line ends and bytes outside UTF-8 as the test gives them. Writing the same
  // name again replaces the file.
  std::string write(const std::string& name, const std::string& bytes) {
    auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Returns a function that connects, not a connection, so the import decides when the database is
  // opened, or whether it is at all. The settings are captured by copy.
  Connect connect() const {
    return [settings = settings_] { return open_connection(settings, /*create=*/true); };
  }

  LoadSummary import(const std::string& path, ImportOptions options = {}) {
    return import_file(connect(), catcue_table(), path, options);
  }

  // Turns the outcome into text. A load that succeeds gives "(no error)", so the comparison fails
  // with something readable, while an exception of another type passes through and fails the test
  // by itself.
  std::string import_error(const std::string& path, ImportOptions options = {}) {
    try {
      import(path, options);
    } catch (const ImportError& e) {
      return e.what();
    }
    return "(no error)";
  }

  bool database_exists() const { return std::filesystem::exists(settings_.database); }

  // The import fails with `error` and leaves no account behind (and no database when the
  // file was refused before the database was opened).
  void expect_refused(const std::string& path, const std::string& error) {
    EXPECT_EQ(import_error(path), error);
    // Asked first because table_lines() opens without creating and could not read a database that
    // was never made.
    if (database_exists()) {
      EXPECT_TRUE(table_lines().empty());
    }
  }

  // The table in record-number order, marked records included, one line per record:
  // "recno * number description|tipo|subtipo|naturaleza|INIENE|FINAJU" (texts as UTF-8,
  // trailing blanks dropped; "*" for a marked record, "-" otherwise).
  std::vector<std::string> table_lines() const {
    auto connection = open_connection(settings_, false);
    const TableDef& table = catcue_table();
    auto store = connection->open_table(table);
    std::vector<std::string> lines;
    // Fields are stored padded with blanks and in code page 437. For a value of blanks only,
    // find_last_not_of gives npos, and adding 1 wraps to 0, so the whole text is erased and shows
    // as empty.
    auto text = [&](const StoredRecord& record, const char* name) {
      std::string value = std::get<std::string>(record.values[table.field_index(name)]);
      value.erase(value.find_last_not_of(' ') + 1);
      return cp437::to_utf8(value);
    };
    // Money stays a Decimal and is printed with its two decimals, so 12.5 in a file reads 12.50
    // here.
    auto number = [&](const StoredRecord& record, const char* name) {
      return std::get<Decimal>(record.values[table.field_index(name)]).to_string();
    };
    // Order 0 is record-number order. Each step goes on from the key and record number of the last
    // record, and the walk ends when no further one is returned.
    for (auto record = store->first(0, Visibility::All); record;
         record = store->next(0, {record->key, record->recno}, Visibility::All)) {
      lines.push_back(std::to_string(record->recno) + (record->deleted ? " * " : " - ") + text(*record, "CUENTA") +
                      "-" + text(*record, "SUBCUENTA") + "-" + text(*record, "SSUBCUENTA") + "-" +
                      text(*record, "AUXILIAR") + " " + text(*record, "DESCRIPCIO") + "|" + text(*record, "TIPO") +
                      "|" + text(*record, "SUBTIPO") + "|" + text(*record, "NATURALEZA") + "|" +
                      number(*record, "INIENE") + "|" + number(*record, "FINAJU"));
    }
    return lines;
  }

  // Must stay declared before folder_, which refers to the path inside it: members are initialised
  // in the order they are declared.
  testing::TempFolder temp_{"catalogo-import"};
  const std::filesystem::path& folder_ = temp_.path();
  ConnectionSettings settings_;
};

// The header names the fields in its own order and case and leaves out SUBTIPO and NATURALEZA,
// which arrive blank. Leading blanks are part of a description but not of a number: "  Sangría"
// keeps them and "  7 " becomes 7.00.
TEST_F(ImportTest, CsvFieldsInAnyCaseAndOrderWithTheRestBlank) {
  auto path = write("cuentas.csv",
                    "Descripcio,auxiliar,CUENTA,SubCuenta,ssubcuenta,Tipo,INIENE,finaju,deleted\n"
                    "\"Bancos, nacionales\",0000,1102,0000,0000,Activo,999999999999999.99,-0.01,0\n"
                    "Compañía Ñandú ü É,0001,1102,0001,0001,,12.5,,1\n"
                    "  Sangría,0000,1103,0000,0000,,,  7 ,0\n");
  auto summary = import(path);
  // Marked records are counted here too: three loaded, of which one is marked.
  EXPECT_EQ(summary.records, 3);
  EXPECT_EQ(summary.deleted, 1);
  // 999999999999999.99 is beyond a double's exact digits: it arrives as written.
  EXPECT_EQ(table_lines(), (std::vector<std::string>{
                               "1 - 1102-0000-0000-0000 Bancos, nacionales|Activo|||999999999999999.99|-0.01",
                               "2 * 1102-0001-0001-0001 Compañía Ñandú ü É||||12.50|0.00",
                               "3 - 1103-0000-0000-0000   Sangría||||0.00|7.00",
                           }));
}

// A malformed record after good ones: the message names the file and line, and nothing of
// the file is in the table.
struct CsvCase {
  const char* name;
  // Left empty, it stands for the usual six-column header that the test fills in.
  std::string header;
  std::string bad_row;
  std::string error;  // after "<path>"
};
void PrintTo(const CsvCase& c, std::ostream* out) { *out << c.name; }

// ImportTest already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class CsvImportErrors : public ImportTest, public ::testing::WithParamInterface<CsvCase> {};

TEST_P(CsvImportErrors, NameTheLineAndImportNothing) {
  const auto& c = GetParam();
  std::string header = c.header.empty() ? "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,INIENE" : c.header;
  auto path = write("malo.csv", header + "\n1101,0000,0000,0000,Caja,100\n1102,0000,0000,0000,Bancos,200\n" +
                                    c.bad_row + "\n1104,0000,0000,0000,Otra,1\n");
  expect_refused(path, path + c.error);
}

// Faults in the header are reported without a line. Widths count characters, not bytes: the
// description of 31 is refused although its "ó" takes two bytes. Long values are quoted up to 40
// characters and cut between letters, hence the "1" and 39 "ñ". The width is checked before the
// digits, so "00001" is too long rather than not a number. A quoted line break does not shift the
// count: the record is named by the line it begins on.
INSTANTIATE_TEST_SUITE_P(
    Malformed, CsvImportErrors,
    ::testing::Values(
        CsvCase{"unknown_field", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,SALDO", "1103,0000,0000,0000,x,1",
                ": \"SALDO\" is not a field of CATCUE"},
        CsvCase{"missing_required", "CUENTA,SUBCUENTA,SSUBCUENTA,DESCRIPCIO,INIENE", "1103,0000,0000,x,1",
                ": the field AUXILIAR is missing"},
        CsvCase{"number_does_not_parse", "", "1103,0000,0000,0000,Caja chica,\"1,500.00\"",
                ", line 4: INIENE \"1,500.00\" is not a number"},
        CsvCase{"too_many_decimals", "", "1103,0000,0000,0000,Caja chica,1.005",
                ", line 4: INIENE \"1.005\" has more "
                "than 2 decimals"},
        CsvCase{"too_many_digits", "", "1103,0000,0000,0000,Caja chica,1234567890123456",
                ", line 4: INIENE \"1234567890123456\" has more than 15 integer digits"},
        CsvCase{"description_too_wide", "", "1103,0000,0000,0000,Una descripción de treinta y un,1",
                ", line 4: DESCRIPCIO \"Una descripción de treinta y un\" is 31 characters long; the field holds 30"},
        CsvCase{"long_description_quoted_in_part", "", "1103,0000,0000,0000," + std::string(1000, 'A') + ",1",
                ", line 4: DESCRIPCIO \"" + std::string(40, 'A') + "\"... is 1000 characters long; the field holds 30"},
        CsvCase{"long_value_cut_between_letters", "", "1103,0000,0000,0000,Caja,1" + repeated("ñ", 60),
                ", line 4: INIENE \"1" + repeated("ñ", 39) + "\"... is not a number"},
        CsvCase{"segment_not_digits", "", "1103,0a,0000,0000,Caja chica,1",
                ", line 4: SUBCUENTA \"0a\" is not four digits (\"0000\" for a level not used)"},
        CsvCase{"segment_of_five_digits", "", "1103,00001,0000,0000,Caja chica,1",
                ", line 4: SUBCUENTA \"00001\" is 5 characters long; the field holds 4"},
        CsvCase{"character_outside_code_page", "", "1103,0000,0000,0000,DEPRECIACIÓN,1",
                ", line 4: DESCRIPCIO \"DEPRECIACIÓN\" holds U+00D3 \"Ó\", which code page 437 does not have "
                "(--transliterate writes it as \"O\")"},
        CsvCase{"character_without_a_nearest_letter", "", "1103,0000,0000,0000,Caja €,1",
                ", line 4: DESCRIPCIO \"Caja €\" holds U+20AC \"€\", which code page 437 does not have"},
        CsvCase{"control_character", "", "1103,0000,0000,0000,\"dos\nlíneas\",1",
                ", line 4: DESCRIPCIO holds a control character (U+000A)"},
        CsvCase{"short_row", "", "1103,0000,0000,0000,Caja chica", ", line 4: 5 values where the header names 6"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ImportTest, AFailedLoadLeavesAnAppendedTableAsItWas) {
  auto first = write("uno.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0000,0000,0000,Caja\n");
  import(first);
  auto bad = write("dos.csv",
                   "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,INIENE\n"
                   "1102,0000,0000,0000,Bancos,1\n1103,0000,0000,0000,Clientes,x\n");
  EXPECT_EQ(import_error(bad, appending()), bad + ", line 3: INIENE \"x\" is not a number");
  // Only the account of the first import is there, still as record 1.
  EXPECT_EQ(table_lines(), (std::vector<std::string>{"1 - 1101-0000-0000-0000 Caja||||0.00|0.00"}));
}

TEST_F(ImportTest, RefusesATableThatHoldsAccountsUnlessAppending) {
  auto first = write("uno.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0000,0000,0000,Caja\n");
  auto second = write("dos.csv",
                      "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,DELETED\n"
                      "1102,0000,0000,0000,Bancos,0\n1103,0000,0000,0000,Clientes,1\n");
  import(first);
  // The message counts in the singular for one account; InitLoadsOnlyIntoAnEmptyTable sees the
  // plural.
  EXPECT_EQ(import_error(second), "the table CATCUE already holds 1 account; give --append to add to them");
  EXPECT_EQ(table_lines().size(), 1u);
  // Appended accounts go on from the last record number, so they become 2 and 3, and the mark from
  // the file's DELETED column comes with them.
  EXPECT_EQ(import(second, appending()).records, 2);
  EXPECT_EQ(table_lines(), (std::vector<std::string>{
                               "1 - 1101-0000-0000-0000 Caja||||0.00|0.00",
                               "2 - 1102-0000-0000-0000 Bancos||||0.00|0.00",
                               "3 * 1103-0000-0000-0000 Clientes||||0.00|0.00",
                           }));
}

TEST_F(ImportTest, AnAccountNumberTheFileRepeatsIsRefusedNamingBothLines) {
  // A marked account may share its number with a live one; a second live one may not.
  auto path = write("dobles.csv",
                    "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,DELETED\n"
                    "1101,0000,0000,0000,Caja,0\n1101,0000,0000,0000,Caja vieja,1\n"
                    "1102,0000,0000,0000,Bancos,0\n\n1101,0000,0000,0000,Caja otra vez,0\n");
  expect_refused(path, path + ", line 6: the account 1101-0000-0000-0000 is given before, at " + path + ", line 2");
  auto dbf = testing::legacy_account_table(0x03);
  // Record 2 of the fixture is a marked account of another number. Copying the whole of record 1
  // over it gives two live records with the same number.
  dbf.records[1] = dbf.records[0];
  auto table = write("dobles.dbf", dbf.bytes());
  // A DBF file has no lines, so its records are named by position, counted from 1.
  expect_refused(table,
                 table + ", record 2: the account 1101-0000-0000-0000 is given before, at " + table + ", record 1");
}

TEST_F(ImportTest, AppendingAnAccountTheTableHoldsIsRefusedNamingItsRecord) {
  import(write("uno.csv",
               "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,DELETED\n"
               "1101,0000,0000,0000,Caja,0\n1102,0000,0000,0000,Bancos,0\n1103,0000,0000,0000,Borrada,1\n"));
  auto again = write("dos.csv",
                     "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n"
                     "1103,0000,0000,0000,Inversiones\n1102,0000,0000,0000,Bancos\n");
  EXPECT_EQ(import_error(again, appending()),
            again + ", line 3: the account 1102-0000-0000-0000 is already in the table CATCUE (record 2)");
  EXPECT_EQ(table_lines().size(), 3u);
  // The marked 1103 does not stand in the way.
  auto fresh = write("tres.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1103,0000,0000,0000,Inversiones\n");
  EXPECT_EQ(import(fresh, appending()).records, 1);
  // The marked 1103 keeps record 3. Its number may be used again, but its place is not, so the new
  // account is record 4.
  EXPECT_EQ(table_lines().back(), "4 - 1103-0000-0000-0000 Inversiones||||0.00|0.00");
}

// A semicolon sheet's numbers may carry a decimal comma, as its locale writes them.
TEST_F(ImportTest, ASpreadsheetSheetWithLostZerosImports) {
  auto path = write("hoja.csv",
                    "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO;INIENE\r\n"
                    "1101;0;0;0;Caja;100.50\r\n1101;1;0;0;Caja general;100,50\r\n1101;12;345;6;Sucursal;-0,5\r\n");
  EXPECT_EQ(import(path).records, 3);
  EXPECT_EQ(table_lines(), (std::vector<std::string>{
                               "1 - 1101-0000-0000-0000 Caja||||100.50|0.00",
                               "2 - 1101-0001-0000-0000 Caja general||||100.50|0.00",
                               "3 - 1101-0012-0345-0006 Sucursal||||-0.50|0.00",
                           }));
}

// The bytes are written as Windows-1252. The literal is split before the last "A" because a
// hexadecimal escape takes in every hexadecimal digit that follows, and the "A" would become part
// of it.
TEST_F(ImportTest, Windows1252WithTransliterationCountsTheLettersChanged) {
  // "Á", "Ó" and "Í" have no code page 437 form; "Ñ" and "é" have.
  auto path = write("hoja.csv",
                    "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO\n"
                    "1171;0;0;0;DEPRECIACI\xD3N ACUMULADA\n1172;0;0;0;\xC1REA DE CAF\xE9 \xD1\xCD"
                    "A\n");
  ImportOptions windows;
  windows.windows_1252 = true;
  // Reading the right encoding is not enough: the letter is now known but still has no place in
  // the table's code page.
  EXPECT_EQ(import_error(path, windows),
            path +
                ", line 2: DESCRIPCIO \"DEPRECIACIÓN ACUMULADA\" holds U+00D3 \"Ó\", which "
                "code page 437 does not have (--transliterate writes it as \"O\")");
  // Without the option the same bytes are not valid UTF-8, and the message says which option would
  // read them.
  EXPECT_EQ(import_error(path),
            path + ", line 2: not UTF-8 text (give --encoding 1252 for a file saved as Windows-1252)");
  windows.transliterate = true;
  auto summary = import(path, windows);
  EXPECT_EQ(summary.records, 2);
  // One letter in the first account and two in the second were changed. "é" and "Ñ" exist in the
  // code page, so they stay as they are and are not counted.
  EXPECT_EQ(summary.transliterated, 3);
  EXPECT_EQ(table_lines(), (std::vector<std::string>{
                               "1 - 1171-0000-0000-0000 DEPRECIACION ACUMULADA||||0.00|0.00",
                               "2 - 1172-0000-0000-0000 AREA DE CAFé ÑIA||||0.00|0.00",
                           }));
}

// What a spreadsheet types by itself (dashes, typographic quotes, an ellipsis, a non-breaking
// space) is refused as it is, and written as the plain keys with --transliterate.
TEST_F(ImportTest, TransliterationWritesTypographicPunctuationPlain) {
  auto path = write("hoja.csv",
                    "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO\n"
                    "1171;0;0;0;CAJA \u2013 CHICA \u2014 \u201cFONDO\u201d\n"
                    "1172;0;0;0;BANCO\u00a0\u2018A\u2019\u2026\n");
  // Several characters of the line have no form in the code page; the message names the first one
  // met.
  EXPECT_EQ(import_error(path), path +
                                    ", line 2: DESCRIPCIO \"CAJA \u2013 CHICA \u2014 \u201cFONDO\u201d\" holds "
                                    "U+2013 \"\u2013\", which code page 437 does not have (--transliterate writes "
                                    "it as \"-\")");
  ImportOptions options;
  options.transliterate = true;
  auto summary = import(path, options);
  EXPECT_EQ(summary.records, 2);
  // Counted by characters read, not written: two dashes and two quotes in the first account; the
  // space, two quotes and the ellipsis in the second. The ellipsis counts once although it becomes
  // three dots.
  EXPECT_EQ(summary.transliterated, 8);
  EXPECT_EQ(table_lines(), (std::vector<std::string>{
                               "1 - 1171-0000-0000-0000 CAJA - CHICA - \"FONDO\"||||0.00|0.00",
                               "2 - 1172-0000-0000-0000 BANCO 'A'...||||0.00|0.00",
                           }));
}

TEST_F(ImportTest, AFileThatCannotBeReadCreatesNoDatabase) {
  auto missing = (folder_ / "no-such.csv").string();
  // The system's own reason is passed on after the path.
  EXPECT_EQ(import_error(missing), missing + ": cannot be opened: No such file or directory");
  auto wrong_kind = write("cuentas.txt", "CUENTA\n");
  // The kind is told from the file's extension, before its content matters.
  EXPECT_EQ(import_error(wrong_kind), wrong_kind + ": import reads .dbf and .csv files");
  auto no_header = write("vacio.csv", "");
  EXPECT_EQ(import_error(no_header), no_header + ": empty file (a header row of field names is required)");
  // The connector would create the database as soon as it was called, so its absence shows that
  // all three files were refused before that.
  EXPECT_FALSE(database_exists());
}

TEST_F(ImportTest, DbfTablesOfEachLayoutRoundTrip) {
  for (std::uint8_t version : {0x03, 0x30}) {
    SCOPED_TRACE(int{version});
    // Without this the second round would find the accounts of the first and be refused for want
    // of --append.
    std::filesystem::remove(settings_.database);
    // The extension in capitals, as old tables often have it, is accepted like the lower-case one.
    auto path = write("CATCUE.DBF", testing::legacy_account_table(version).bytes());
    auto summary = import(path);
    EXPECT_EQ(summary.records, 3);
    EXPECT_EQ(summary.deleted, 1);
    // Both layouts must give the same lines. The last amount has 17 digits, more than a double is
    // sure to keep, and must come back to the cent.
    EXPECT_EQ(table_lines(), (std::vector<std::string>{
                                 "1 - 1101-0000-0000-0000 CAJA|Activo|Circulante|Deudora|1500.50|0.00",
                                 "2 * 1102-0000-0000-0000 COMPAÑíA DE SEGUROS||||-12.00|0.00",
                                 "3 - 1103-0001-0000-0000 Señor Muñoz||||123456789012345.67|0.00",
                             }));
  }
}

TEST_F(ImportTest, DbfCodePageOptionOverridesTheTable) {
  auto table = testing::legacy_account_table(0x03);
  table.language_driver = 0x00;  // unknown: read as 437
  // One record is enough, and it keeps the expected text to the one description that matters.
  table.records.resize(1);
  // Value 4 is the description, after the four segments of the number. The first byte is the same
  // letter in both code pages; only the second tells which one was used.
  table.records[0].values[4] = "\x82\xBD";  // "é╜" in 437, "é¢" in 850
  auto path = write("catcue.dbf", table.bytes());
  import(path);
  EXPECT_EQ(table_lines().front(), "1 - 1101-0000-0000-0000 é╜|Activo|Circulante|Deudora|1500.50|0.00");
  // The table must be empty again for the second import of the same file.
  std::filesystem::remove(settings_.database);
  ImportOptions as_850;
  // The option decides over what the table's header says or leaves unsaid.
  as_850.code_page = 850;
  import(path, as_850);
  EXPECT_EQ(table_lines().front(), "1 - 1101-0000-0000-0000 é¢|Activo|Circulante|Deudora|1500.50|0.00");
}

struct DbfCase {
  const char* name;
  // Called when the case runs, to build the file's bytes from the altered fixture.
  std::function<std::string()> bytes;
  std::string error;  // after the path
};
void PrintTo(const DbfCase& c, std::ostream* out) { *out << c.name; }

class DbfImportErrors : public ImportTest, public ::testing::WithParamInterface<DbfCase> {};

TEST_P(DbfImportErrors, NameTheRecordAndImportNothing) {
  auto path = write("catcue.dbf", GetParam().bytes());
  // A parameter's text starts after the path, which differs on each run because of the temporary
  // folder.
  expect_refused(path, path + GetParam().error);
}

// Each case changes one thing in a sound table. Faults of the header are reported for the file,
// faults of a value with their record. Forty records of 149 bytes need 5960, more than the whole
// file of 1128, so the count is refused before records are read by it.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DbfImportErrors,
    ::testing::Values(
        DbfCase{"bad_record_length",
                altered(testing::legacy_account_table(0x03), [](DbfFixture& dbf) { dbf.record_length = 120; }),
                ": its record length 120 does not match its fields (149 bytes)"},
        DbfCase{"count_does_not_fit",
                altered(testing::legacy_account_table(0x30), [](DbfFixture& dbf) { dbf.record_count = 40; }),
                ": its header counts 40 records of 149 bytes, which does not fit a file of 1128 bytes"},
        DbfCase{"unknown_field",
                altered(testing::legacy_account_table(0x03),
                        [](DbfFixture& dbf) {
                          dbf.fields.push_back({"FECHAALTA", 'C', 8});
                        }),
                ": \"FECHAALTA\" is not a field of CATCUE"},
        DbfCase{"number_does_not_parse",
                altered(testing::legacy_account_table(0x83),
                        [](DbfFixture& dbf) { dbf.records[2].values[8] = "**********"; }),
                ", record 3: INIENE \"**********\" is not a number"},
        DbfCase{"value_wider_than_its_field",
                altered(testing::legacy_account_table(0xF5),
                        [](DbfFixture& dbf) {
                          // Field 4 is the description, widened in the file to 34. The text of 32
                          // characters fits there but not in the 30 of the table, and it is
                          // refused rather than cut.
                          dbf.fields[4].length = 34;
                          dbf.records[1].values[4] = "UNA DESCRIPCION DE TREINTA Y DOS";
                        }),
                ", record 2: DESCRIPCIO \"UNA DESCRIPCION DE TREINTA Y DOS\" is 32 characters long; the field holds "
                "30"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ImportTest, InitDemoLoadsTheDemoCatalogue) {
  auto summary = init_catalogue(connect(), catcue_table(), demo());
  auto lines = table_lines();
  // Needed before the counts below mean anything: the summary includes marked accounts, and so
  // does table_lines().
  ASSERT_EQ(summary.records, static_cast<std::int64_t>(lines.size()));
  EXPECT_GE(lines.size(), 150u);
  std::map<AccountLevel, int> levels;
  int marked = 0, long_descriptions = 0, classified_majors = 0, majors = 0;
  auto connection = open_connection(settings_, false);
  const TableDef& table = catcue_table();
  auto store = connection->open_table(table);
  auto text = [&](const StoredRecord& record, const char* name) {
    return std::get<std::string>(record.values[table.field_index(name)]);
  };
  // Walks by account number this time, marked accounts included, so that the count of marks can be
  // compared with the summary.
  for (auto record = store->first(kOrderNumcuenta, Visibility::All); record;
       record = store->next(kOrderNumcuenta, {record->key, record->recno}, Visibility::All)) {
    auto level = account_level(text(*record, "SUBCUENTA"), text(*record, "SSUBCUENTA"), text(*record, "AUXILIAR"));
    ++levels[level];
    if (record->deleted) ++marked;
    std::string description = text(*record, "DESCRIPCIO");
    // Index 27 is the 28th character, so this counts descriptions that nearly fill the field of
    // 30.
    if (description.find_last_not_of(' ') >= 27) ++long_descriptions;
    if (level == AccountLevel::Major) {
      ++majors;
      // stored_type gives null for a text that is not one of the known types, so a misspelt type
      // in the demo would show up here.
      if (stored_type(text(*record, "TIPO")) != nullptr) ++classified_majors;
    }
  }
  // The map gains an entry only when a level is met, so a size of four means that the demo has
  // accounts at every level.
  EXPECT_EQ(levels.size(), 4u);
  for (const auto& [level, count] : levels) EXPECT_GT(count, 0);
  EXPECT_GT(marked, 0);
  EXPECT_GT(long_descriptions, 0);
  EXPECT_EQ(classified_majors, majors);
  EXPECT_EQ(summary.deleted, marked);
}

TEST_F(ImportTest, InitLoadsOnlyIntoAnEmptyTable) {
  // With no options set, init makes the table and loads nothing; table_lines() can then open the
  // database without creating it.
  EXPECT_EQ(init_catalogue(connect(), catcue_table(), {}).records, 0);
  EXPECT_TRUE(table_lines().empty());
  init_catalogue(connect(), catcue_table(), generating(25));
  EXPECT_EQ(table_lines().size(), 25u);
  // A plain init of an existing table changes nothing.
  EXPECT_EQ(init_catalogue(connect(), catcue_table(), {}).records, 0);
  EXPECT_EQ(table_lines().size(), 25u);
  // Caught by hand to compare the message. Should init return normally, ADD_FAILURE marks the test
  // failed, which would otherwise pass unnoticed.
  try {
    init_catalogue(connect(), catcue_table(), demo());
    ADD_FAILURE() << "the demo loaded into a table holding accounts";
  } catch (const ImportError& e) {
    EXPECT_STREQ(e.what(), "the table CATCUE already holds 25 accounts; init loads accounts only into an empty table");
  }
  // The refusal came before any demo account was added.
  EXPECT_EQ(table_lines().size(), 25u);
}

}  // namespace
}  // namespace catalogo
