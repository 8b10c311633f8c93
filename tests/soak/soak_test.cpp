// The concurrency soak's short form on each store: sixteen sessions in processes of their own
// for a few seconds, every check made once they are over.
#include "soak/soak.h"

#include <gtest/gtest.h>

#include "support/on_each_store.h"

namespace catalogo::testing {
namespace {

class Soak : public OnEachStore {};

TEST_P(Soak, SixteenSessionsLoseNothingAndLeaveTheTableSound) {
  SoakOptions options;
  options.store = GetParam();
  options.length = std::chrono::seconds(12);
  const SoakResult result = run_soak(options);
  ASSERT_EQ(result.failure, "");
  // The sessions met: descriptions written, keys taken, and locks refused to one another.
  EXPECT_GT(result.descriptions, 100);
  EXPECT_GT(result.keys, 1000);
}

INSTANTIATE_TEST_SUITE_P(Stores, Soak, each_store(), store_name);

}  // namespace
}  // namespace catalogo::testing
