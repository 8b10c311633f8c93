// Movement through the catalogue on every backend: both orders and record-number order,
// with marked records first, last and in between, hidden or shown; the beginning and end of
// file; going to a record by number; the record count. Each walk and skip both record by
// record and within read-aheads of several reaches (runs of one record beyond the current
// to more than the table), which must move alike; what a read-ahead serves and what ends it.
#include <gtest/gtest.h>

#include "platform/store/contract_fixture.h"

namespace catalogo::contract {
namespace {

// Record numbers follow the list. In account-number order: 3 2 1 4 7 5 8 6; in description
// order (folded, ties by record number): 3 7 1 4 2 8 6 5. Marked: 2, 3 and 6 (the first
// record in both orders, the last in account-number order, one in between).
const std::vector<Account> kCatalogue = {
    {"1102000000000000", "Bancos"},          {"1101000000000000", "Caja", true},
    {"1000000000000000", "Activo", true},    {"1102000100000000", "BANCOS"},
    {"2000000000000000", "Proveedores"},     {"9000000000000000", "Cuentas de orden", true},
    {"1102000100010000", "Banco del Norte"}, {"3000000000000000", "Capital social"},
};

class Navigation : public StoreContract {
 protected:
  std::vector<Account> accounts() const override { return kCatalogue; }

  // Record numbers from the top to end of file (a few more than the table holds at most).
  static std::vector<std::int64_t> forward(WorkArea& area) {
    std::vector<std::int64_t> seen;
    for (area.DBGOTOP(); !area.EOF_() && seen.size() <= kCatalogue.size(); area.DBSKIP(1)) seen.push_back(area.RECNO());
    return seen;
  }
  // Record numbers from the bottom back to the first record (where BOF is set); a few
  // more than the table holds when BOF never comes.
  static std::vector<std::int64_t> backward(WorkArea& area) {
    std::vector<std::int64_t> seen;
    area.DBGOBOTTOM();
    while (!area.EOF_() && seen.size() <= kCatalogue.size()) {
      seen.insert(seen.begin(), area.RECNO());
      area.DBSKIP(-1);
      if (area.BOF()) break;
    }
    return seen;
  }
};

// 0: no read-ahead.
constexpr int kReaches[] = {0, 1, 2, 3, 20};

std::unique_ptr<WorkArea::ReadAhead> read_ahead(WorkArea& area, int reach, WorkArea::Way way = WorkArea::Way::Unknown) {
  return reach == 0 ? nullptr : std::make_unique<WorkArea::ReadAhead>(area, reach, way);
}

struct WalkCase {
  std::string order;  // "" for record-number order
  bool hide_deleted;
  std::vector<std::int64_t> expected;
};

TEST_P(Navigation, WalksEveryOrderBothWaysPassingOverMarkedRecordsWhenHidden) {
  const std::vector<WalkCase> cases = {
      {"NUMCUENTA", true, {1, 4, 7, 5, 8}}, {"NUMCUENTA", false, {3, 2, 1, 4, 7, 5, 8, 6}},
      {"NOMCTA", true, {7, 1, 4, 8, 5}},    {"NOMCTA", false, {3, 7, 1, 4, 2, 8, 6, 5}},
      {"", true, {1, 4, 5, 7, 8}},          {"", false, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("order '" + c.order + "', hidden " + std::to_string(c.hide_deleted));
    WorkArea& area = open_user(c.hide_deleted);
    area.ORDSETFOCUS(c.order);
    for (int reach : kReaches) {
      SCOPED_TRACE("reach " + std::to_string(reach));
      auto ahead = read_ahead(area, reach);
      EXPECT_EQ(forward(area), c.expected);
      EXPECT_EQ(backward(area), c.expected);
    }
    EXPECT_EQ(area.RECCOUNT(), 8);
  }
}

// The ends of the table in account-number order, from any place.
void end_of_file_and_first(WorkArea& area);

TEST_P(Navigation, EndOfFileIsPastTheLastAndBeforeTheFirstStaysOnIt) {
  for (int reach : kReaches) {
    SCOPED_TRACE("reach " + std::to_string(reach));
    WorkArea& area = open_user();
    area.ORDSETFOCUS("NUMCUENTA");
    auto ahead = read_ahead(area, reach);
    end_of_file_and_first(area);
  }
}

void end_of_file_and_first(WorkArea& area) {
  area.DBGOBOTTOM();
  EXPECT_EQ(area.RECNO(), 8);
  area.DBSKIP(1);
  EXPECT_TRUE(area.EOF_());
  EXPECT_FALSE(area.BOF());
  EXPECT_EQ(area.RECNO(), 9);  // RECCOUNT() + 1
  EXPECT_EQ(area.field_text("DESCRIPCIO"), std::string(30, ' '));
  EXPECT_TRUE(area.field_number("INIENE").is_zero());
  EXPECT_FALSE(area.DELETED());
  area.DBSKIP(1);
  EXPECT_TRUE(area.EOF_());
  area.DBSKIP(-1);  // back from end of file: the last record
  EXPECT_FALSE(area.EOF_());
  EXPECT_EQ(area.RECNO(), 8);

  area.DBGOTOP();
  EXPECT_EQ(area.RECNO(), 1);
  EXPECT_FALSE(area.BOF());
  area.DBSKIP(-1);
  EXPECT_TRUE(area.BOF());
  EXPECT_FALSE(area.EOF_());
  EXPECT_EQ(area.RECNO(), 1);
  EXPECT_EQ(area.field_text("SUBCUENTA"), "0000");
  area.DBSKIP(1);
  EXPECT_FALSE(area.BOF());
  EXPECT_EQ(area.RECNO(), 4);
}

TEST_P(Navigation, SkipsOfSeveralRecordsStopAtTheEnds) {
  for (int reach : kReaches) {
    SCOPED_TRACE("reach " + std::to_string(reach));
    WorkArea& area = open_user();
    area.ORDSETFOCUS("NUMCUENTA");
    auto ahead = read_ahead(area, reach);
    area.DBGOTOP();
    area.DBSKIP(3);
    EXPECT_EQ(area.RECNO(), 5);
    area.DBSKIP(-2);
    EXPECT_EQ(area.RECNO(), 4);
    area.DBSKIP(-5);
    EXPECT_TRUE(area.BOF());
    EXPECT_EQ(area.RECNO(), 1);
    area.DBSKIP(17);
    EXPECT_TRUE(area.EOF_());
    area.DBSKIP(-2);
    EXPECT_EQ(area.RECNO(), 5);
    // Going to a record of the run, and to one beyond it, movement goes on from there.
    area.DBGOTO(7);
    area.DBSKIP(1);
    EXPECT_EQ(area.RECNO(), 5);
    area.DBGOTO(1);
    area.DBSKIP(-1);
    EXPECT_TRUE(area.BOF());
    EXPECT_EQ(area.RECNO(), 1);
  }
}

// Within a read-ahead another user's change is seen by what reads again: the re-read of the
// current record when no run holds it, a seek, a lock; a run holds what it read until it ends.
TEST_P(Navigation, AReadAheadServesWhatItReadAndEndsWithALockASeekOrItsScope) {
  WorkArea& area = open_user();
  WorkArea& other = open_user();
  area.ORDSETFOCUS("NUMCUENTA");
  other.ORDSETFOCUS("NUMCUENTA");
  auto rename = [&](const char* number, const char* name) {
    ASSERT_TRUE(other.DBSEEK(number, false));
    ASSERT_TRUE(other.RLOCK());
    other.FIELDPUT("DESCRIPCIO", std::string(name));
    other.DBUNLOCK();
  };
  auto description = [&] { return area.field_text("DESCRIPCIO").substr(0, 7); };
  area.DBGOTOP();  // record 1, "Bancos"
  {
    WorkArea::ReadAhead ahead(area, 3, WorkArea::Way::Forward);
    rename("1102000000000000", "Nuevo 1");
    rename("1102000100000000", "Nuevo 4");
    area.DBSKIP(0);  // reads the run from here: this record first
    EXPECT_EQ(description(), "Nuevo 1");
    rename("1102000100000000", "Otro 4");
    area.DBSKIP(1);
    EXPECT_EQ(area.RECNO(), 4);
    EXPECT_EQ(description(), "Nuevo 4") << "as the run read it";
    ASSERT_TRUE(area.RLOCK());
    EXPECT_EQ(description(), "Otro 4 ") << "read again under the lock";
    area.DBUNLOCK();
    rename("2000000000000000", "Nuevo 5");
    area.DBSKIP(2);
    EXPECT_EQ(area.RECNO(), 5);
    EXPECT_EQ(description(), "Nuevo 5") << "the lock ended the run";
  }
  rename("2000000000000000", "Otro 5");
  {
    WorkArea::ReadAhead ahead(area, 3, WorkArea::Way::Backward);
    area.DBSKIP(0);
    EXPECT_EQ(description(), "Otro 5 ") << "a new read-ahead reads again";
    rename("1102000100000000", "Final 4");
    ASSERT_TRUE(area.DBSEEK("1102000100000000", false));
    EXPECT_EQ(description(), "Final 4");
  }
}

// What a read-ahead read is not served once it ends: a record of its run gone back to by its
// number, or re-read within an outer read-ahead, is read again from the store.
TEST_P(Navigation, ARunDoesNotOutliveItsReadAhead) {
  WorkArea& area = open_user();
  WorkArea& other = open_user();
  area.ORDSETFOCUS("NUMCUENTA");
  other.ORDSETFOCUS("NUMCUENTA");
  auto rename = [&](const char* number, const char* name) {
    ASSERT_TRUE(other.DBSEEK(number, false));
    ASSERT_TRUE(other.RLOCK());
    other.FIELDPUT("DESCRIPCIO", std::string(name));
    other.DBUNLOCK();
  };
  auto description = [&] { return area.field_text("DESCRIPCIO").substr(0, 7); };
  area.DBGOTOP();  // record 1, then 4 in number order
  {
    WorkArea::ReadAhead ahead(area, 3, WorkArea::Way::Forward);
    area.DBSKIP(0);
    area.DBSKIP(1);
    ASSERT_EQ(area.RECNO(), 4);
  }
  rename("1102000000000000", "Despues");
  area.DBGOTO(1);
  EXPECT_EQ(description(), "Despues") << "record 1 came from the ended run";

  WorkArea::ReadAhead outer(area, 3);
  {
    WorkArea::ReadAhead inner(area, 3, WorkArea::Way::Forward);
    area.DBSKIP(0);  // the run from record 1
  }
  rename("1102000000000000", "Fuera 1");
  area.DBSKIP(0);
  EXPECT_EQ(description(), "Fuera 1") << "re-read from the inner read-ahead's run";
}

TEST_P(Navigation, GoingToARecordNumber) {
  WorkArea& area = open_user();
  area.ORDSETFOCUS("NUMCUENTA");
  // A marked record is reached by its number, hidden or not.
  area.DBGOTO(6);
  EXPECT_FALSE(area.EOF_());
  EXPECT_TRUE(area.DELETED());
  EXPECT_EQ(number(area), "9000000000000000");
  // Movement goes on from it in the controlling order.
  area.DBGOTO(2);
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 1);
  for (std::int64_t invalid : {0, -1, 9, 1000000}) {
    SCOPED_TRACE(invalid);
    area.DBGOTO(invalid);
    EXPECT_TRUE(area.EOF_());
    EXPECT_EQ(area.RECNO(), 9);
    EXPECT_EQ(area.field_text("CUENTA"), "    ");
  }
}

TEST_P(Navigation, OrdersBySetFocusNameOrNumber) {
  WorkArea& area = open_user();
  EXPECT_EQ(area.INDEXORD(), 0);
  EXPECT_EQ(area.ORDSETFOCUS("nomcta"), "");
  EXPECT_EQ(area.INDEXORD(), 2);
  EXPECT_EQ(area.ORDSETFOCUS(1), "NOMCTA");
  EXPECT_EQ(area.INDEXORD(), 1);
  EXPECT_EQ(area.ORDSETFOCUS("NO_SUCH_TAG"), "NUMCUENTA");
  EXPECT_EQ(area.INDEXORD(), 0);
  EXPECT_EQ(area.ORDSETFOCUS(2), "");
  EXPECT_EQ(area.ORDSETFOCUS(7), "NOMCTA");
  EXPECT_EQ(area.INDEXORD(), 0);
  // A change of order keeps the current record; movement goes on in the new order.
  area.ORDSETFOCUS("NUMCUENTA");
  area.DBGOTO(7);
  area.ORDSETFOCUS("NOMCTA");
  EXPECT_EQ(area.RECNO(), 7);
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 1);
}

TEST_P(Navigation, MarkingKeepsTheRecordCurrentUntilTheNextMovement) {
  WorkArea& area = open_user();
  area.ORDSETFOCUS("NUMCUENTA");
  area.DBGOTO(4);
  ASSERT_TRUE(area.RLOCK());
  area.DBDELETE();
  area.DBUNLOCK();
  EXPECT_TRUE(area.DELETED());
  EXPECT_EQ(area.RECNO(), 4);
  EXPECT_EQ(area.RECCOUNT(), 8);
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 7);
  area.DBSKIP(-1);
  EXPECT_EQ(area.RECNO(), 1);  // 4 is passed over now

  // Shown marked records: the mark is there, and it can be cleared again.
  WorkArea& shown = open_user(false);
  shown.DBGOTO(4);
  EXPECT_TRUE(shown.DELETED());
  ASSERT_TRUE(shown.RLOCK());
  shown.DBRECALL();
  shown.DBUNLOCK();
  EXPECT_FALSE(shown.DELETED());
  area.ORDSETFOCUS("NUMCUENTA");
  EXPECT_EQ(forward(area), (std::vector<std::int64_t>{1, 4, 7, 5, 8}));
}

TEST_P(Navigation, EvaluatesABlockOverTheVisibleRecordsAndEndsAtEndOfFile) {
  WorkArea& area = open_user();
  area.ORDSETFOCUS("NUMCUENTA");
  std::vector<std::int64_t> seen;
  area.DBEVAL([&] { seen.push_back(area.RECNO()); }, [&] { return area.field_text("CUENTA").starts_with("11"); });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 4, 7}));
  EXPECT_TRUE(area.EOF_());
}

INSTANTIATE_TEST_SUITE_P(Stores, Navigation, testing::each_store(), testing::store_name);

class EmptyAndHiddenTables : public StoreContract {};

TEST_P(EmptyAndHiddenTables, AnEmptyTableIsAtBothEnds) {
  WorkArea& area = open_user();
  EXPECT_EQ(area.RECCOUNT(), 0);
  for (const char* order : {"", "NUMCUENTA", "NOMCTA"}) {
    SCOPED_TRACE(order);
    area.ORDSETFOCUS(order);
    area.DBGOTOP();
    EXPECT_TRUE(area.EOF_());
    EXPECT_TRUE(area.BOF());
    EXPECT_EQ(area.RECNO(), 1);
    area.DBGOBOTTOM();
    EXPECT_TRUE(area.EOF_());
    area.DBSKIP(1);
    EXPECT_TRUE(area.EOF_());
    area.DBSKIP(-1);
    EXPECT_TRUE(area.EOF_());
    EXPECT_FALSE(area.RLOCK());
  }
}

TEST_P(EmptyAndHiddenTables, ATableOfMarkedRecordsCountsThemAndShowsNone) {
  load({{"1000000000000000", "Activo", true}, {"2000000000000000", "Pasivo", true}});
  WorkArea& area = open_user();
  EXPECT_EQ(area.RECCOUNT(), 2);
  area.ORDSETFOCUS("NUMCUENTA");
  area.DBGOTOP();
  EXPECT_TRUE(area.EOF_());
  EXPECT_FALSE(area.DBSEEK("1000", false));
  WorkArea& shown = open_user(false);
  shown.ORDSETFOCUS("NUMCUENTA");
  shown.DBGOTOP();
  EXPECT_EQ(shown.RECNO(), 1);
  EXPECT_TRUE(shown.DELETED());
}

TEST_P(EmptyAndHiddenTables, ASingleRecordIsFirstAndLast) {
  load({{"1000000000000000", "Activo"}});
  WorkArea& area = open_user();
  area.ORDSETFOCUS("NUMCUENTA");
  area.DBGOTOP();
  area.DBSKIP(-1);
  EXPECT_TRUE(area.BOF());
  EXPECT_EQ(area.RECNO(), 1);
  area.DBSKIP(1);
  EXPECT_TRUE(area.EOF_());
  EXPECT_EQ(area.RECNO(), 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, EmptyAndHiddenTables, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
