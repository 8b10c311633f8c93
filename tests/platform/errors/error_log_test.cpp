// The error log: entries appended one after another, in the state folder when the working
// folder cannot be written.
#include "platform/errors/error_log.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace catalogo {
namespace {

using testing::read_file;
using testing::TempFolder;

TEST(ErrorLog, AppendsAndFallsBackToTheStateFolder) {
  TempFolder folder("catalogo-log");
  const auto unwritable = folder.path() / "no-such-folder";
  const auto state = folder.path() / "state";
  ErrorLog log(unwritable, state);
  const LocalDateTime when{{2026, 12, 22}, {9, 5, 1, 0}};
  auto first = log.append(when, "primero\n");
  auto second = log.append(when, "segundo\n");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, state / "catalogo-error.log");
  EXPECT_EQ(second, first);
  EXPECT_EQ(read_file(*first), "2026-12-22 09:05:01\nprimero\n\n2026-12-22 09:05:01\nsegundo\n\n");
}

}  // namespace
}  // namespace catalogo
