// init and import on the server store: the same loads as on the embedded one, each test in a
// schema of its own on the server that make test starts (skipped without one).
#include <gtest/gtest.h>

#include <fstream>

#include "catalog/catcue.h"
#include "cli/commands.h"
#include "platform/common/cp437.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/postgres_fixture.h"
#include "support/dbf_fixture.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

class ServerImportTest : public pg_test::PgTest {
 protected:
  // The settings are captured by value, so the returned function can outlive this call; each run
  // of it opens a connection of its own.
  Connect connect_server() const {
    return [settings = settings()] { return open_connection(settings, /*create=*/true); };
  }

  // Binary mode keeps the bytes of a DBF from newline translation. The stream is a temporary,
  // closed at the end of its statement, so the file is complete before its path is handed to
  // import_file.
  std::string write(const std::string& name, const std::string& bytes) const {
    auto path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::string description(TableStore& store, std::int64_t recno) const {
    auto record = store.fetch(recno, 0);
    if (!record) return "(none)";
    std::string text = std::get<std::string>(record->values[catcue_table().field_index("DESCRIPCIO")]);
    // Trailing blanks are padding. An all-blank field works too: find_last_not_of gives npos, npos
    // + 1 wraps to 0 and the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return cp437::to_utf8(text) + (record->deleted ? " *" : "");
  }

  testing::TempFolder folder_{"catalogo-server-import"};
};

TEST_F(ServerImportTest, DemoThenAppendedDbfThenARefusedFile) {
  InitOptions demo;
  demo.demo = true;
  const auto loaded = init_catalogue(connect_server(), catcue_table(), demo);
  // Only a lower bound; the exact count stays in loaded.records, and the record numbers checked at
  // the end are counted from it.
  EXPECT_GE(loaded.records, 150);

  ImportOptions appending;
  appending.append = true;
  // The legacy table's 1101 is the demo's too; with its accounts numbered apart it loads.
  auto legacy = testing::legacy_account_table(0x30);
  auto clash = write("clash.dbf", legacy.bytes());
  try {
    import_file(connect_server(), catcue_table(), clash, appending);
    ADD_FAILURE() << "an account the table holds was imported again";
  } catch (const ImportError& e) {
    EXPECT_EQ(std::string(e.what()), clash +
                                         ", record 1: the account 1101-0000-0000-0000 is already in the table "
                                         "CATCUE (record 1)");
  }
  // Replacing the first two digits turns 1101 into 9801, which no longer meets the demo's account.
  for (auto& record : legacy.records) record.values[0].replace(0, 2, "98");
  auto dbf = write("catcue.dbf", legacy.bytes());
  EXPECT_EQ(import_file(connect_server(), catcue_table(), dbf, appending).records, 3);

  auto bad = write(
      "malo.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n9901,0000,0000,0000,Bien\n9902,0a,0000,0000,Mal\n");
  try {
    import_file(connect_server(), catcue_table(), bad, appending);
    ADD_FAILURE() << "a malformed file was imported";
  } catch (const ImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              bad + ", line 3: SUBCUENTA \"0a\" is not four digits (\"0000\" for a level not used)");
  }

  auto connection = open_connection(settings(), false);
  auto store = connection->open_table(catcue_table());
  // Just the three DBF records were added: neither the clashing file nor the good row 9901 of the
  // malformed one left anything behind.
  EXPECT_EQ(store->record_count(), loaded.records + 3);
  EXPECT_EQ(description(*store, 1), "Caja");
  EXPECT_EQ(description(*store, loaded.records + 1), "CAJA");
  // A record marked deleted is loaded with its mark, not dropped. Code page 437 has Ñ but no
  // capital Í, hence the lower-case í.
  EXPECT_EQ(description(*store, loaded.records + 2), "COMPAÑíA DE SEGUROS *");
  EXPECT_EQ(description(*store, loaded.records + 3), "Señor Muñoz");
  EXPECT_EQ(description(*store, loaded.records + 4), "(none)");
}

}  // namespace
}  // namespace catalogo
