// The key fuzzing's short form, on each store: a stream of keys per seed through the browse
// and its dialogs with every check after every key. The seeds listed after the first are
// streams that once broke a check, kept as regression cases.
#include "fuzz/key_fuzz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "support/on_each_store.h"

namespace catalogo::testing {
namespace {

constexpr std::int64_t kKeysPerSeed = 20000;

std::string name(const ::testing::TestParamInfo<std::tuple<Store, std::uint64_t>>& param) {
  return store_text(std::get<0>(param.param)) + "_" + std::to_string(std::get<1>(param.param));
}

class KeyFuzz : public ::testing::TestWithParam<std::tuple<Store, std::uint64_t>> {};

TEST_P(KeyFuzz, EveryKeyLeavesASoundPictureAndOnlyWhatAUserMayChange) {
  const auto [store, seed] = GetParam();
  if (store == Store::Server && !server_available()) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set";
  KeyFuzzOptions options;
  options.seed = seed;
  options.keys = kKeysPerSeed;
  options.store = store;
  const KeyFuzzResult result = run_key_fuzz(options);
  ASSERT_EQ(result.failure, "");
  // The stream reached the dialogs and left the browse: a stream that never wrote would
  // check nothing of the writes.
  EXPECT_GT(result.keys_taken, kKeysPerSeed / 2);
  EXPECT_GT(result.writes, 0);
  EXPECT_GT(result.browses, 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyFuzz, ::testing::Combine(each_store(), ::testing::Values(20261222u)), name);

}  // namespace
}  // namespace catalogo::testing
