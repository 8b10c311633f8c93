// The bulk commands' scan of a table, in runs of many records or in one stream: every record
// once, in order, across the runs' seams, on both stores; a record marked at a seam by another
// user is not given twice and nothing after it is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "catalog/catcue.h"
#include "platform/store/connect/open_connection.h"
#include "support/catalogue_fixture.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Store;

class TableScan : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::Server && !testing::server_available()) {
      GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    }
  }
};

TEST_P(TableScan, VisitsEveryRecordOnceAcrossTheRunsInTheirOrder) {
  for (const int accounts : {kScanRun - 1, kScanRun, kScanRun + 1, 2 * kScanRun + 1}) {
    SCOPED_TRACE(accounts);
    // Every seventh account marked: one at the first run's seam when the runs are 2,000.
    auto catalogue_accounts = testing::numbered_majors(accounts);
    std::size_t marked = 0;
    for (std::size_t i = 6; i < catalogue_accounts.size(); i += 7, ++marked) catalogue_accounts[i].deleted = true;
    testing::TempCatalogue catalogue(catalogue_accounts, GetParam());
    auto connection = open_connection(catalogue.settings(), false);
    auto store = connection->open_table(catcue_table());
    for (const auto visibility : {Visibility::VisibleOnly, Visibility::All}) {
      for (const int order : {0, kOrderNumcuenta, kOrderNomcta}) {
        SCOPED_TRACE(order);
        SCOPED_TRACE(visibility == Visibility::All ? "all" : "visible only");
        std::vector<std::int64_t> seen;
        std::size_t seen_marked = 0;
        std::string last_key;
        store->scan(order, visibility, [&](const StoredRecord& record) {
          if (!seen.empty() && order != 0) {
            EXPECT_LE(last_key, record.key);
          }
          EXPECT_EQ(record.deleted, record.recno % 7 == 0) << record.recno;
          seen.push_back(record.recno);
          seen_marked += record.deleted ? 1 : 0;
          last_key = record.key;
        });
        const std::size_t shown = visibility == Visibility::All ? marked : 0;
        EXPECT_EQ(seen_marked, shown);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(accounts) - marked + shown);
        std::vector<std::int64_t> sorted = seen;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a record visited twice";
        if (order == 0) {
          EXPECT_EQ(seen, sorted);
        }
      }
    }
  }
}

TEST_P(TableScan, ARecordMarkedAtARunsSeamIsPassedOverAndNothingIsLost) {
  const int accounts = 2 * kScanRun + 1;
  testing::TempCatalogue catalogue(testing::numbered_majors(accounts), GetParam());
  auto connection = open_connection(catalogue.settings(), false);
  auto store = connection->open_table(catcue_table());
  auto other = open_connection(catalogue.settings(), false);
  auto marker = other->open_table(catcue_table());
  std::vector<std::int64_t> seen;
  store->scan(0, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    seen.push_back(record.recno);
    // The last record of the first run: marked by another user before the next run is read.
    if (record.recno == kScanRun) {
      ASSERT_TRUE(marker->try_lock(record.recno));
      marker->set_deleted(record.recno, record.revision, true);
      marker->unlock_all();
    }
  });
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(accounts));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<std::int64_t>(i) + 1);
}

// A visitor that leaves part way (its file cannot be written): its error comes out, and the
// handle is ready at once, its read ended: the next scan gives every record, in each order,
// and a write on the same handle goes through.
TEST_P(TableScan, AVisitorThatLeavesPartWayLeavesTheHandleReady) {
  const int accounts = 3 * kScanRun + 7;
  testing::TempCatalogue catalogue(testing::numbered_majors(accounts), GetParam());
  auto connection = open_connection(catalogue.settings(), false);
  auto store = connection->open_table(catcue_table());
  for (const int order : {0, kOrderNumcuenta}) {
    SCOPED_TRACE(order);
    std::int64_t visited = 0;
    EXPECT_THROW(store->scan(order, Visibility::VisibleOnly,
                             [&](const StoredRecord&) {
                               if (++visited == kScanRun / 2) throw std::runtime_error("No space left on device");
                             }),
                 std::runtime_error);
    EXPECT_EQ(visited, kScanRun / 2);
    std::int64_t again = 0;
    store->scan(order, Visibility::All, [&](const StoredRecord&) { ++again; });
    EXPECT_EQ(again, accounts);
  }
  auto first = store->first(0, Visibility::VisibleOnly);
  ASSERT_TRUE(first);
  ASSERT_TRUE(store->try_lock(first->recno));
  EXPECT_TRUE(store->set_deleted(first->recno, first->revision, true));
  store->unlock_all();
  std::int64_t visible = 0;
  store->scan(0, Visibility::VisibleOnly, [&](const StoredRecord&) { ++visible; });
  EXPECT_EQ(visible, accounts - 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, TableScan, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
