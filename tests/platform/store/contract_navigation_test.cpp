// Movement through the catalogue on every backend: both orders and record-number order,
// with marked records first, last and in between, hidden or shown; the beginning and end of
// file; going to a record by number; the record count. Each walk and skip both record by
// record and within read-aheads asking windows of several shapes (on the current record, the
// first or the last, from none beyond the anchor to more than the table), which must move
// alike; what a window serves and what ends it.
#include <gtest/gtest.h>

#include "platform/store/connect/open_connection.h"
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

// How a walk reads: record by record (no read-ahead), or within one asking this window
// before each movement.
struct Reading {
  const char* name;
  std::optional<WorkArea::Window> window;
  void ask(WorkArea& area) const {
    if (window) area.read_window(*window);
  }
  std::unique_ptr<WorkArea::ReadAhead> open(WorkArea& area) const {
    return window ? std::make_unique<WorkArea::ReadAhead>(area) : nullptr;
  }
};
using Anchor = WorkArea::Window::Anchor;
const Reading kReadings[] = {
    {"record by record", std::nullopt},         {"current 0-0", {{Anchor::Current, 0, 0}}},
    {"current 0-1", {{Anchor::Current, 0, 1}}}, {"current 1-0", {{Anchor::Current, 1, 0}}},
    {"current 2-3", {{Anchor::Current, 2, 3}}}, {"current 20-20", {{Anchor::Current, 20, 20}}},
    {"first 0-2", {{Anchor::First, 0, 2}}},     {"first 0-20", {{Anchor::First, 0, 20}}},
    {"last 3-0", {{Anchor::Last, 3, 0}}},       {"last 20-0", {{Anchor::Last, 20, 0}}},
};

class Navigation : public StoreContract {
 protected:
  std::vector<Account> accounts() const override { return kCatalogue; }

  // Record numbers from the top to end of file (a few more than the table holds at most).
  static std::vector<std::int64_t> forward(WorkArea& area, const Reading& reading) {
    std::vector<std::int64_t> seen;
    reading.ask(area);
    for (area.DBGOTOP(); !area.EOF_() && seen.size() <= kCatalogue.size(); area.DBSKIP(1)) {
      seen.push_back(area.RECNO());
      reading.ask(area);
    }
    return seen;
  }
  // Record numbers from the bottom back to the first record (where BOF is set); a few
  // more than the table holds when BOF never comes.
  static std::vector<std::int64_t> backward(WorkArea& area, const Reading& reading) {
    std::vector<std::int64_t> seen;
    reading.ask(area);
    area.DBGOBOTTOM();
    while (!area.EOF_() && seen.size() <= kCatalogue.size()) {
      seen.insert(seen.begin(), area.RECNO());
      reading.ask(area);
      area.DBSKIP(-1);
      if (area.BOF()) break;
    }
    return seen;
  }
  // Another user's change of one account's description, under its lock.
  static void rename_as(WorkArea& other, const char* number, const char* name) {
    ASSERT_TRUE(other.DBSEEK(number, false));
    ASSERT_TRUE(other.RLOCK());
    other.FIELDPUT("DESCRIPCIO", std::string(name));
    other.DBUNLOCK();
  }
};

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
    for (const Reading& reading : kReadings) {
      SCOPED_TRACE(reading.name);
      auto ahead = reading.open(area);
      EXPECT_EQ(forward(area, reading), c.expected);
      EXPECT_EQ(backward(area, reading), c.expected);
    }
    EXPECT_EQ(area.RECCOUNT(), 8);
  }
}

// The ends of the table in account-number order, from any place.
void end_of_file_and_first(WorkArea& area, const Reading& reading);

TEST_P(Navigation, EndOfFileIsPastTheLastAndBeforeTheFirstStaysOnIt) {
  for (const Reading& reading : kReadings) {
    SCOPED_TRACE(reading.name);
    WorkArea& area = open_user();
    area.ORDSETFOCUS("NUMCUENTA");
    auto ahead = reading.open(area);
    end_of_file_and_first(area, reading);
  }
}

void end_of_file_and_first(WorkArea& area, const Reading& reading) {
  reading.ask(area);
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

  reading.ask(area);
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
  for (const Reading& reading : kReadings) {
    SCOPED_TRACE(reading.name);
    WorkArea& area = open_user();
    area.ORDSETFOCUS("NUMCUENTA");
    auto ahead = reading.open(area);
    reading.ask(area);
    area.DBGOTOP();
    area.DBSKIP(3);
    EXPECT_EQ(area.RECNO(), 5);
    reading.ask(area);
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

// Within a read-ahead another user's change is seen by what reads again: a window asked for
// that the one held does not cover, the re-read of the current record when no window holds
// it, a seek, a lock; a window holds what it read until it ends.
TEST_P(Navigation, AReadAheadServesWhatItReadAndEndsWithALockASeekOrItsScope) {
  WorkArea& area = open_user();
  WorkArea& other = open_user();
  area.ORDSETFOCUS("NUMCUENTA");
  other.ORDSETFOCUS("NUMCUENTA");
  auto rename = [&](const char* number, const char* name) { rename_as(other, number, name); };
  auto description = [&] { return area.field_text("DESCRIPCIO").substr(0, 7); };
  area.DBGOTOP();  // record 1, "Bancos"
  {
    WorkArea::ReadAhead ahead(area);
    rename("1102000000000000", "Nuevo 1");
    rename("1102000100000000", "Nuevo 4");
    area.read_window({Anchor::Current, 0, 3});  // this record and three after it
    EXPECT_EQ(description(), "Nuevo 1");
    rename("1102000100000000", "Otro 4");
    area.read_window({Anchor::Current, 0, 2});  // held already
    area.DBSKIP(1);
    EXPECT_EQ(area.RECNO(), 4);
    EXPECT_EQ(description(), "Nuevo 4") << "as the window read it";
    area.DBSKIP(0);
    EXPECT_EQ(description(), "Nuevo 4") << "re-read from the window";
    area.read_window({Anchor::Current, 0, 5});  // beyond the one held
    EXPECT_EQ(description(), "Otro 4 ") << "a wider window reads again";
    rename("1102000100000000", "Nuevo 4");
    ASSERT_TRUE(area.RLOCK());
    EXPECT_EQ(description(), "Nuevo 4") << "read again under the lock";
    area.DBUNLOCK();
    rename("2000000000000000", "Nuevo 5");
    area.DBSKIP(2);
    EXPECT_EQ(area.RECNO(), 5);
    EXPECT_EQ(description(), "Nuevo 5") << "the lock ended the run";
  }
  rename("2000000000000000", "Otro 5");
  {
    WorkArea::ReadAhead ahead(area);
    area.DBSKIP(0);
    EXPECT_EQ(description(), "Otro 5 ") << "a new read-ahead reads again";
    area.read_window({Anchor::Current, 3, 0});
    rename("1102000100000000", "Final 4");
    area.DBSKIP(-1);
    EXPECT_EQ(area.RECNO(), 7);
    area.DBSKIP(-1);
    EXPECT_EQ(area.RECNO(), 4);
    EXPECT_EQ(description(), "Nuevo 4") << "the window back from it holds what it read";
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
  auto rename = [&](const char* number, const char* name) { rename_as(other, number, name); };
  auto description = [&] { return area.field_text("DESCRIPCIO").substr(0, 7); };
  area.DBGOTOP();  // record 1, then 4 in number order
  {
    WorkArea::ReadAhead ahead(area);
    area.read_window({Anchor::Current, 0, 3});
    area.DBSKIP(0);
    area.DBSKIP(1);
    ASSERT_EQ(area.RECNO(), 4);
  }
  rename("1102000000000000", "Despues");
  area.DBGOTO(1);
  EXPECT_EQ(description(), "Despues") << "record 1 came from the ended run";

  WorkArea::ReadAhead outer(area);
  {
    WorkArea::ReadAhead inner(area);
    area.read_window({Anchor::Current, 0, 3});  // the run from record 1
    area.DBSKIP(0);
  }
  rename("1102000000000000", "Fuera 1");
  area.DBSKIP(0);
  EXPECT_EQ(description(), "Fuera 1") << "re-read from the inner read-ahead's run";
}

// A window straight from the store: the records before its anchor and those at or after it,
// in one read, in the order, up to the ends of the order.
TEST_P(Navigation, AWindowIsTheRecordsAroundItsAnchor) {
  struct WindowCase {
    int order;
    std::int64_t anchor;  // a record number; 0: the seek value "1102" (order 1)
    Visibility visibility;
    int before;
    int after;
    std::vector<std::int64_t> records;
    std::size_t split;
  };
  const std::vector<WindowCase> cases = {
      {1, 7, Visibility::VisibleOnly, 1, 1, {4, 7, 5}, 1},
      {1, 7, Visibility::VisibleOnly, 5, 5, {1, 4, 7, 5, 8}, 2},  // up to both ends
      {1, 4, Visibility::VisibleOnly, 0, 0, {4}, 0},
      {1, 1, Visibility::All, 2, 2, {3, 2, 1, 4, 7}, 2},
      {1, 8, Visibility::All, 1, 3, {5, 8, 6}, 1},
      {1, 2, Visibility::VisibleOnly, 1, 1, {1, 4}, 0},  // a hidden anchor: the records after it
      {1, 0, Visibility::VisibleOnly, 1, 2, {1, 4, 7}, 0},
      {1, 0, Visibility::All, 1, 2, {2, 1, 4, 7}, 1},
      {2, 4, Visibility::All, 2, 1, {7, 1, 4, 2}, 2},
      {0, 5, Visibility::VisibleOnly, 2, 1, {1, 4, 5, 7}, 2},
      {0, 5, Visibility::All, 1, 1, {4, 5, 6}, 1},
  };
  auto connection = open_connection(settings_, false);
  auto table = connection->open_table(catcue_table());
  for (const auto& c : cases) {
    SCOPED_TRACE("order " + std::to_string(c.order) + ", anchor " + std::to_string(c.anchor) + ", " +
                 std::to_string(c.before) + "-" + std::to_string(c.after));
    Position from{"1102", 0};
    if (c.anchor != 0) {
      const auto record = table->fetch(c.anchor, c.order);
      ASSERT_TRUE(record);
      from = {record->key, record->recno};
    }
    const WindowRead read = table->window(c.order, from, c.visibility, c.before, c.after);
    std::vector<std::int64_t> records;
    records.reserve(read.records.size());
    for (const auto& record : read.records) records.push_back(record.recno);
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(read.split, c.split);
  }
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
  EXPECT_EQ(forward(area, kReadings[0]), (std::vector<std::int64_t>{1, 4, 7, 5, 8}));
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
