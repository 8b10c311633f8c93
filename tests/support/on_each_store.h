// A test run once on each store (stores.h): the embedded one, and the server that make test
// starts; the server's run is skipped when there is none.
#pragma once

#include <gtest/gtest.h>

#include "support/catalogue_fixture.h"
#include "support/stores.h"

namespace catalogo::testing {

class OnEachStore : public ::testing::TestWithParam<Store> {
 protected:
  // A fixture of its own calls this first and returns when IsSkipped().
  void SetUp() override {
    if (GetParam() == Store::Server && !server_available()) {
      GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    }
  }
};

}  // namespace catalogo::testing
