// A test run once on each store: the embedded one, and the server that make test starts; the
// server's run is skipped when there is none.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/catalogue_fixture.h"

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

inline auto each_store() { return ::testing::Values(Store::Embedded, Store::Server); }

inline std::string store_text(Store store) { return store == Store::Embedded ? "Embedded" : "Server"; }
inline void PrintTo(Store store, std::ostream* out) { *out << store_text(store); }
inline std::string store_name(const ::testing::TestParamInfo<Store>& info) { return store_text(info.param); }

}  // namespace catalogo::testing
