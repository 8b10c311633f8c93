// update from a sheet: changes applied under record locks, accounts locked by another user
// or not in the table reported and left alone, and a sheet with any value the screens would
// not allow refused whole, with nothing changed.
#include "cli/update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "catalog/catcue.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/table_dump.h"
#include "interchange/import_source.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/store_errors.h"
#include "platform/store/store_wrappers.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

// The tests count on the line order: 1101 becomes record 1, its subaccount record 2, 1102 record 3
// and 1103 record 4, which goes in already marked as deleted. A line added anywhere but at the end
// shifts the numbers given to texts and try_lock.
constexpr const char* kCatalogue =
    "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP,DELETED\n"
    "1101,0000,0000,0000,Caja,Activo,Circulante,Deudora,101,0\n"
    "1101,0001,0000,0000,Caja general,,,,101.01,0\n"
    "1102,0000,0000,0000,Bancos,Activo,Circulante,Deudora,102,0\n"
    "1103,0000,0000,0000,Inversiones,Activo,Circulante,Deudora,103,1\n";

// Every test starts from a fresh database imported from kCatalogue. update and dump each open a
// connection of their own, so a test reads back what the store holds, not what the update
// remembers.
class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.database = path("catalogo.db");
    write("catalogo.csv", kCatalogue);
    // The connection is opened with create set to true, as the database file does not exist yet;
    // update passes false.
    import_file([this] { return open_connection(settings_, true); }, catcue_table(), path("catalogo.csv"), {});
  }

  std::string path(const std::string& name) const { return (folder_.path() / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned. Binary mode keeps line ends and bytes such as \xF1 as given.
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  UpdateReport update(const std::string& file, UpdateOptions options = {}) const {
    auto connection = open_connection(settings_, false);
    return update_accounts(*connection, catcue_table(), file, options);
  }
  std::vector<std::string> dump() const { return testing::table_dump(settings_, catcue_table()); }
  // One record's texts "DESCRIPCIO|TIPO|SUBTIPO|NATURALEZA|CODAGRUP".
  std::string texts(std::int64_t recno) const {
    // Taking recno - 1 as the index holds only while record numbers run from 1 without gaps; past
    // the last record at() throws.
    const auto line = dump().at(static_cast<std::size_t>(recno - 1));
    // Field 0 is the record number with its mark, and field n is what follows the nth bar: in "1
    // -|a|b" field(1) starts at 4 and reads "a". After the last field find gives npos, and substr
    // then stops at the end of the line.
    auto field = [&](int n) {
      std::size_t at = 0;
      for (int i = 0; i < n; ++i) at = line.find('|', at) + 1;
      return line.substr(at, line.find('|', at) - at);
    };
    // The + 1 steps over the record number, since field_index counts from 0.
    return field(5) + "|" + field(6) + "|" + field(7) + "|" + field(8) + "|" +
           field(catcue_table().field_index("CODAGRUP") + 1);
  }

  testing::TempFolder folder_{"catalogo-update"};
  ConnectionSettings settings_;
};

// The database out of reach for good from the `at`-th write on (that write not made).
struct Outage {
  // Counted from 1. The count is raised before it is compared, so 0 matches no write and the
  // connection holds.
  int at = 0;
  int writes = 0;
  bool down = false;
};

// Throws connection_lost from the overridden calls once the outage is on. The Outage is held by
// reference, so the test owns it, it must outlive the store, and all stores given the same one
// fail together.
class FailingStore final : public TableStoreWrapper {
 public:
  FailingStore(std::unique_ptr<TableStore> target, Outage& outage)
      : TableStoreWrapper(std::move(target)), outage_(outage) {}
  SeekResult seek(int order, std::string_view value, Visibility v) override {
    // The comma runs check first; if it throws, the wrapped store is not called.
    return check(), TableStoreWrapper::seek(order, value, v);
  }
  LockedRead relock(std::int64_t recno, int order) override { return check(), TableStoreWrapper::relock(recno, order); }
  void unlock_all() override {
    // Releasing the locks fails as well once the connection is down, so a caller cleaning up after
    // the failed write meets the same error again.
    check();
    TableStoreWrapper::unlock_all();
  }
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override {
    // With at = 2 the first write raises the count to 1 and goes through; the second raises it to
    // 2 and sets down before check, which throws. From then on the || stops at down, so it stays
    // set and writes are no longer counted.
    outage_.down = outage_.down || ++outage_.writes == outage_.at;
    return check(), TableStoreWrapper::write_fields(recno, revision, writes);
  }

 private:
  void check() const {
    if (outage_.down) throw store_errors::connection_lost("CATCUE", "the test cut the connection");
  }
  Outage& outage_;
};

TEST_F(UpdateTest, ALostConnectionReportsWhatWasChangedAndWhatNot) {
  const auto sheet = write("hoja.csv",
                           "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n"
                           "1101,0,0,0,Caja y efectivo\n"
                           "1101,1,0,0,Caja principal\n"
                           "1102,0,0,0,Bancos nacionales\n"
                           "1199,0,0,0,No existe\n");
  Outage outage{.at = 2};
  const ManualClock clock({{2026, 12, 22}, {9, 0, 0, 0}});
  SettingsEnvironment environment;
  // Gives no contents for any path, so a configuration file on the machine running the test cannot
  // come in this way.
  environment.read_file = [](const std::string&) { return std::optional<ConfigFileContents>(); };
  std::ostringstream out, err;
  CliContext context{environment, clock, out, err, [&](const ConnectionSettings& settings, bool create) {
                       // Each connection the command asks for is wrapped around the same outage,
                       // so the writes are counted across all of them.
                       return std::make_unique<WrappingConnection<FailingStore, Outage>>(
                           open_connection(settings, create), outage);
                     }};
  EXPECT_EQ(run_cli({"update", sheet, "--database", settings_.database}, context), 1);
  EXPECT_EQ(out.str(), "1101-0001-0000-0000 (" + sheet +
                           ", line 3): the update stopped while changing it; it may hold the new values\n"
                           "1102-0000-0000-0000 (" +
                           sheet +
                           ", line 4): not changed; the update stopped before it\n"
                           "1199-0000-0000-0000 (" +
                           sheet +
                           ", line 5): not changed; the update stopped before it\n"
                           "1 account changed, 0 unchanged, 0 not found, 0 locked.\n");
  // Only the first line is compared exactly; the store's own error text is looked for anywhere in
  // the output.
  EXPECT_EQ(err.str().substr(0, err.str().find('\n')),
            "catalogo: the update stopped after changing 1 account; 2 not reached");
  EXPECT_NE(err.str().find("Connection lost"), std::string::npos) << err.str();
  EXPECT_EQ(texts(1), "Caja y efectivo|Activo|Circulante|Deudora|101");
  // The report can only say that this account may hold the new values, because a lost connection
  // leaves the outcome unknown. Here the write was stopped before the store, so the old text
  // stands.
  EXPECT_EQ(texts(2), "Caja general||||101.01");
  EXPECT_EQ(texts(3), "Bancos|Activo|Circulante|Deudora|102");
}

TEST_F(UpdateTest, ASpanishLocaleSheetChangesTheAccountsItCanAndReportsTheRest) {
  // Another user holds 1102's lock; 1103 is marked as deleted, so not found like 1199.
  auto other = open_connection(settings_, false);
  auto holder = other->open_table(catcue_table());
  // Record 3 is 1102, the third account of kCatalogue. The lock belongs to the other connection
  // and lasts until unlock_all below.
  ASSERT_TRUE(holder->try_lock(3));
  auto sheet = write("hoja.csv",
                     "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO;TIPO;SUBTIPO;NATURALEZA;CODAGRUP\r\n"
                     "1101;0;0;0;Caja y efectivo;Activo;Circulante;Deudora;101\r\n"
                     "1101;1;0;0;Caja general \xF1;;;;101.01\r\n"
                     "1102;0;0;0;Bancos nacionales;Pasivo;Fijo;Acreedora;102\r\n"
                     "1103;0;0;0;Inversiones;Activo;Fijo;Deudora;103\r\n"
                     "1199;0;0;0;No existe;Activo;Fijo;Deudora;\r\n");
  UpdateOptions windows;
  windows.windows_1252 = true;
  const auto report = update(sheet, windows);
  EXPECT_EQ(report.changed, 2);
  EXPECT_EQ(report.unchanged, 0);
  EXPECT_EQ(report.locked, (std::vector<std::string>{"1102-0000-0000-0000 (" + sheet + ", line 4)"}));
  EXPECT_EQ(report.not_found, (std::vector<std::string>{"1103-0000-0000-0000 (" + sheet + ", line 5)",
                                                        "1199-0000-0000-0000 (" + sheet + ", line 6)"}));
  EXPECT_EQ(texts(1), "Caja y efectivo|Activo|Circulante|Deudora|101");
  // The ñ has gone from Windows-1252 in the sheet to the table's code page 437, and the dump turns
  // it into UTF-8.
  EXPECT_EQ(texts(2), "Caja general ñ||||101.01");
  EXPECT_EQ(texts(3), "Bancos|Activo|Circulante|Deudora|102");
  // The sheet gives Fijo for 1103, so Circulante here shows that the deleted record was not
  // written.
  EXPECT_EQ(texts(4), "Inversiones|Activo|Circulante|Deudora|103");
  // Once the lock is released the same sheet changes 1102 and finds 1101 as it left it.
  holder->unlock_all();
  const auto again = update(sheet, windows);
  EXPECT_EQ(again.changed, 1);
  EXPECT_EQ(again.unchanged, 2);
  EXPECT_TRUE(again.locked.empty());
  EXPECT_EQ(texts(3), "Bancos nacionales|Pasivo|Fijo|Acreedora|102");
}

// One refused sheet. The name also ends the test's name, so it may hold only letters, digits and
// underscores.
struct BadSheet {
  const char* name;
  std::string sheet;
  std::string error;  // after the sheet's path
};
// GoogleTest finds this by argument type and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const BadSheet& c, std::ostream* out) { *out << c.name; }

class UpdateRefusals : public UpdateTest, public ::testing::WithParamInterface<BadSheet> {};

// Each sheet's fault is on its last line: the good lines before it are not written either.
TEST_P(UpdateRefusals, NameTheFaultAndChangeNothing) {
  // The whole table is kept, marks included, so that even one good line written before the refusal
  // shows up as a difference.
  const auto before = dump();
  auto sheet = write("hoja.csv", GetParam().sheet);
  try {
    update(sheet);
    // Records the failure without leaving the test, so the table is still compared below.
    ADD_FAILURE() << "the sheet was taken";
  } catch (const ImportError& e) {
    EXPECT_EQ(std::string(e.what()), sheet + GetParam().error);
  }
  EXPECT_EQ(dump(), before);
}

constexpr const char* kClassified =
    "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,TIPO,SUBTIPO,NATURALEZA\n1101,0,0,0,Pasivo,Fijo,Acreedora\n";

INSTANTIATE_TEST_SUITE_P(
    Refused, UpdateRefusals,
    ::testing::Values(
        BadSheet{"unknown_type", std::string(kClassified) + "1102,0,0,0,Pasivos,Fijo,Acreedora\n",
                 ", line 3: TIPO \"Pasivos\" is not one of \"Activo\", \"Pasivo\", \"Capital\", \"Resultado\", "
                 "\"Orden\""},
        BadSheet{"subtype_of_another_type", std::string(kClassified) + "1102,0,0,0,Capital,Fijo,Acreedora\n",
                 ", line 3: SUBTIPO \"Fijo\" is not one of \"Ninguno\" (of \"Capital\")"},
        BadSheet{"unknown_nature", std::string(kClassified) + "1102,0,0,0,Orden,Ninguno,Deudor\n",
                 ", line 3: NATURALEZA \"Deudor\" is not one of \"Deudora\", \"Acreedora\""},
        BadSheet{"classification_below_the_major_level", std::string(kClassified) + "1101,1,0,0,Activo,Fijo,Deudora\n",
                 ", line 3: TIPO is set on major accounts only; leave it blank for 1101-0001-0000-0000"},
        BadSheet{"part_of_the_classification", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,TIPO\n1101,0,0,0,Activo\n",
                 ": TIPO, SUBTIPO and NATURALEZA are changed together, as the edit dialog does"},
        BadSheet{"unknown_grouping_code",
                 "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,CODAGRUP\n1101,0,0,0,101.01\n1102,0,0,0,102.9\n",
                 ", line 3: CODAGRUP \"102.9\" is not a SAT grouping code"},
        BadSheet{"description_too_wide",
                 "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0,0,0,Caja\n"
                 "1102,0,0,0,Una descripción de treinta y un\n",
                 ", line 3: DESCRIPCIO \"Una descripción de treinta y un\" is 31 characters long; the field holds 30"},
        BadSheet{"a_field_update_does_not_change", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,INIENE\n1101,0,0,0,5\n",
                 ": \"INIENE\" is not a field update changes (DESCRIPCIO, TIPO, SUBTIPO, NATURALEZA, CODAGRUP)"},
        BadSheet{"deletion_marks", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,DELETED\n1101,0,0,0,Caja,1\n",
                 ": update does not change deletion marks (DELETED)"},
        BadSheet{"no_segment", "CUENTA,SUBCUENTA,SSUBCUENTA,DESCRIPCIO\n1101,0,0,Caja\n",
                 ": the field AUXILIAR is missing"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UpdateTest, AnAccountTwiceNamesBothLines) {
  auto sheet = write("dos.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0,0,0,Caja\n1101,0,0,0,Otra\n");
  try {
    update(sheet);
    ADD_FAILURE() << "the sheet was taken";
  } catch (const ImportError& e) {
    // The later line is the one at fault, and the message then points back to the first.
    EXPECT_EQ(std::string(e.what()),
              sheet + ", line 3: the account 1101-0000-0000-0000 is given before, at " + sheet + ", line 2");
  }
}

TEST_F(UpdateTest, ATableWithoutTheGroupingCodeTakesEverythingElse) {
  // The helpers read settings_ on each call, so from here on they work on this second database.
  settings_.database = path("viejo.db");
  import_file([this] { return open_connection(settings_, true); }, testing::table_without_codagrup(),
              write("viejo.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0000,0000,0000,Caja\n"), {});
  // The same sheet is used twice: refused while the field is missing, taken once init has added
  // it.
  auto coded = write("codigos.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,CODAGRUP\n1101,0,0,0,101\n");
  try {
    update(coded);
    ADD_FAILURE() << "a grouping code was written to a table without the field";
  } catch (const ImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              coded + ": the table CATCUE has no CODAGRUP field for the SAT grouping codes (catalogo init adds it)");
  }
  EXPECT_EQ(update(write("nombres.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0,0,0,Caja y bancos\n"))
                .changed,
            1);
  // The import gave no type, subtype or nature, and the missing CODAGRUP reads as empty too.
  EXPECT_EQ(texts(1), "Caja y bancos||||");
  // init adds the field to the table, and the codes can be given.
  init_catalogue([this] { return open_connection(settings_, true); }, catcue_table(), {});
  EXPECT_EQ(update(coded).changed, 1);
  // The description from the earlier update is still there after init changed the table.
  EXPECT_EQ(texts(1), "Caja y bancos||||101");
}

}  // namespace
}  // namespace catalogo
