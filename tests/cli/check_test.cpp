// check over a real table: the accounts read in account-number order whatever their record
// order, marked ones passed over, and a table another program wrote a number twice into.
#include "interchange/check.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "catalog/catcue.h"
#include "cli/bulk_commands.h"
#include "cli/table_dump.h"
#include "platform/store/connect/open_connection.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

// Builds a full record for the table: first a zero at each numeric field's own scale and an empty
// string for the rest, so that `values` lines up with the table's fields, and then the named
// fields are overwritten by index. `number` must have the form 1101-0001-0000-0000.
NewRecord account(const std::string& number, const std::string& description, const std::string& codagrup,
                  bool deleted = false) {
  NewRecord record;
  record.deleted = deleted;
  for (const auto& field : catcue_table().fields) {
    if (field.type == FieldType::Numeric) {
      record.values.emplace_back(Decimal(0, field.decimals));
    } else {
      record.values.emplace_back(std::string());
    }
  }
  const auto& table = catcue_table();
  // Each segment is four digits and a dash, so segment i starts at i * 5: for 1101-0001-0000-0000
  // the second starts at 5 and gives 0001.
  for (int i = 0; i < 4; ++i) record.values[table.field_index(kSegmentFields[i])] = number.substr(i * 5, 4);
  record.values[table.field_index("DESCRIPCIO")] = description;
  record.values[table.field_index("CODAGRUP")] = codagrup;
  // What follows the first dash is all zeros only for a major account, so 1101-0000-0000-0000 gets
  // the three classifying texts, while 1101-0001-0000-0000 keeps them blank.
  if (number.substr(5) == "0000-0000-0000") {
    record.values[table.field_index("TIPO")] = std::string("Activo");
    record.values[table.field_index("SUBTIPO")] = std::string("Circulante");
    record.values[table.field_index("NATURALEZA")] = std::string("Deudora");
  }
  return record;
}

TEST(CheckCatalogue, ReadsTheTableInAccountNumberOrder) {
  testing::TempFolder folder("catalogo-check");
  const ConnectionSettings settings{(folder.path() / "catalogo.db").string(), "", ""};
  auto connection = open_connection(settings, true);
  connection->create_table(catcue_table());
  // Records out of order, as another program may have added them; 1102's second copy and
  // its subaccount come last; a marked parent does not count.
  std::vector<NewRecord> records = {
      account("1102-0000-0000-0000", "Bancos", "102"),      account("1101-0001-0000-0000", "Caja general", "101.01"),
      account("1101-0000-0000-0000", "Caja", "101"),        account("1103-0000-0000-0000", "Borrada", "103", true),
      account("1103-0001-0000-0000", "Huérfana", "103.01"), account("1102-0000-0000-0000", "Bancos dos", "102"),
  };
  std::size_t next = 0;
  // The loader asks for one record per call until it gets false; `next` lives outside the lambda
  // so that the position lasts between calls.
  connection->load(catcue_table(), [&](NewRecord& out) {
    if (next == records.size()) return false;
    out = records[next++];
    return true;
  });
  const auto check = check_catalogue(*connection, catcue_table());
  std::vector<std::string> lines;
  for (const auto& finding : check.findings()) lines.push_back(finding_line(finding));
  // Record numbers count from 1 in load order and include the marked record: the second 1102 is
  // the sixth loaded, after the marked 1103. 1101-0001 is loaded before its parent 1101 and still
  // gives no finding.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1102-0000-0000-0000: the account number is given twice (records 1 and 6)",
                       "1103-0001-0000-0000: its parent account 1103-0000-0000-0000 is missing",
                   }));
  EXPECT_TRUE(check.faulty());
}

TEST(CheckCatalogue, AWrongRecordCountIsAFindingUntilRepaired) {
  testing::TempFolder folder("catalogo-check");
  const ConnectionSettings settings{(folder.path() / "catalogo.db").string(), "", ""};
  {
    auto connection = open_connection(settings, true);
    connection->create_table(catcue_table());
    std::vector<NewRecord> records = {account("1101-0000-0000-0000", "Caja", "101"),
                                      account("1101-0001-0000-0000", "Caja general", "101.01")};
    std::size_t next = 0;
    connection->load(catcue_table(), [&](NewRecord& out) {
      if (next == records.size()) return false;
      out = records[next++];
      return true;
    });
  }
  sqlite3* shell = nullptr;
  ASSERT_EQ(sqlite3_open(settings.database.c_str(), &shell), SQLITE_OK);
  // Only the kept count changes; the two accounts stay, so the count is the one thing for check to
  // find.
  ASSERT_EQ(sqlite3_exec(shell, "UPDATE catcue_reccount SET records = 0", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(shell);
  // Gives the exit code and standard output as one string, such as "0:No findings.\n"; `err` is
  // captured but not compared.
  const auto run = [&](bool repair) {
    std::ostringstream out, err;
    const int code = run_check({open_connection, settings, catcue_table(), out, err}, repair);
    return std::to_string(code) + ":" + out.str();
  };
  const std::string wrong = "the record count the table keeps was 0, but it holds 2 records";
  // The order of the three runs matters: the first must report without changing the count, the
  // second repairs it, and the third shows that the repair was kept in the file.
  EXPECT_EQ(run(false), "1:" + wrong + " (check --repair sets it right)\n");
  EXPECT_EQ(run(true), "0:" + wrong + "; set right\n");
  EXPECT_EQ(run(false), "0:No findings.\n");
  EXPECT_EQ(open_connection(settings, false)->row_count(catcue_table()), 2);
}

}  // namespace
}  // namespace catalogo
