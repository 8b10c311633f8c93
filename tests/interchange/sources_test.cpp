/*
 * Checks that the CSV and DBF readers hand over the right records and refuse malformed input with
 * the exact message, including the line or record where one applies. Input is built in memory, as
 * literal text for CSV and through DbfFixture for DBF, then read through the common RecordSource
 * interface and flattened to strings that are easy to compare. Two helpers turn an ImportError
 * into its text, so the tables of malformed cases need only pair an input with a message. The
 * code-page conversions are also tested directly, apart from the readers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "interchange/csv_source.h"
#include "interchange/dbf_source.h"
#include "platform/common/code_pages.h"
#include "support/dbf_fixture.h"

namespace catalogo {
namespace {

using testing::altered;
using testing::DbfFixture;

// Every record of a source as text: "values|deleted" per record.
std::vector<std::string> read_all(RecordSource& source) {
  // One record is reused for all calls, so a source that failed to reset a value or the deletion
  // flag would show it in the next line. A bar follows each value, which keeps empty ones visible:
  // "1103|||-" is 1103, two empty values, not deleted.
  std::vector<std::string> out;
  SourceRecord record;
  while (source.next(record)) {
    std::string line;
    for (const auto& value : record.values) line += value + "|";
    out.push_back(line + (record.deleted ? "*" : "-"));
  }
  return out;
}

// The source is both built and read inside the try, so errors in the header and in later rows are
// caught alike. Other exceptions pass through and fail the test.
std::string csv_error(const std::string& text) {
  std::istringstream in(text);
  try {
    CsvSource source(in, "cuentas.csv");
    read_all(source);
  } catch (const ImportError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(CsvSource, ReadsQuotedValuesAndTheDeletionColumn) {
  std::istringstream in(
      "\xEF\xBB\xBF"
      "cuenta,Descripcio,DELETED\r\n"
      "1101,\"Caja, general\",0\r\n"
      "\r\n"
      "1102,\"Bancos \"\"BBVA\"\"\",1\n"
      "1103,\"Dos\nlíneas\",0\n"
      "1104,,0");
  // Lines as the reader must count them: 1 the header after a byte-order mark, 2 the account 1101,
  // 3 empty, 4 the account 1102, 5 and 6 the account 1103 with a line break inside quotes, 7 the
  // account 1104 without a final line feed.
  CsvSource source(in, "cuentas.csv");
  // DELETED is not among the columns, as it comes out as the record's flag, and the names keep the
  // case they have in the file.
  EXPECT_EQ(source.columns(), (std::vector<std::string>{"cuenta", "Descripcio"}));
  SourceRecord record;
  ASSERT_TRUE(source.next(record));
  EXPECT_EQ(source.place(), "cuentas.csv, line 2");
  EXPECT_EQ(record.values, (std::vector<std::string>{"1101", "Caja, general"}));
  EXPECT_FALSE(record.deleted);
  ASSERT_TRUE(source.next(record));
  EXPECT_EQ(source.place(), "cuentas.csv, line 4");
  EXPECT_EQ(record.values[1], "Bancos \"BBVA\"");
  EXPECT_TRUE(record.deleted);
  ASSERT_TRUE(source.next(record));
  EXPECT_EQ(record.values[1], "Dos\nlíneas");
  ASSERT_TRUE(source.next(record));
  EXPECT_EQ(source.place(), "cuentas.csv, line 7");
  EXPECT_EQ(record.values, (std::vector<std::string>{"1104", ""}));
  EXPECT_FALSE(source.next(record));
}

TEST(CsvSource, ASemicolonHeaderMakesSemicolonsTheSeparator) {
  // Once decided, the other character is text: commas inside a semicolon file and the
  // other way round.
  std::istringstream semicolons("CUENTA;\"DESCRIPCIO\";DELETED\r\n1101;Caja, general;0\r\n1102;\"Ban;cos\";1\r\n");
  // The quoted "Ban;cos" keeps its semicolon even where the semicolon separates.
  CsvSource spreadsheet(semicolons, "hoja.csv");
  EXPECT_EQ(spreadsheet.columns(), (std::vector<std::string>{"CUENTA", "DESCRIPCIO"}));
  EXPECT_EQ(read_all(spreadsheet), (std::vector<std::string>{"1101|Caja, general|-", "1102|Ban;cos|*"}));
  std::istringstream commas("CUENTA,DESCRIPCIO\n1101,Caja; general\n");
  CsvSource plain(commas, "cuentas.csv");
  EXPECT_EQ(read_all(plain), (std::vector<std::string>{"1101|Caja; general|-"}));
  // A header with neither character leaves the semicolon as text; were the separator guessed from
  // the rows, this line would be split in two.
  std::istringstream one_column("DESCRIPCIO\nCaja; general\n");
  CsvSource single(one_column, "cuentas.csv");
  EXPECT_EQ(read_all(single), (std::vector<std::string>{"Caja; general|-"}));
}

TEST(CsvSource, ReadsWindows1252AsUtf8) {
  // 0xD3 "Ó", 0xF1 "ñ", 0x80 "€" in Windows-1252; the same bytes are not UTF-8.
  const std::string bytes = "CUENTA;DESCRIPCIO\n1101;DEPRECIACI\xD3N a\xF1o \x80\n";
  std::istringstream in(bytes);
  CsvSource source(in, "hoja.csv", CsvEncoding::Windows1252);
  EXPECT_EQ(read_all(source), (std::vector<std::string>{"1101|DEPRECIACIÓN año €|-"}));
  // The same bytes read with the default encoding are refused at the line where they stand, and
  // the message tells the user which option to give.
  EXPECT_EQ(csv_error(bytes),
            "cuentas.csv, line 2: not UTF-8 text (give --encoding 1252 for a file saved as Windows-1252)");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct CsvErrorCase {
  const char* name;
  std::string text;
  std::string error;
};
// Without this GoogleTest would print the bytes of the struct when a case fails. It is found by
// argument-dependent lookup and so has to stay in the namespace of the type.
void PrintTo(const CsvErrorCase& c, std::ostream* out) { *out << c.name; }

class CsvErrors : public ::testing::TestWithParam<CsvErrorCase> {};

// Compares the whole message, so a change of wording in the reader has to be made here too.
TEST_P(CsvErrors, NameTheFileAndLine) { EXPECT_EQ(csv_error(GetParam().text), GetParam().error); }

// Several sizes are chosen to hit one bound and no other. 1025 characters are one more than a
// value may have. A megabyte of commas holds only empty values, so the bound of the row must stop
// it. The 100000 characters after an open quote pass the bound of the value before the file ends,
// hence the different message from the short unclosed quote, which is reported at the line where
// the quote opens. Of the 50 nines in DELETED the message quotes 40.
INSTANTIATE_TEST_SUITE_P(
    Malformed, CsvErrors,
    ::testing::Values(
        CsvErrorCase{"empty", "", "cuentas.csv: empty file (a header row of field names is required)"},
        CsvErrorCase{"too_few_values", "a,b\n1,2\n3\n", "cuentas.csv, line 3: 1 value where the header names 2"},
        CsvErrorCase{"too_many_values", "a,b\n1,2,3\n", "cuentas.csv, line 2: 3 values where the header names 2"},
        CsvErrorCase{"unclosed_quote", "a,b\n1,\"open\n\nmore\n",
                     "cuentas.csv, line 2: a quoted value is never closed"},
        CsvErrorCase{"text_after_quote", "a,b\n1,\"x\"y\n", "cuentas.csv, line 2: a character after a closing quote"},
        CsvErrorCase{"quote_inside", "a,b\n1,x\"y\n",
                     "cuentas.csv, line 2: a quote inside an unquoted value (quote the whole value)"},
        CsvErrorCase{"bad_utf8", "a,b\n1,ok\n2,caf\xE9\n",
                     "cuentas.csv, line 3: not UTF-8 text (give --encoding 1252 for a file saved as Windows-1252)"},
        CsvErrorCase{"lone_carriage_return", "a,b\r1,2\n",
                     "cuentas.csv, line 1: a carriage return without a line feed"},
        CsvErrorCase{"carriage_return_opening_a_row", "a,b\n1,2\n\r3,4\n",
                     "cuentas.csv, line 3: a carriage return without a line feed"},
        CsvErrorCase{"value_past_its_bound", "a,b\n1,2\n3," + std::string(1025, 'x') + "\n",
                     "cuentas.csv, line 3: a value longer than 1024 bytes"},
        CsvErrorCase{"quote_never_closed_in_a_large_file", "a,b\n1,\"" + std::string(100000, 'x') + "\n",
                     "cuentas.csv, line 2: a value longer than 1024 bytes (is its quote never closed?)"},
        CsvErrorCase{"row_of_separators_past_its_bound", "a,b\n" + std::string(1 << 20, ','),
                     "cuentas.csv, line 2: a row longer than 16384 bytes"},
        CsvErrorCase{"long_deletion_mark_quoted_in_part", "a,deleted\n1," + std::string(50, '9') + "\n",
                     "cuentas.csv, line 2: DELETED is \"" + std::string(40, '9') + "\"..., not 0 or 1"},
        CsvErrorCase{"deleted_not_0_or_1", "a,deleted\n1,0\n2,yes\n",
                     "cuentas.csv, line 3: DELETED is \"yes\", not 0 or 1"},
        CsvErrorCase{"duplicate_column", "a,B,b\n", "cuentas.csv, line 1: column \"b\" appears twice"},
        CsvErrorCase{"unnamed_column", "a,,c\n", "cuentas.csv, line 1: column 2 has no name"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CodePages, MapTheLettersOfSpanishTexts) {
  // "Ñ" and "Ó" in each code page, and a byte only one of them has.
  EXPECT_EQ(code_pages::to_utf8(437, "\xA5\xA4\x82"), "Ññé");
  EXPECT_EQ(code_pages::to_utf8(850, "\xA5\xE0\xB5"), "ÑÓÁ");
  // Windows-1252 leaves 0x81 undefined; it must come out as the control character U+0081, which is
  // C2 81 in UTF-8, and not be dropped.
  EXPECT_EQ(code_pages::to_utf8(1252, "\xD1\xD3\x80\x81"), "ÑÓ€\xC2\x81");
  // A NUL byte becomes a space. The string is given its length because a plain literal would end
  // at the NUL.
  EXPECT_EQ(code_pages::to_utf8(850, std::string("A\0B", 3)), "A B");
  EXPECT_FALSE(code_pages::supported(852));
}

// If two bytes gave the same character, the original byte could not be told from the text. Byte 0
// is left out, since to_utf8 gives a space for it, as for 0x20.
TEST(CodePages, Cp850AndCp1252AreBijectiveOnTheirBytes) {
  for (int page : {850, 1252}) {
    std::vector<char32_t> seen;
    for (int byte = 1; byte < 256; ++byte)
      seen.push_back(code_pages::to_unicode(page, static_cast<std::uint8_t>(byte)));
    // Sorting puts equal characters side by side, where adjacent_find sees them.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << page;
  }
}

// The sizes below are relied on by the malformed cases. A record takes 27 bytes: the deletion flag
// and fields of 4, 12 and 10. With version 0x03 the header takes 129: 32, three descriptors of 32
// and the end mark of the fields. Three records and the mark at the end of the file bring the
// table to 129 + 81 + 1 = 211 bytes. One field name is in lower case and the last record has
// blanks, so that both are covered wherever the table is used.
DbfFixture small_table(std::uint8_t version) {
  DbfFixture table;
  table.version = version;
  table.fields = {{"CUENTA", 'C', 4}, {"descripcio", 'C', 12}, {"INIENE", 'N', 10, 2}};
  table.records = {
      {false, {"1101", "Caja", "1234.56"}}, {true, {"1102", "Bancos", "-0.05"}}, {false, {"1103", "", ""}}};
  return table;
}

// Without a code page given, the one named in the table's header decides.
std::vector<std::string> dbf_records(const std::string& bytes, std::optional<int> code_page = std::nullopt) {
  std::istringstream in(bytes);
  DbfSource source(in, "catcue.dbf", code_page);
  return read_all(source);
}

// The records are dropped, as only the refusal matters; it may come from the header or from any
// record on the way.
std::string dbf_error(const std::string& bytes) {
  try {
    dbf_records(bytes);
  } catch (const ImportError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(DbfSource, ReadsEachVersionWithItsDeletionFlags) {
  for (std::uint8_t version : {0x03, 0x30, 0x83, 0xF5}) {
    SCOPED_TRACE(int{version});
    std::istringstream in(small_table(version).bytes());
    DbfSource source(in, "catcue.dbf");
    EXPECT_EQ(source.columns(), (std::vector<std::string>{"CUENTA", "DESCRIPCIO", "INIENE"}));
    // The count comes from the header and includes the record marked as deleted.
    EXPECT_EQ(source.record_count(), 3u);
    EXPECT_EQ(read_all(source), (std::vector<std::string>{"1101|Caja|1234.56|-", "1102|Bancos|-0.05|*", "1103|||-"}));
    // Reading past the last record leaves the place at that record.
    EXPECT_EQ(source.place(), "catcue.dbf, record 3");
  }
}

TEST(DbfSource, WithoutEndMarkAndWithNoRecords) {
  auto table = small_table(0x03);
  table.end_mark = false;
  EXPECT_EQ(dbf_records(table.bytes()).size(), 3u);
  // The end mark stays off, so this second table is a header and nothing more.
  table.records.clear();
  EXPECT_TRUE(dbf_records(table.bytes()).empty());
}

TEST(DbfSource, PassesOverSystemColumns) {
  auto table = small_table(0x30);
  // The last number is the field's flags, where 0x01 marks a system column.
  table.fields.push_back({"_NullFlags", '0', 1, 0, 0x01});
  // The column takes up a byte in every record, so the reader has to step over it and not merely
  // hide its name.
  for (auto& record : table.records) record.values.push_back("\x01");
  EXPECT_EQ(dbf_records(table.bytes()).front(), "1101|Caja|1234.56|-");
}

// Little-endian bytes of a number, as a 0x30 table stores its binary fields.
std::string little_endian(std::int64_t value, int size) {
  // Converts to unsigned before shifting so that negative numbers give their two's-complement
  // bytes: -42 in 4 bytes is D6 FF FF FF. A size above 8 would shift by more than the width of the
  // number.
  std::string bytes;
  for (int i = 0; i < size; ++i)
    bytes.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
  return bytes;
}

TEST(DbfSource, BinaryNumbersOfVisualTablesAsExactText) {
  DbfFixture table;
  table.version = 0x30;
  table.fields = {{"INIENE", 'Y', 8, 4}, {"CARENE", 'I', 4}};
  // The first amount has 18 digits, more than a double can hold, so a reader that went through
  // floating point would lose the last ones. A type Y value is a whole number of ten-thousandths:
  // -5000 is -0.5000, where the sign must survive although the whole part is zero. 2147483647 is
  // the largest 4-byte integer.
  table.records = {{false, {little_endian(123456789012345678, 8), little_endian(-42, 4)}},
                   {true, {little_endian(-5000, 8), little_endian(2147483647, 4)}}};
  EXPECT_EQ(dbf_records(table.bytes()),
            (std::vector<std::string>{"12345678901234.5678|-42|-", "-0.5000|2147483647|*"}));
}

// The two bytes read differently in each of the three pages, so the text alone shows which page
// was used, whatever code_page() reports.
struct CodePageCase {
  std::uint8_t language_driver;
  std::optional<int> option;
  int expected;
  const char* description;  // the bytes 0xA5 0xE0 read in that page
};

TEST(DbfSource, CodePageFromTheLanguageDriverOrTheOption) {
  // Without an option, 0x00 and the unknown 0x99 fall back to 437. An option wins over the header,
  // as with 437 over 0x02, and it also makes 0x65 readable, which is refused without one.
  const std::vector<CodePageCase> cases = {{0x00, std::nullopt, 437, "Ñα"}, {0x01, std::nullopt, 437, "Ñα"},
                                           {0x02, std::nullopt, 850, "ÑÓ"}, {0x03, std::nullopt, 1252, "¥à"},
                                           {0x14, std::nullopt, 850, "ÑÓ"}, {0x59, std::nullopt, 1252, "¥à"},
                                           {0x99, std::nullopt, 437, "Ñα"}, {0x02, 437, 437, "Ñα"},
                                           {0x00, 850, 850, "ÑÓ"},          {0x65, 1252, 1252, "¥à"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.language_driver});
    auto table = small_table(0x03);
    table.language_driver = c.language_driver;
    table.records = {{false, {"1101", "\xA5\xE0", "1"}}};
    std::istringstream in(table.bytes());
    DbfSource source(in, "catcue.dbf", c.option);
    EXPECT_EQ(source.code_page(), c.expected);
    EXPECT_EQ(read_all(source).front(), std::string("1101|") + c.description + "|1|-");
  }
}

// For a character field the byte that holds the decimals of a number serves as the high byte of
// the length.
TEST(DbfSource, LongCharacterFieldsKeepTheirLengthInTwoBytes) {
  DbfFixture table;
  table.fields = {{"DESCRIPCIO", 'C', 44, 1}};  // 1 * 256 + 44 = 300
  table.records = {{false, {std::string(300, 'x')}}};
  std::string bytes = table.bytes();
  // The builder lays out 44 bytes; the table's record is 300 long.
  bytes.resize(bytes.size() - 1 - 45);
  // The end mark and the 45-byte record, flag included, have been cut off; this puts back a record
  // with the full 300 characters and a new end mark.
  bytes += ' ' + std::string(300, 'x') + '\x1A';
  // The record length stands at bytes 10 and 11, low byte first, and counts the deletion flag: 301
  // is 45 + 1 * 256.
  bytes[10] = static_cast<char>(301 & 0xFF);
  bytes[11] = static_cast<char>(301 >> 8);
  EXPECT_EQ(dbf_records(bytes).front(), std::string(300, 'x') + "|-");
}

// Holds a function instead of the bytes, so the table is laid out only when its test runs.
struct DbfErrorCase {
  const char* name;
  std::function<std::string()> bytes;
  std::string error;
};
void PrintTo(const DbfErrorCase& c, std::ostream* out) { *out << c.name; }

// The bytes of `base` with `bytes` written over them at `at`: what the header fields cannot say.
std::function<std::string()> patched(const DbfFixture& base, std::size_t at, std::string bytes) {
  // Copies the table into the function, as callers pass temporaries that are gone when the test
  // runs. The bytes replace as many others, so the length of the file stays the same, and `at`
  // must lie within it.
  return [table = base, at, bytes = std::move(bytes)] {
    std::string out = table.bytes();
    out.replace(at, bytes.size(), bytes);
    return out;
  };
}

class DbfErrors : public ::testing::TestWithParam<DbfErrorCase> {};

TEST_P(DbfErrors, RefuseWithTheFileAndRecord) { EXPECT_EQ(dbf_error(GetParam().bytes()), GetParam().error); }

// The offsets follow from the layout of small_table. Byte 0 is the version and bytes 8 and 9 the
// header length, where FF 7F is 32767. Byte 32 + 3 * 32 = 128 is the end mark of the fields; with
// a space there the descriptors have no end. The first record starts at 129 and the second 27
// later, at 156, where the "X" replaces its deletion flag. Counts of 4 and of 2 records are both
// refused, so a header that counts too few is no better than one that counts too many.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DbfErrors,
    ::testing::Values(
        DbfErrorCase{"too_short", [] { return std::string(20, '\x03'); }, "catcue.dbf: too short to be a DBF table"},
        DbfErrorCase{"unknown_version", altered(small_table(0x03), [](DbfFixture& dbf) { dbf.version = 0x8B; }),
                     "catcue.dbf: not a DBF table that import reads (version byte 0x8B)"},
        DbfErrorCase{"record_length_too_long",
                     altered(small_table(0x03), [](DbfFixture& dbf) { dbf.record_length = 28; }),
                     "catcue.dbf: its record length 28 does not match its fields (27 bytes)"},
        DbfErrorCase{"record_length_too_short",
                     altered(small_table(0x83), [](DbfFixture& dbf) { dbf.record_length = 26; }),
                     "catcue.dbf: its record length 26 does not match its fields (27 bytes)"},
        DbfErrorCase{"count_beyond_the_file", altered(small_table(0x03), [](DbfFixture& dbf) { dbf.record_count = 4; }),
                     "catcue.dbf: its header counts 4 records of 27 bytes, which does not fit a file of 211 bytes"},
        DbfErrorCase{"huge_count", altered(small_table(0x03), [](DbfFixture& dbf) { dbf.record_count = 0xFFFFFFFF; }),
                     "catcue.dbf: its header counts 4294967295 records of 27 bytes, which does not fit a file of 211 "
                     "bytes"},
        DbfErrorCase{"count_short_of_the_file",
                     altered(small_table(0x03), [](DbfFixture& dbf) { dbf.record_count = 2; }),
                     "catcue.dbf: its header counts 2 records of 27 bytes, which does not fit a file of 211 bytes"},
        DbfErrorCase{"header_length_beyond_the_file", patched(small_table(0x03), 8, "\xFF\x7F"),
                     "catcue.dbf: header length 32767 does not fit a file of 211 bytes"},
        DbfErrorCase{"no_end_of_fields", patched(small_table(0x03), 32 + 3 * 32, " "),
                     "catcue.dbf: its field descriptors run past the header"},
        DbfErrorCase{"visual_without_backlink", patched(small_table(0x03), 0, "\x30"),
                     "catcue.dbf: its header is too short for its fields"},
        DbfErrorCase{"memo_field",
                     altered(small_table(0x83),
                             [](DbfFixture& dbf) {
                               // The records get no value for the new field: the descriptor alone
                               // must bring the refusal, before a record is read.
                               dbf.fields.push_back({"NOTAS", 'M', 10});
                             }),
                     "catcue.dbf: field NOTAS has type M, not character or numeric"},
        DbfErrorCase{"binary_number_outside_visual_tables",
                     altered(small_table(0x03),
                             [](DbfFixture& dbf) {
                               // Type Y is read in a 0x30 table, as tested above; here it is the
                               // 0x03 version that rules it out.
                               dbf.fields.push_back({"SALDO", 'Y', 8, 4});
                             }),
                     "catcue.dbf: field SALDO has type Y, not character or numeric"},
        DbfErrorCase{"binary_number_of_the_wrong_length",
                     altered(small_table(0x30),
                             [](DbfFixture& dbf) {
                               dbf.fields.push_back({"SALDO", 'I', 2});
                             }),
                     "catcue.dbf: field SALDO of type I has length 2"},
        DbfErrorCase{"bad_deletion_flag", patched(small_table(0x03), 32 + 3 * 32 + 1 + 27, "X"),
                     "catcue.dbf, record 2: its deletion flag is 0x58"},
        DbfErrorCase{"unsupported_code_page",
                     altered(small_table(0x03), [](DbfFixture& dbf) { dbf.language_driver = 0x65; }),
                     "catcue.dbf: its language-driver byte 0x65 names code page 866, which import does not read; "
                     "give --codepage 437, 850 or 1252"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace catalogo
