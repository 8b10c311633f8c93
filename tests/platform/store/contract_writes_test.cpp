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

// A dialog's save, the lock, the write, the read back and the release in one step: what it
// gives by what happened since the record was read, with no lock of this user's left.
struct SaveCase {
  const char* name;
  bool locked_first;      // RLOCK before the save (the edit's open), else the save takes it
  std::string statement;  // run as another program would on record 2 after the read ("" none)
  bool other_holds;       // another user holds the lock during the save
  WorkArea::Replaced outcome;
  std::string descripcio;  // stored afterwards, and what the area holds
  int revisions;           // revisions the record went through
};

TEST_P(Writes, ASaveTakesTheLockWritesReadsBackAndLetsEveryLockGo) {
  const std::string mark = GetParam() == testing::Store::Embedded ? "1" : "true";
  using R = WorkArea::Replaced;
  const std::vector<SaveCase> cases = {
      {"under the open's lock", true, "", false, R::Written, "Acreedores", 1},
      {"without a lock first", false, "", false, R::Written, "Acreedores", 1},
      {"a balance posted meanwhile", false, "UPDATE catcue SET carene = carene + 1", false, R::Written, "Acreedores",
       2},
      {"the description changed meanwhile", false, "UPDATE catcue SET descripcio = 'Otra'", false, R::Changed, "Otra",
       1},
      {"the same description stored meanwhile", false, "UPDATE catcue SET descripcio = 'Acreedores'", false, R::Written,
       "Acreedores", 1},
      {"marked meanwhile", false, "UPDATE catcue SET deleted = " + mark, false, R::Changed, "Proveedores", 1},
      {"another user holds the lock", false, "", true, R::InUse, "Proveedores", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_->sql("UPDATE catcue SET descripcio = 'Proveedores', carene = 0, deleted = " +
                  std::string(GetParam() == testing::Store::Embedded ? "0" : "false") + " WHERE recno = 2");
    const std::int64_t before = revision();
    WorkArea& area = open_user(/*hide_deleted=*/false);
    area.DBGOTO(2);
    if (c.locked_first) ASSERT_TRUE(area.RLOCK());
    if (!c.statement.empty()) backend_->sql(c.statement + " WHERE recno = 2");
    WorkArea& other = open_user(/*hide_deleted=*/false);
    other.DBGOTO(2);
    if (c.other_holds) ASSERT_TRUE(other.RLOCK());
    EXPECT_EQ(area.save({{"DESCRIPCIO", std::string("Acreedores")}}), c.outcome);
    EXPECT_EQ(stored("trim(descripcio)"), c.descripcio);
    EXPECT_EQ(revision(), before + c.revisions);
    EXPECT_EQ(area.field_text("DESCRIPCIO"), padded(c.descripcio, 30)) << "the area holds what is stored";
    // The other user's lock is theirs still; once it goes, nobody holds the record.
    WorkArea& third = open_user(/*hide_deleted=*/false);
    third.DBGOTO(2);
    EXPECT_EQ(third.RLOCK(), !c.other_holds);
    other.DBUNLOCK();
    EXPECT_TRUE(third.RLOCK());
    third.DBUNLOCK();
  }
}

TEST_P(Writes, ARefusedSaveWritesNothingAndLeavesNoLock) {
  WorkArea& area = open_user();
  area.DBGOTO(2);
  ASSERT_TRUE(area.RLOCK());
  const std::int64_t before = revision();
  refuse_nature("Deudora");
  const auto refused = error_of([&] { area.save(kCurrentAssets); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(stored("tipo") + "|" + stored("subtipo") + "|" + stored("naturaleza"), "Pasivo||");
  EXPECT_EQ(revision(), before);
  WorkArea& other = open_user();
  other.DBGOTO(2);
  EXPECT_TRUE(other.RLOCK()) << "no lock left";
  other.DBUNLOCK();
  // The session goes on: the next save is made.
  EXPECT_EQ(area.save(kFixedLiabilities), WorkArea::Replaced::Written);
  EXPECT_EQ(stored("tipo") + "|" + stored("subtipo") + "|" + stored("naturaleza"), "Pasivo|Fijo|Acreedora");
}

// What the save read back is shown by the next re-read, unless the area reached the store
// since or was told to forget it (a step waiting for the user came between).
TEST_P(Writes, TheRecordASaveReadBackServesTheNextRereadOnly) {
  WorkArea& area = open_user();
  area.DBGOTO(2);
  ASSERT_EQ(area.save({{"DESCRIPCIO", std::string("Acreedores")}}), WorkArea::Replaced::Written);
  backend_->sql("UPDATE catcue SET descripcio = 'Otra' WHERE recno = 2");
  area.DBSKIP(0);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), padded("Acreedores", 30)) << "as read back in the save's step";
  area.DBSKIP(0);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), padded("Otra", 30)) << "read once";

  ASSERT_EQ(area.save({{"DESCRIPCIO", std::string("Deudores")}}), WorkArea::Replaced::Written);
  backend_->sql("UPDATE catcue SET descripcio = 'Otra' WHERE recno = 2");
  area.forget_read_back();
  area.DBSKIP(0);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), padded("Otra", 30)) << "forgotten";

  ASSERT_EQ(area.save({{"DESCRIPCIO", std::string("Acreedores")}}), WorkArea::Replaced::Written);
  backend_->sql("UPDATE catcue SET descripcio = 'Otra vez' WHERE recno = 2");
  EXPECT_EQ(area.RECCOUNT(), 2);
  area.DBSKIP(0);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), padded("Otra vez", 30)) << "the area reached the store since";
}

// The mark's one step, guarded by the record after the account: made only while the account
// and the one after it are as they were read; otherwise both come back as stored now.
struct MarkCase {
  const char* name;
  std::string statement;  // run as another program would after the read ("" none)
  bool subaccount_added;  // 1000-0001 added after the read, between the two accounts
  WorkArea::Replaced outcome;
  std::string after;  // the number after the account, as read back ("" none)
  std::string after_description;
};

TEST_P(Writes, TheMarkIsMadeOnlyWhileTheAccountAndTheOneAfterItAreAsRead) {
  const std::string yes = GetParam() == testing::Store::Embedded ? "1" : "true";
  const std::string no = GetParam() == testing::Store::Embedded ? "0" : "false";
  using R = WorkArea::Replaced;
  const std::vector<MarkCase> cases = {
      {"as read", "", false, R::Written, "2100000000000000", "Proveedores"},
      {"the account's balance posted", "UPDATE catcue SET carene = 1 WHERE recno = 1", false, R::Changed,
       "2100000000000000", "Proveedores"},
      {"the one after it renamed", "UPDATE catcue SET descripcio = 'Otra' WHERE recno = 2", false, R::Changed,
       "2100000000000000", "Otra"},
      {"the one after it marked", "UPDATE catcue SET deleted = " + yes + " WHERE recno = 2", false, R::Changed, "", ""},
      {"a subaccount added between", "", true, R::Changed, "1000000100000000", "Caja"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_->sql("DELETE FROM catcue WHERE recno > 2");
    backend_->sql("UPDATE catcue SET descripcio = 'Proveedores', carene = 0, deleted = " + no + " WHERE recno = 2");
    backend_->sql("UPDATE catcue SET carene = 0, deleted = " + no + " WHERE recno = 1");
    WorkArea& area = open_user();
    area.ORDSETFOCUS(1);
    area.DBGOTO(1);
    WorkArea::After after = area.read_with_next();
    ASSERT_TRUE(after.exists());
    EXPECT_EQ(after.field_text("CUENTA"), "2100");
    if (!c.statement.empty()) backend_->sql(c.statement);
    if (c.subaccount_added) load({{"1000000100000000", "Caja"}});
    EXPECT_EQ(area.mark_deleted(after), c.outcome);
    EXPECT_EQ(area.DELETED(), c.outcome == R::Written);
    EXPECT_EQ(backend_->sql("SELECT CASE WHEN deleted THEN 1 ELSE 0 END FROM catcue WHERE recno = 1").at(0),
              c.outcome == R::Written ? "1" : "0");
    EXPECT_EQ(after.exists(), !c.after.empty());
    if (after.exists()) {
      EXPECT_EQ(after.field_text("CUENTA") + after.field_text("SUBCUENTA") + after.field_text("SSUBCUENTA") +
                    after.field_text("AUXILIAR"),
                c.after);
      EXPECT_EQ(after.field_text("DESCRIPCIO"), padded(c.after_description, 30));
    }
    WorkArea& other = open_user(/*hide_deleted=*/false);
    other.DBGOTO(1);
    EXPECT_TRUE(other.RLOCK()) << "no lock left";
    other.DBUNLOCK();
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, Writes, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
