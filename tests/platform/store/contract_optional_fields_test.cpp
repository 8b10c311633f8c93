// Optional fields on every backend: fields of the program's own that a table made before
// them (or by another program) lacks. Such a table opens, the fields read blank or zero and
// cannot be written; init adds them to it, and a table it makes has them from the start.
#include <gtest/gtest.h>

#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"
#include "platform/store/store_errors.h"

namespace catalogo::contract {
namespace {

// Two shared fields, keyed on the first, and two of the program's own.
TableDef whole_table() {
  return TableDef{"PRUEBA",
                  {{"CLAVE", FieldType::Character, 4, 0, false},
                   {"NOMBRE", FieldType::Character, 10, 0, false},
                   {"MARCA", FieldType::Character, 1, 0, true},
                   {"CUANTO", FieldType::Numeric, 1, 0, true}},
                  {{"CLAVE", {"CLAVE"}, false}}};
}

// The same table as another program made it, without the program's own fields.
TableDef shared_shape() {
  TableDef table = whole_table();
  std::erase_if(table.fields, [](const FieldDef& field) { return field.optional; });
  return table;
}

class OptionalFields : public StoreContract {
 protected:
  // Makes the table as `made` has it (init: the whole definition) and loads the keys.
  void make(const TableDef& made, const std::vector<std::string>& keys) {
    auto connection = open_connection(settings_, true);
    connection->create_table(made);
    std::size_t next = 0;
    connection->load(made, [&](NewRecord& record) {
      if (next == keys.size()) return false;
      record.values = {keys[next], "Nom " + keys[next]};
      if (made.fields.size() == 4) record.values.insert(record.values.end(), {std::string("N"), Decimal(2, 0)});
      ++next;
      return true;
    });
  }

  // A new user with the table open through the program's whole definition.
  WorkArea& open_table() {
    auto& workspace = *users_.emplace_back(std::make_unique<Workspace>(errors_, open_connection));
    workspace.register_table(whole_table());
    if (!workspace.connect(settings_)) throw std::runtime_error("the test database cannot be reached");
    workspace.DBUSEAREA(true, "", "PRUEBA", "PRUEBA", true, false);
    WorkArea& area = workspace.area("PRUEBA");
    area.ORDSETFOCUS("CLAVE");
    return area;
  }
};

TEST_P(OptionalFields, ATableWithoutThemOpensAndReadsThemBlankOrZero) {
  make(shared_shape(), {"0001", "0002"});
  WorkArea& area = open_table();
  EXPECT_EQ(area.FIELDPOS("clave"), 1);
  EXPECT_EQ(area.FIELDPOS("NOMBRE"), 2);
  EXPECT_EQ(area.FIELDPOS("MARCA"), 0);
  EXPECT_EQ(area.FIELDPOS("CUANTO"), 0);
  EXPECT_EQ(area.FIELDPOS("NINGUNO"), 0);

  ASSERT_TRUE(area.DBSEEK("0002", false));
  EXPECT_EQ(area.field_text("NOMBRE"), "Nom 0002  ");
  EXPECT_EQ(area.field_text("MARCA"), " ");
  EXPECT_EQ(area.field_number("CUANTO"), Decimal(0, 0));
  area.DBGOTOP();
  EXPECT_EQ(area.field_text("CLAVE"), "0001");

  // Writing a field the table lacks is refused; the shared fields are written as ever.
  ASSERT_TRUE(area.RLOCK());
  const std::vector<std::pair<const char*, FieldValue>> writes = {{"MARCA", std::string("S")},
                                                                  {"cuanto", Decimal(1, 0)}};
  for (const auto& write : writes) {
    const auto error = error_of([&] { area.FIELDPUT(write.first, write.second); });
    ASSERT_TRUE(error) << write.first;
    EXPECT_EQ(error->info().description, "Field does not exist");
    EXPECT_EQ(error->info().operation, write.first);
  }
  area.FIELDPUT("NOMBRE", std::string("Otro"));
  area.DBUNLOCK();
  WorkArea& other = open_table();
  other.DBGOTO(1);
  EXPECT_EQ(other.field_text("NOMBRE"), "Otro      ");
}

TEST_P(OptionalFields, InitAddsThemToATableThatLacksThem) {
  make(shared_shape(), {"0001"});
  make(whole_table(), {"0002"});  // init over the old table, then a load of whole records
  WorkArea& area = open_table();
  EXPECT_EQ(area.FIELDPOS("MARCA"), 3);
  EXPECT_EQ(area.FIELDPOS("CUANTO"), 4);
  area.DBGOTO(1);
  EXPECT_EQ(area.field_text("MARCA"), " ");
  EXPECT_EQ(area.field_number("CUANTO"), Decimal(0, 0));
  area.DBGOTO(2);
  EXPECT_EQ(area.field_text("MARCA"), "N");
  EXPECT_EQ(area.field_number("CUANTO"), Decimal(2, 0));

  area.DBGOTO(1);
  ASSERT_TRUE(area.RLOCK());
  area.FIELDPUT("MARCA", std::string("S"));
  area.FIELDPUT("CUANTO", Decimal(1, 0));
  EXPECT_EQ(backend_->sql("SELECT marca FROM prueba WHERE recno = 1"), std::vector<std::string>{"S"});
  // Another program's change to an added field is kept, as one to any other field is: a
  // write of another field goes through beside it, one of the same field is refused.
  backend_->sql("UPDATE prueba SET marca = 'N' WHERE recno = 1");
  area.FIELDPUT("NOMBRE", std::string("Tarde"));
  backend_->sql("UPDATE prueba SET cuanto = 5 WHERE recno = 1");
  const auto error = error_of([&] { area.FIELDPUT("CUANTO", Decimal(1, 0)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().description, "Lock required");
  area.DBUNLOCK();
  WorkArea& other = open_table();
  other.DBGOTO(1);
  EXPECT_EQ(other.field_text("MARCA"), "N");
  EXPECT_EQ(other.field_number("CUANTO"), Decimal(5, 0));
  EXPECT_EQ(other.field_text("NOMBRE"), "Tarde     ");
}

INSTANTIATE_TEST_SUITE_P(Stores, OptionalFields, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
