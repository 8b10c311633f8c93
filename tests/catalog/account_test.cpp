// Account numbers as the bulk commands read them, and the SAT grouping codes built in.
#include "catalog/account.h"

#include <gtest/gtest.h>

#include "catalog/catcue.h"
#include "catalog/grouping_codes.h"

namespace catalogo {
namespace {

using Segments = std::array<std::string, 4>;

// The level counts used segments from the left and stops at the first "0000". The parent is the
// same number with the last counted segment set to "0000", so a level 1 account has none.
TEST(Account, LevelsAndParentsFollowTheFirstUnusedSegment) {
  struct Row {
    Segments number;
    int level;
    std::optional<Segments> parent;
  };
  const Row rows[] = {
      {{"1101", "0000", "0000", "0000"}, 1, std::nullopt},
      {{"1101", "0002", "0000", "0000"}, 2, Segments{"1101", "0000", "0000", "0000"}},
      {{"1101", "0002", "0001", "0000"}, 3, Segments{"1101", "0002", "0000", "0000"}},
      {{"1101", "0002", "0001", "0007"}, 4, Segments{"1101", "0002", "0001", "0000"}},
      // A segment used after an unused one does not make a level.
      {{"1101", "0000", "0001", "0000"}, 1, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(account_number(row.number));
    EXPECT_EQ(level_number(row.number), row.level);
    EXPECT_EQ(parent_segments(row.number), row.parent);
  }
}

// The four segments read as one integer, with inner zeros kept. A blank or a three-digit segment
// gives no key, because a missing digit would shift the segments before it.
TEST(Account, KeysAreTheSixteenDigitsOrNothing) {
  EXPECT_EQ(account_key({"1101", "0002", "0001", "0007"}), 1101000200010007u);
  EXPECT_EQ(account_key({"9999", "9999", "9999", "9999"}), 9999999999999999u);
  EXPECT_EQ(account_key({"1101", "00 2", "0001", "0007"}), std::nullopt);
  EXPECT_EQ(account_key({"1101", "002", "0001", "0007"}), std::nullopt);
}

TEST(Account, ReadByNameWithAMissingFieldBlank) {
  // A copy, because the last field is removed further down.
  TableDef table = catcue_table();
  std::vector<FieldValue> values;
  for (const auto& field : table.fields) {
    if (field.type == FieldType::Numeric) {
      values.emplace_back(Decimal(0, 2));
    } else {
      // Blanks to the full width, as a stored text field has them; account_of must trim them.
      values.emplace_back(std::string(static_cast<std::size_t>(field.width), ' '));
    }
  }
  values[table.field_index("CUENTA")] = std::string("1101");
  values[table.field_index("DESCRIPCIO")] = std::string("Caja") + std::string(26, ' ');
  values[table.field_index("CODAGRUP")] = std::string("101.01      ");
  auto account = account_of(table, 7, true, values);
  EXPECT_EQ(account.recno, 7);
  EXPECT_TRUE(account.deleted);
  EXPECT_EQ(account.segments[0], "1101");
  EXPECT_EQ(account.description, "Caja");
  EXPECT_EQ(account.codagrup, "101.01");
  // Field and value go together, so the remaining positions still match. The empty code expected
  // below needs CODAGRUP to be the last field; with another one popped, "101.01" would still be
  // read.
  table.fields.pop_back();
  values.pop_back();
  EXPECT_EQ(account_of(table, 7, false, values).codagrup, "");
}

TEST(GroupingCodes, TheSatListIsBuiltIn) {
  for (const char* code : {"000", "101", "101.01", "102.02", "899.02", "603.82"}) {
    EXPECT_TRUE(is_grouping_code(code)) << code;
  }
  // The list's comment line is no code.
  const std::string comment = "# SAT electronic-accounting grouping codes (c_CodAgrup), schema version 1.3, one a line";
  // The match is on the whole text: a dropped zero or a trailing blank is enough to fail, so
  // callers have to trim a stored code first.
  for (const std::string& code :
       {std::string(), std::string("101.1"), std::string("101.01 "), std::string("1101"), comment}) {
    EXPECT_FALSE(is_grouping_code(code)) << code;
  }
}

}  // namespace
}  // namespace catalogo
