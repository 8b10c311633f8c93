// The CATCUE definition: fields and widths, the 40 balances, the orders, the level of an
// account, the classification values and the prefix comparison of texts.
#include "catalog/catcue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace catalogo {
namespace {

// Looks each field up by name, so a failure here points at a width or type and not at a changed
// position. The count at the end catches a field added or dropped.
TEST(Catcue, FieldsHaveTheWidthsTheScreensAreBuiltOn) {
  const TableDef& table = catcue_table();
  EXPECT_EQ(table.name, "CATCUE");
  struct Expected {
    const char* name;
    int width;
  };
  const Expected texts[] = {{"CUENTA", 4},      {"SUBCUENTA", 4}, {"SSUBCUENTA", 4}, {"AUXILIAR", 4},
                            {"DESCRIPCIO", 30}, {"TIPO", 10},     {"SUBTIPO", 10},   {"NATURALEZA", 10}};
  for (const auto& expected : texts) {
    SCOPED_TRACE(expected.name);
    const int index = table.field_index(expected.name);
    // Stops the test before a negative index reaches table.fields.
    ASSERT_GE(index, 0);
    EXPECT_EQ(table.fields[index].type, FieldType::Character);
    EXPECT_EQ(table.fields[index].width, expected.width);
  }
  // The program's own SAT grouping code, which a table made before it may lack.
  const int codagrup = table.field_index("codagrup");
  // The lower-case name finds the field that other tests look up as CODAGRUP, so the lookup
  // ignores case.
  ASSERT_GE(codagrup, 0);
  EXPECT_EQ(table.fields[codagrup].type, FieldType::Character);
  EXPECT_EQ(table.fields[codagrup].width, 12);
  EXPECT_TRUE(table.fields[codagrup].optional);
  // The three optional fields are codagrup, infla and calcul; the next test checks the last two.
  EXPECT_EQ(std::count_if(table.fields.begin(), table.fields.end(), [](const FieldDef& f) { return f.optional; }), 3);
  // Eight texts, forty balances and the three optional fields make 51.
  ASSERT_EQ(table.fields.size(), 8u + 40u + 3u);
}

// Positions 0 to 47 are the eight texts and the forty balances, none of them optional. The
// optional fields have to come from position 48 on, because code that reads balances by position,
// such as the generator test, counts on the first 48 staying put.
TEST(Catcue, TheEditAnswersAreOptionalFieldsOfTheProgramsOwnAfterTheShapeOthersShare) {
  const TableDef& table = catcue_table();
  for (std::size_t i = 0; i < 48; ++i) EXPECT_FALSE(table.fields[i].optional) << table.fields[i].name;
  const int infla = table.field_index("infla");
  ASSERT_GE(infla, 48);
  EXPECT_EQ(table.fields[infla].type, FieldType::Character);
  EXPECT_EQ(table.fields[infla].width, 1);
  EXPECT_TRUE(table.fields[infla].optional);
  const int calcul = table.field_index("calcul");
  ASSERT_GE(calcul, 48);
  EXPECT_EQ(table.fields[calcul].type, FieldType::Numeric);
  EXPECT_EQ(table.fields[calcul].width, 1);
  EXPECT_EQ(table.fields[calcul].decimals, 0);
  EXPECT_TRUE(table.fields[calcul].optional);
}

// Each period takes three places in a row: start, debits, credits. Period p therefore begins at 3
// * p: MAR is p = 2 and holds places 6, 7 and 8. AJU, p = 12, ends at 38, which leaves 39 for the
// closing FINAJU.
TEST(Catcue, TheFortyBalancesRunThroughThirteenPeriodsAndTheClose) {
  const auto balances = balance_fields();
  ASSERT_EQ(balances.size(), 40u);
  const char* periods[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC", "AJU"};
  for (int p = 0; p < 13; ++p) {
    EXPECT_EQ(balances[3 * p], std::string("INI") + periods[p]);
    EXPECT_EQ(balances[3 * p + 1], std::string("CAR") + periods[p]);
    EXPECT_EQ(balances[3 * p + 2], std::string("ABO") + periods[p]);
  }
  EXPECT_EQ(balances[39], "FINAJU");
  const TableDef& table = catcue_table();
  for (std::size_t i = 0; i < balances.size(); ++i) {
    // The balances follow the eight text fields in the same order, so balance i is table field 8 +
    // i and FINAJU is field 47.
    const FieldDef& field = table.fields[8 + i];
    EXPECT_EQ(field.name, balances[i]);
    EXPECT_EQ(field.type, FieldType::Numeric);
    EXPECT_EQ(field.width, 15);  // more than the twelve integer digits the screens show
    EXPECT_EQ(field.decimals, 2);
  }
}

// Order numbers start at 1 while table.orders starts at 0, hence the "- 1" at each access. The key
// width is the sum of the widths of the order's fields: four segments of 4 make 16, and DESCRIPCIO
// alone makes 30.
TEST(Catcue, AccountNumberIsOrderOneAndTheDescriptionOrderIsFolded) {
  const TableDef& table = catcue_table();
  EXPECT_EQ(table.order_number("NUMCUENTA"), kOrderNumcuenta);
  EXPECT_EQ(table.order_number("nomcta"), kOrderNomcta);
  EXPECT_EQ(kOrderNumcuenta, 1);
  const OrderDef& number = table.orders[kOrderNumcuenta - 1];
  EXPECT_EQ(number.fields, (std::vector<std::string>{"CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR"}));
  EXPECT_FALSE(number.folded);
  EXPECT_EQ(table.key_width(kOrderNumcuenta), 16);
  const OrderDef& name = table.orders[kOrderNomcta - 1];
  EXPECT_EQ(name.fields, (std::vector<std::string>{"DESCRIPCIO"}));
  // Only the description order is folded; the account number order compares its digits as they
  // stand.
  EXPECT_TRUE(name.folded);
  EXPECT_EQ(table.key_width(kOrderNomcta), 30);
}

// CUENTA is not passed in, since the level depends only on the three segments after it.
TEST(Catcue, TheLevelIsTheFirstUnusedSegment) {
  struct Case {
    const char* sub;
    const char* subsub;
    const char* auxiliary;
    AccountLevel level;
  };
  // Only the full "0000" marks a segment as unused. The last row has segments with zeros at either
  // end, such as "0100", and these still count as used.
  const Case cases[] = {
      {"0000", "0000", "0000", AccountLevel::Major},
      {"0000", "0001", "0001", AccountLevel::Major},  // tested in order: SUBCUENTA decides first
      {"0001", "0000", "0000", AccountLevel::Subaccount},
      {"0001", "0000", "0007", AccountLevel::Subaccount},
      {"0001", "0002", "0000", AccountLevel::SubSubaccount},
      {"0001", "0002", "0003", AccountLevel::Auxiliary},
      {"1000", "0100", "0010", AccountLevel::Auxiliary},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account_level(c.sub, c.subsub, c.auxiliary), c.level) << c.sub << "-" << c.subsub << "-" << c.auxiliary;
  }
}

// The comparison is not symmetric: the left text has to begin with the right one. Trailing blanks
// of a stored field therefore do no harm, but "Activos" also equals "Activo", and an empty right
// side matches "Activo". Swapping the arguments changes the result. Case counts.
TEST(Catcue, TextsCompareByPrefix) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {
      {"Activo    ", "Activo", true},  {"Activo", "Activo", true},      {"Activos", "Activo", true},
      {"Activ", "Activo", false},      {"", "Activo", false},           {"Activo", "", true},
      {"          ", "Activo", false}, {"activo    ", "Activo", false}, {"Pasivo    ", "Activo", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts_equal(c.left, c.right), c.equal) << "'" << c.left << "' = '" << c.right << "'";
  }
}

// The order of types and subtypes matters as well as their content: the chart check's messages
// list the allowed values in this same order.
TEST(Catcue, TypesAllowTheirSubtypes) {
  const auto types = account_types();
  ASSERT_EQ(types.size(), 5u);
  // Copies the subtypes into a vector, so that they can be compared with an expected list and
  // printed on failure.
  auto subtypes = [&](std::size_t i) {
    return std::vector<std::string_view>(types[i].subtypes.begin(), types[i].subtypes.end());
  };
  EXPECT_EQ(types[0].name, "Activo");
  EXPECT_EQ(subtypes(0), (std::vector<std::string_view>{"Fijo", "Circulante", "Diferido"}));
  EXPECT_EQ(types[1].name, "Pasivo");
  EXPECT_EQ(subtypes(1), (std::vector<std::string_view>{"Fijo", "Circulante"}));
  EXPECT_EQ(types[2].name, "Capital");
  EXPECT_EQ(subtypes(2), (std::vector<std::string_view>{"Ninguno"}));
  EXPECT_EQ(types[3].name, "Resultado");
  EXPECT_EQ(subtypes(3), (std::vector<std::string_view>{"Ingreso", "Costo", "Gasto", "Otros", "ISR / PTU"}));
  EXPECT_EQ(types[4].name, "Orden");
  EXPECT_EQ(subtypes(4), (std::vector<std::string_view>{"Ninguno"}));
  EXPECT_EQ(std::vector<std::string_view>(account_natures().begin(), account_natures().end()),
            (std::vector<std::string_view>{"Deudora", "Acreedora"}));
  for (const auto& type : types) {
    // "Circulante" uses all 10 characters, so a longer subtype would not fit the field.
    for (auto subtype : type.subtypes) EXPECT_LE(subtype.size(), 10u) << subtype;  // fits SUBTIPO
  }
}

// The stored text, padded or not, has to begin with a type's full name. "Capita" is one letter
// short of "Capital" and gives a null pointer, as do a blank field and a name in capitals. Callers
// have to test for null before they use the result.
TEST(Catcue, AStoredTypeIsRecognisedByItsPrefix) {
  struct Case {
    const char* tipo;
    const char* type;  // nullptr: none
  };
  const Case cases[] = {{"Activo    ", "Activo"},
                        {"Resultado ", "Resultado"},
                        {"Orden     ", "Orden"},
                        {"          ", nullptr},
                        {"", nullptr},
                        {"Capita    ", nullptr},
                        {"ACTIVO    ", nullptr}};
  for (const auto& c : cases) {
    const AccountType* type = stored_type(c.tipo);
    if (c.type == nullptr) {
      EXPECT_EQ(type, nullptr) << c.tipo;
    } else {
      // Ends the test on null, since the next line dereferences the pointer.
      ASSERT_NE(type, nullptr) << c.tipo;
      EXPECT_EQ(type->name, c.type);
    }
  }
}

}  // namespace
}  // namespace catalogo
