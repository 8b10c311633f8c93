// One write per change of a record, on every backend: the fields a routine changes land
// together or not at all, a reader never sees some of them without the others, and what
// another writer changed meanwhile is a conflict only when it is one of those fields.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/store/contract_fixture.h"

namespace catalogo::contract {
namespace {

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

class Writes : public StoreContract {
 protected:
  std::vector<Account> accounts() const override {
    return {{"1000000000000000", "Activo", false, "Activo"}, {"2100000000000000", "Proveedores", false, "Pasivo"}};
  }

  std::string stored(const std::string& column) {
    return backend_->sql("SELECT " + column + " FROM catcue WHERE recno = 2").at(0);
  }
  std::int64_t revision() { return std::stoll(stored("revision")); }
  // A rule of another program's own that refuses one value of NATURALEZA.
  void refuse_nature(const std::string& value) {
    if (GetParam() == testing::Store::Embedded) {
      backend_->sql("CREATE TRIGGER refusal BEFORE UPDATE OF naturaleza ON catcue WHEN NEW.naturaleza = '" + value +
                    "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    } else {
      backend_->sql("ALTER TABLE catcue ADD CONSTRAINT refusal CHECK (naturaleza <> '" + value + "')");
    }
  }
};

using Fields = std::vector<WorkArea::Assignment>;
const Fields kCurrentAssets = {
    {"TIPO", std::string("Activo")}, {"SUBTIPO", std::string("Circulante")}, {"NATURALEZA", std::string("Deudora")}};
const Fields kFixedLiabilities = {
    {"TIPO", std::string("Pasivo")}, {"SUBTIPO", std::string("Fijo")}, {"NATURALEZA", std::string("Acreedora")}};

TEST_P(Writes, SeveralFieldsAreOneWriteAllOfThemOrNone) {
  WorkArea& area = open_user();
  area.DBGOTO(2);
  ASSERT_TRUE(area.RLOCK());
  const std::int64_t before = revision();
  EXPECT_EQ(area.REPLACE(kFixedLiabilities), WorkArea::Replaced::Written);
  EXPECT_EQ(revision(), before + 1);  // one statement
  EXPECT_EQ(stored("tipo") + "|" + stored("subtipo") + "|" + stored("naturaleza"), "Pasivo|Fijo|Acreedora");
  EXPECT_EQ(area.field_text("SUBTIPO"), padded("Fijo", 10));

  // The third field too wide: refused before anything is written.
  const auto width = error_of([&] {
    area.REPLACE({{"TIPO", std::string("Orden")},
                  {"DESCRIPCIO", std::string("Otra")},
                  {"INIENE", Decimal(1000000000000000, 0)}});
  });
  ASSERT_TRUE(width);
  EXPECT_EQ(width->info().description, "Data width error");
  // The database refuses the third field's value: the first two are not written either.
  refuse_nature("Deudora");
  const auto refused = error_of([&] { area.REPLACE(kCurrentAssets); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(stored("tipo") + "|" + stored("subtipo") + "|" + stored("naturaleza") + "|" + stored("descripcio"),
            "Pasivo|Fijo|Acreedora|Proveedores");
  EXPECT_EQ(revision(), before + 1);
  area.DBUNLOCK();
}

TEST_P(Writes, AReaderPollingTheTableNeverSeesAMixedClassification) {
  WorkArea& writer = open_user();
  WorkArea& reader = open_user();
  writer.DBGOTO(2);
  reader.DBGOTO(2);
  auto shown = [](const Fields& fields) {
    std::string text;
    for (const auto& field : fields) text += padded(std::get<std::string>(field.value), 10);
    return text;
  };
  const std::set<std::string> whole = {shown(kCurrentAssets), shown(kFixedLiabilities), padded("Pasivo", 30)};
  std::atomic<bool> saving = true;
  std::set<std::string> mixed;
  int reads = 0;
  int mixed_reads = 0;
  std::thread poller([&] {
    while (saving) {
      reader.DBSKIP(0);
      const std::string seen =
          reader.field_text("TIPO") + reader.field_text("SUBTIPO") + reader.field_text("NATURALEZA");
      if (!whole.contains(seen)) {
        mixed.insert(seen);
        ++mixed_reads;
      }
      ++reads;
    }
  });
  for (int save = 0; save < 1000; ++save) {
    ASSERT_TRUE(writer.RLOCK());
    writer.REPLACE(save % 2 == 0 ? kCurrentAssets : kFixedLiabilities);
    writer.DBUNLOCK();
  }
  saving = false;
  poller.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(mixed_reads, 0) << "of " << reads << " reads; such as \"" << *mixed.begin() << "\"";
}

// Another writer changes the record while this user holds it: a conflict only when one of the
// fields written is no longer what was read.
struct OutsideChange {
  const char* name;
  std::string statement;  // run as another program would, on record 2
  Fields written;
  WorkArea::Replaced outcome;
  std::string descripcio, tipo;  // stored afterwards
  std::int64_t carene_cents;
};

TEST_P(Writes, AnOutsideChangeConflictsOnlyInTheFieldsWritten) {
  const std::string mark = GetParam() == testing::Store::Embedded ? "1" : "true";
  const std::vector<OutsideChange> cases = {
      {"a balance posted",
       "UPDATE catcue SET carene = carene + 1",
       {{"DESCRIPCIO", std::string("Acreedores")}},
       WorkArea::Replaced::Written,
       "Acreedores",
       "Pasivo",
       100},
      {"the description, written too",
       "UPDATE catcue SET descripcio = 'Proveedores nacionales'",
       {{"DESCRIPCIO", std::string("Acreedores")}},
       WorkArea::Replaced::Changed,
       "Proveedores nacionales",
       "Pasivo",
       0},
      {"the description, the classification written", "UPDATE catcue SET descripcio = 'Proveedores nacionales'",
       kCurrentAssets, WorkArea::Replaced::Written, "Proveedores nacionales", "Activo", 0},
      {"the classification, written too", "UPDATE catcue SET tipo = 'Capital'", kCurrentAssets,
       WorkArea::Replaced::Changed, "Proveedores", "Capital", 0},
      {"the mark",
       "UPDATE catcue SET deleted = " + mark,
       {{"DESCRIPCIO", std::string("Acreedores")}},
       WorkArea::Replaced::Changed,
       "Proveedores",
       "Pasivo",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_->sql("UPDATE catcue SET descripcio = 'Proveedores', tipo = 'Pasivo', carene = 0, deleted = " +
                  std::string(GetParam() == testing::Store::Embedded ? "0" : "false") + " WHERE recno = 2");
    WorkArea& area = open_user(/*hide_deleted=*/false);
    area.DBGOTO(2);
    ASSERT_TRUE(area.RLOCK());
    backend_->sql(c.statement + " WHERE recno = 2");
    EXPECT_EQ(area.REPLACE(c.written), c.outcome);
    area.DBUNLOCK();
    EXPECT_EQ(stored("descripcio") + "|" + stored("tipo"), c.descripcio + "|" + c.tipo);
    WorkArea& other = open_user(/*hide_deleted=*/false);
    other.DBGOTO(2);
    EXPECT_EQ(other.field_number("CARENE"), Decimal(c.carene_cents, 2));
    // The area holds what is stored now, whatever the outcome.
    EXPECT_EQ(area.field_text("DESCRIPCIO"), padded(c.descripcio, 30));
    EXPECT_EQ(area.field_text("TIPO"), padded(c.tipo, 10));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, Writes, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
