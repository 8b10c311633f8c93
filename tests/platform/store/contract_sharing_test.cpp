// The table shared with other users and other programs, on every backend: committed changes
// seen on the next read, keys and the record count kept right whoever writes, characters
// without a code page 437 form read as "?" and never written back unless the field is, and a
// change made behind a held lock refusing the holder's write instead of being overwritten.
#include <gtest/gtest.h>

#include "platform/common/cp437.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"

namespace catalogo::contract {
namespace {

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

class Sharing : public StoreContract {
 protected:
  std::vector<Account> accounts() const override {
    return {{"1000000000000000", "Activo"}, {"1100000000000000", "Caja"}, {"2000000000000000", "Pasivo"}};
  }
};

TEST_P(Sharing, AnotherUsersCommittedChangeIsSeenOnTheNextRead) {
  WorkArea& ana = open_user();
  WorkArea& beto = open_user();
  ana.DBGOTO(2);
  beto.DBGOTO(2);
  ASSERT_TRUE(beto.RLOCK());
  beto.FIELDPUT("DESCRIPCIO", std::string("Caja chica"));
  beto.DBUNLOCK();
  EXPECT_EQ(ana.field_text("DESCRIPCIO"), padded("Caja", 30));  // as read before
  ana.DBSKIP(0);
  EXPECT_EQ(ana.field_text("DESCRIPCIO"), padded("Caja chica", 30));
  ana.DBGOTOP();
  ana.DBGOTO(2);
  EXPECT_EQ(ana.field_text("DESCRIPCIO"), padded("Caja chica", 30));
  // RLOCK reads the record again, so what is written next starts from what is there.
  ASSERT_TRUE(beto.RLOCK());
  beto.DBDELETE();
  beto.DBUNLOCK();
  EXPECT_FALSE(ana.DELETED());
  ASSERT_TRUE(ana.RLOCK());
  EXPECT_TRUE(ana.DELETED());
}

TEST_P(Sharing, AnotherProgramsWritesKeepTheOrdersAndTheCountRight) {
  backend_->sql("UPDATE catcue SET descripcio = $1 WHERE recno = 2", {"Zócalo"});
  backend_->sql(
      "INSERT INTO catcue (cuenta, subcuenta, ssubcuenta, auxiliar, descripcio) "
      "VALUES ('1050', '0000', '0000', '0000', 'BANCOS ÑANDÚ')");
  ASSERT_EQ(backend_->sql("SELECT recno FROM catcue WHERE cuenta = '1050'"), std::vector<std::string>{"4"});
  WorkArea& area = open_user();
  EXPECT_EQ(area.RECCOUNT(), 4);
  area.ORDSETFOCUS("NOMCTA");
  EXPECT_TRUE(area.DBSEEK(cp437::from_utf8("zócalo"), false));
  EXPECT_EQ(area.RECNO(), 2);
  EXPECT_TRUE(area.DBSEEK(cp437::from_utf8("bancos ñandú"), false));
  EXPECT_EQ(area.RECNO(), 4);
  // Ú has no code page 437 form: read as "?".
  EXPECT_EQ(area.field_text("DESCRIPCIO"), padded(cp437::from_utf8("BANCOS ÑAND?"), 30));
  area.ORDSETFOCUS("NUMCUENTA");
  EXPECT_TRUE(area.DBSEEK("1050", false));
  EXPECT_EQ(area.RECNO(), 4);
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 2);

  backend_->sql("DELETE FROM catcue WHERE recno = 1");
  EXPECT_EQ(area.RECCOUNT(), 3);
  area.DBGOTOP();
  EXPECT_EQ(area.RECNO(), 4);
}

TEST_P(Sharing, AnUnmappableCharacterReadsAsAQuestionMarkAndIsNotWrittenBack) {
  backend_->sql("UPDATE catcue SET descripcio = $1 WHERE recno = 2", {"Caja € chica"});
  WorkArea& area = open_user();
  area.DBGOTO(2);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), padded("Caja ? chica", 30));
  ASSERT_TRUE(area.RLOCK());
  area.FIELDPUT("TIPO", std::string("Activo"));
  area.DBDELETE();
  area.DBRECALL();
  area.DBUNLOCK();
  EXPECT_EQ(backend_->sql("SELECT descripcio FROM catcue WHERE recno = 2"), std::vector<std::string>{"Caja € chica"});
  EXPECT_EQ(backend_->sql("SELECT tipo FROM catcue WHERE recno = 2"), std::vector<std::string>{"Activo"});
  // Written by the program, the field holds what the program gave.
  ASSERT_TRUE(area.RLOCK());
  area.FIELDPUT("DESCRIPCIO", area.field_text("DESCRIPCIO"));
  area.DBUNLOCK();
  EXPECT_EQ(backend_->sql("SELECT descripcio FROM catcue WHERE recno = 2"), std::vector<std::string>{"Caja ? chica"});
}

TEST_P(Sharing, AChangeMadeBehindAHeldLockRefusesTheHoldersWrite) {
  WorkArea& area = open_user();
  area.DBGOTO(2);
  ASSERT_TRUE(area.RLOCK());
  // A program that ignores record locks (the SQL shell) changes the record meanwhile.
  backend_->sql("UPDATE catcue SET descripcio = 'Caja general' WHERE recno = 2");
  const auto error = error_of([&] { area.FIELDPUT("DESCRIPCIO", std::string("Caja chica")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().description, "Lock required");
  EXPECT_EQ(backend_->sql("SELECT descripcio FROM catcue WHERE recno = 2"), std::vector<std::string>{"Caja general"});
  // Locked again, the record is read again and the write goes through.
  ASSERT_TRUE(area.RLOCK());
  EXPECT_EQ(area.field_text("DESCRIPCIO"), padded("Caja general", 30));
  area.FIELDPUT("DESCRIPCIO", std::string("Caja chica"));
  area.DBUNLOCK();
  EXPECT_EQ(backend_->sql("SELECT descripcio FROM catcue WHERE recno = 2"), std::vector<std::string>{"Caja chica"});
}

TEST_P(Sharing, AWrittenKeyFieldMovesTheRecordInItsOrder) {
  WorkArea& area = open_user();
  area.ORDSETFOCUS("NOMCTA");
  ASSERT_TRUE(area.DBSEEK("caja", false));
  ASSERT_TRUE(area.RLOCK());
  area.FIELDPUT("DESCRIPCIO", std::string("Almacen"));
  area.DBUNLOCK();
  // "ACTIVO" < "ALMACEN" < "PASIVO": movement goes on from the new key.
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 3);
  area.DBSKIP(-2);
  EXPECT_EQ(area.RECNO(), 1);
}

// The kept record count is what the browse trusts: one another program set wrong, or whose
// counter it removed, is found by counting the rows and set right on repair.
TEST_P(Sharing, ARecordCountAnotherProgramSetWrongIsFoundAndRepaired) {
  auto connection = open_connection(settings_, false);
  // "kept/rows"
  const auto counts = [&](bool repair) {
    const auto got = connection->recount(catcue_table(), repair);
    return std::to_string(got.kept) + "/" + std::to_string(got.rows);
  };
  EXPECT_EQ(counts(false), "3/3");
  backend_->sql("UPDATE catcue_reccount SET records = 0");
  EXPECT_EQ(open_user().RECCOUNT(), 0);
  EXPECT_EQ(counts(false), "0/3");
  EXPECT_EQ(counts(false), "0/3") << "a check alone changes nothing";
  EXPECT_EQ(counts(true), "0/3");
  EXPECT_EQ(counts(false), "3/3");
  EXPECT_EQ(open_user().RECCOUNT(), 3);

  backend_->sql("DELETE FROM catcue_reccount");
  EXPECT_EQ(counts(true), "0/3");
  backend_->sql("DELETE FROM catcue WHERE recno = 1");
  EXPECT_EQ(counts(false), "2/2") << "the counter made again keeps counting";
}

INSTANTIATE_TEST_SUITE_P(Stores, Sharing, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
