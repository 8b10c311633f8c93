// The account generator: the count asked for, in account-number order, every level with
// its parent before it, the classification on major accounts only, balances that chain
// through the periods, a few marked records, and the same catalogue every time.
#include "catalog/generate.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "catalog/catcue.h"

namespace catalogo {
namespace {

// Runs the generator until next() returns false. The same record object is passed in each time, so
// push_back has to store a copy.
std::vector<NewRecord> generate(std::int64_t count) {
  std::vector<NewRecord> records;
  AccountGenerator generator(count);
  NewRecord record;
  while (generator.next(record)) records.push_back(record);
  return records;
}

// Reads a text field by name. A position outside the values or a numeric field throws, which fails
// the test instead of reading something wrong.
std::string text(const NewRecord& record, const char* field) {
  return std::get<std::string>(record.values.at(catcue_table().field_index(field)));
}

// The segments joined without dashes. As each is four digits wide, comparing two of these strings
// as text gives the account-number order.
std::string number(const NewRecord& record) {
  return text(record, "CUENTA") + text(record, "SUBCUENTA") + text(record, "SSUBCUENTA") + text(record, "AUXILIAR");
}

// Count 0 has to give no records at all. Record numbers start at 1 without gaps, and the strict
// "less than" rules out duplicates as well as a wrong order.
TEST(Generate, MakesTheCountAskedForInAccountNumberOrder) {
  for (std::int64_t count : {0, 1, 2, 157, 1000, 20000}) {
    SCOPED_TRACE(count);
    const auto records = generate(count);
    ASSERT_EQ(static_cast<std::int64_t>(records.size()), count);
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].recno, static_cast<std::int64_t>(i) + 1);
      ASSERT_EQ(records[i].values.size(), catcue_table().fields.size());
      if (i > 0) {
        ASSERT_LT(number(records[i - 1]), number(records[i]));
      }
    }
  }
}

// Goes through the catalogue once in order. Each number enters the set of seen accounts only after
// its own parent has been looked up, so a parent that comes later counts as missing.
TEST(Generate, EveryAccountFollowsItsParentWithTheShapeOfAChart) {
  const auto records = generate(20000);
  std::set<std::string> seen;
  std::map<AccountLevel, int> levels;
  std::set<std::string> types;
  int marked = 0;
  int leaves_without_balances = 0;
  for (const auto& record : records) {
    const std::string n = number(record);
    for (int segment = 0; segment < 4; ++segment) {
      const std::string part = n.substr(segment * 4, 4);
      ASSERT_EQ(part.find_first_not_of("0123456789"), std::string::npos) << n;
    }
    const AccountLevel level = account_level(n.substr(4, 4), n.substr(8, 4), n.substr(12, 4));
    ++levels[level];
    // The parent: the number with the last used segment set to "0000".
    if (level != AccountLevel::Major) {
      std::string parent = n;
      // Dividing by 4 and multiplying again moves back to the start of the segment. For
      // 1101000200100000 the last non-zero digit is at 10, which gives 8, so "0010" is cleared and
      // the parent is 1101000200000000.
      const std::size_t last = n.find_last_not_of('0') / 4 * 4;
      parent.replace(last, 4, "0000");
      EXPECT_TRUE(seen.count(parent)) << n;
    }
    seen.insert(n);
    const std::string description = text(record, "DESCRIPCIO");
    EXPECT_LE(description.size(), 30u);
    EXPECT_NE(description.find_first_not_of(' '), std::string::npos);
    const std::string tipo = text(record, "TIPO");
    if (level == AccountLevel::Major) {
      const AccountType* type = stored_type(tipo);
      // Stops here on an unknown type, as its name and subtypes are read next.
      ASSERT_NE(type, nullptr) << n;
      types.insert(std::string(type->name));
      const std::string subtipo = text(record, "SUBTIPO");
      bool allowed = false;
      for (auto s : type->subtypes) allowed = allowed || s == subtipo;
      EXPECT_TRUE(allowed) << n << " " << subtipo;
      const std::string nature = text(record, "NATURALEZA");
      EXPECT_TRUE(nature == "Deudora" || nature == "Acreedora") << n;
    } else {
      EXPECT_EQ(tipo, "");
      // Below the major accounts, only auxiliaries may be marked as deleted.
      EXPECT_FALSE(record.deleted && level != AccountLevel::Auxiliary);
    }
    marked += record.deleted ? 1 : 0;
    // Balances chain: the start of a period is the end of the one before.
    const auto& values = record.values;
    bool any = false;
    for (int p = 0; p < 13; ++p) {
      const auto start = std::get<Decimal>(values[8 + 3 * p]).units();
      const auto debit = std::get<Decimal>(values[9 + 3 * p]).units();
      const auto credit = std::get<Decimal>(values[10 + 3 * p]).units();
      // The end of a period is the start of the next one, three places on. For the last period, p
      // = 12, this is field 47, FINAJU.
      const auto end = std::get<Decimal>(values[11 + 3 * p]).units();
      EXPECT_EQ(end, start + debit - credit) << n << " period " << p;
      any = any || start != 0 || debit != 0 || credit != 0;
    }
    // Some auxiliaries have to be entirely zero, so that the catalogue also covers accounts
    // without movements.
    if (level == AccountLevel::Auxiliary && !any) ++leaves_without_balances;
  }
  // Each level has to hold more accounts than the one above it, as in a real chart.
  EXPECT_GT(levels[AccountLevel::Major], 5);
  EXPECT_GT(levels[AccountLevel::Subaccount], levels[AccountLevel::Major]);
  EXPECT_GT(levels[AccountLevel::SubSubaccount], levels[AccountLevel::Subaccount]);
  EXPECT_GT(levels[AccountLevel::Auxiliary], levels[AccountLevel::SubSubaccount]);
  EXPECT_EQ(types, (std::set<std::string>{"Activo", "Pasivo", "Capital", "Resultado", "Orden"}));
  EXPECT_GT(marked, 0);
  // Fewer than 400 of the 20000 records, that is under 2 percent, may be marked.
  EXPECT_LT(marked, 20000 / 50);
  EXPECT_GT(leaves_without_balances, 0);
}

// Compares the values and the deleted marks of two separate runs, so the generator may not depend
// on the time, a random seed or anything kept from an earlier run.
TEST(Generate, TheSameCountGivesTheSameCatalogue) {
  const auto first = generate(3000);
  const auto second = generate(3000);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].values, second[i].values) << i;
    EXPECT_EQ(first[i].deleted, second[i].deleted) << i;
  }
}

// Keeps only the previous number and not the records, so a million accounts need little memory.
TEST(Generate, AMillionAccountsFitTheFourDigitSegments) {
  EXPECT_GE(AccountGenerator::max_count(), 1'000'000'000);
  AccountGenerator generator(1'000'000);
  NewRecord record;
  // Empty at first, which sorts before any number, so the first account passes the order check.
  std::string last;
  std::int64_t made = 0;
  while (generator.next(record)) {
    ++made;
    const std::string n = number(record);
    // The order check compares text, which matches the numeric order only while all numbers have
    // 16 digits. A segment that ran past 9999 would show up here.
    ASSERT_EQ(n.size(), 16u) << made;
    ASSERT_LT(last, n) << made;
    last = n;
  }
  EXPECT_EQ(made, 1'000'000);
}

}  // namespace
}  // namespace catalogo
