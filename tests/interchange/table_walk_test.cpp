// The bulk commands' walk over a table in runs of many records: every record once, in order,
// across the runs' seams, on both stores; a record marked between two runs is passed over
// and nothing after it is lost.
#include "interchange/table_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/catcue.h"
#include "platform/store/connect/open_connection.h"
#include "support/catalogue_fixture.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::Store;

class TableWalk : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    if (GetParam() == Store::Server && !testing::server_available()) {
      GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    }
  }
};

TEST_P(TableWalk, VisitsEveryRecordOnceAcrossTheRunsInTheirOrder) {
  for (const int accounts : {kWalkRun - 1, kWalkRun, kWalkRun + 1, 2 * kWalkRun + 1}) {
    SCOPED_TRACE(accounts);
    testing::TempCatalogue catalogue(testing::numbered_majors(accounts), GetParam());
    auto connection = open_connection(catalogue.settings(), false);
    auto store = connection->open_table(catcue_table());
    for (const int order : {0, kOrderNumcuenta, kOrderNomcta}) {
      SCOPED_TRACE(order);
      std::vector<std::int64_t> seen;
      std::string last_key;
      walk_table(*store, order, Visibility::VisibleOnly, [&](const StoredRecord& record) {
        if (!seen.empty() && order != 0) EXPECT_LE(last_key, record.key);
        seen.push_back(record.recno);
        last_key = record.key;
      });
      ASSERT_EQ(seen.size(), static_cast<std::size_t>(accounts));
      std::vector<std::int64_t> sorted = seen;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a record visited twice";
      if (order == 0) EXPECT_EQ(seen, sorted);
    }
  }
}

TEST_P(TableWalk, ARecordMarkedAtARunsSeamIsPassedOverAndNothingIsLost) {
  const int accounts = 2 * kWalkRun + 1;
  testing::TempCatalogue catalogue(testing::numbered_majors(accounts), GetParam());
  auto connection = open_connection(catalogue.settings(), false);
  auto store = connection->open_table(catcue_table());
  auto other = open_connection(catalogue.settings(), false);
  auto marker = other->open_table(catcue_table());
  std::vector<std::int64_t> seen;
  walk_table(*store, 0, Visibility::VisibleOnly, [&](const StoredRecord& record) {
    seen.push_back(record.recno);
    // The last record of the first run: marked by another user before the next run is read.
    if (record.recno == kWalkRun) {
      ASSERT_TRUE(marker->try_lock(record.recno));
      marker->set_deleted(record.recno, record.revision, true);
      marker->unlock_all();
    }
  });
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(accounts));
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<std::int64_t>(i) + 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, TableWalk, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
