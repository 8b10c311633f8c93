// Field values on every backend: character fields always at their width (padded, cut),
// names without regard to case, exact numbers and their width, every code page 437
// character kept, and the prefix comparison of a stored classification.
#include <gtest/gtest.h>

#include "platform/common/cp437.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"
#include "platform/store/store_errors.h"

namespace catalogo::contract {
namespace {

// Each test gets two fresh accounts: record 1 with a type, and record 2 with a blank one, which
// takes the writes. A write goes through one user's work area under RLOCK and DBUNLOCK, and is
// then read through a second user's, so the value compared comes from the database and not from
// the writer's own copy. Code page 437 text is compared byte for byte.
class Fields : public StoreContract {
 protected:
  std::vector<Account> accounts() const override {
    return {{"1000000000000000", "Activo", false, "Activo"}, {"1100000000000000", "Caja", false, ""}};
  }

  // The value as a second user reads it from the database.
  FieldValue read_back(std::int64_t recno, const char* field) {
    // A new user for each call, so no record read earlier can be served in place of the stored
    // one.
    WorkArea& other = open_user();
    other.DBGOTO(recno);
    return other.FIELDGET(field);
  }
};

struct WidthCase {
  const char* field;
  std::string written;
  std::string read;
};

TEST_P(Fields, CharacterFieldsAreKeptAtTheirWidth) {
  // The cases write to record 2 one after another, so order matters: "Resultado" must stay the
  // last value given to TIPO for the SQL check after the loop.
  const std::vector<WidthCase> cases = {
      {"TIPO", "Capital", "Capital   "},
      {"tipo", "Resultado", "Resultado "},
      {"Subtipo", "ISR / PTU", "ISR / PTU "},
      {"NATURALEZA", "", "          "},
      {"DESCRIPCIO", "Una descripción bastante más larga que treinta letras",
       cp437::from_utf8("Una descripción bastante más l")},
      {"descripcio", "  Caja chica  ", "  Caja chica                  "},
  };
  WorkArea& area = open_user();
  area.DBGOTO(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Converted first because width counts code page 437 bytes: "ó" is two bytes in UTF-8 but one
    // here, so the cut falls after 30 letters.
    const std::string written = cp437::from_utf8(c.written);
    ASSERT_TRUE(area.RLOCK());
    area.FIELDPUT(c.field, written);
    area.DBUNLOCK();
    EXPECT_EQ(area.field_text(c.field), c.read);
    EXPECT_EQ(std::get<std::string>(read_back(2, c.field)), c.read);
  }
  // Stored without the blanks that pad it, as other programs read it.
  EXPECT_EQ(backend_->sql("SELECT tipo FROM catcue WHERE recno = 2"), std::vector<std::string>{"Resultado"});
}

TEST_P(Fields, FieldNamesMatchWithoutRegardToCase) {
  WorkArea& area = open_user();
  area.DBGOTO(1);
  for (const char* name : {"DESCRIPCIO", "descripcio", "DeScRiPcIo"}) {
    EXPECT_EQ(area.field_text(name), "Activo                        ") << name;
  }
  // One letter longer than the real name, so a match on the first ten characters would wrongly
  // find the field.
  const auto error = error_of([&] { area.field_text("DESCRIPCION"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().description, "Field does not exist");
  EXPECT_EQ(error->info().operation, "DESCRIPCION");
}

TEST_P(Fields, NumbersAreExactAndTooWideOnesRefused) {
  WorkArea& area = open_user();
  area.DBGOTO(2);
  EXPECT_EQ(area.field_number("INIENE"), Decimal(0, 2));
  // Digits, then decimals: Decimal(1, 2) is 0.01 and Decimal(10, 1) is 1.0. The last value stays
  // in the record for the check after the refused write.
  const std::vector<Decimal> values = {Decimal(99999999999999999, 2), Decimal(-99999999999999999, 2), Decimal(1, 2),
                                       Decimal(10, 1), Decimal(123456789012345, 0)};
  for (const auto& value : values) {
    SCOPED_TRACE(value.to_string());
    ASSERT_TRUE(area.RLOCK());
    area.FIELDPUT("INIENE", value);
    area.DBUNLOCK();
    const Decimal read = std::get<Decimal>(read_back(2, "iniene"));
    EXPECT_EQ(read, value);
    // Equality ignores scale, so it is checked apart: 1.0 comes back as 1.00.
    EXPECT_EQ(read.scale(), 2);
  }
  // Locked, so that the refusal can only be about the width.
  ASSERT_TRUE(area.RLOCK());
  const auto error = error_of([&] { area.FIELDPUT("INIENE", Decimal(1000000000000000, 0)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().description, "Data width error");
  EXPECT_EQ(error->info().sub_code, store_errors::kDataWidth);
  EXPECT_FALSE(error->info().can_retry);
  EXPECT_FALSE(error->info().can_default);
  // The refused number left the previous value in place.
  EXPECT_EQ(std::get<Decimal>(read_back(2, "INIENE")), Decimal(123456789012345, 0));
}

TEST_P(Fields, ALoadCutsNothingAndRefusesATextTooLongForItsField) {
  const std::string too_long(31, 'x');
  // The first account is valid; only the second is one character over the width of 30.
  const auto error = error_of([&] { load({{"2000000000000000", "Bancos"}, {"2100000000000000", too_long}}); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().description, "Data width error");
  EXPECT_EQ(open_connection(settings_, false)->row_count(catcue_table()), 2);  // the load as a whole
  load({{"2000000000000000", too_long.substr(0, 30) + "   "}});                // blanks past the width are no text
  EXPECT_EQ(open_connection(settings_, false)->row_count(catcue_table()), 3);
}

TEST_P(Fields, EveryCodePage437CharacterIsKept) {
  // Byte 0 is shown as a blank, so it cannot come back as itself.
  std::string all;
  // An int counter, since an 8-bit one could never reach 256.
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  WorkArea& area = open_user();
  area.DBGOTO(2);
  for (std::size_t start = 0; start < all.size(); start += 30) {
    std::string chunk = all.substr(start, 30);
    // The 255 bytes make eight full chunks and one of 15, filled with 'x' because blank padding
    // would make the read differ from the chunk.
    chunk.resize(30, 'x');
    ASSERT_TRUE(area.RLOCK());
    area.FIELDPUT("DESCRIPCIO", chunk);
    area.DBUNLOCK();
    EXPECT_EQ(std::get<std::string>(read_back(2, "DESCRIPCIO")), chunk) << "from byte " << start + 1;
  }
}

TEST_P(Fields, AStoredTypeCountsByThePrefixComparison) {
  WorkArea& area = open_user();
  area.DBGOTO(1);
  EXPECT_EQ(area.field_text("TIPO"), "Activo    ");
  EXPECT_TRUE(texts_equal(area.field_text("TIPO"), "Activo"));
  // Must stop the test on null, as the next line dereferences the result.
  ASSERT_NE(stored_type(area.field_text("TIPO")), nullptr);
  EXPECT_EQ(stored_type(area.field_text("TIPO"))->name, "Activo");
  area.DBGOTO(2);
  EXPECT_EQ(stored_type(area.field_text("TIPO")), nullptr);  // blank matches no type
}

INSTANTIATE_TEST_SUITE_P(Stores, Fields, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
