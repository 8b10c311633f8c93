// The bad-file fuzzing's short form: a few hundred mutated files through import and update.
#include "fuzz/bad_files.h"

#include <gtest/gtest.h>

namespace catalogo::testing {
namespace {

TEST(BadFiles, MutatedFilesAreRefusedWithTheirPlaceOrLoadedNeverACrash) {
  BadFileOptions options;
  options.seed = 20261222;
  options.files = 60;
  const BadFileResult result = run_bad_files(CATALOGO_BINARY, options);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.tried, 180);
  // The mutations are bad ones, mostly refused, and the refusals mostly say where.
  EXPECT_GT(result.refused, result.tried / 2);
  EXPECT_GT(result.placed, result.refused / 4);
}

}  // namespace
}  // namespace catalogo::testing
