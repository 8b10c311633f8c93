// The stores a test runs on, one parameter for every suite that runs on both: the embedded
// store always, the server that make test starts when there is one (CATALOGO_TEST_PG_URI).
// Header only and free of the program's libraries, so that the store's own tests use it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace catalogo::testing {

enum class Store { Embedded, Server };

// Whether the test server that make test starts is there.
inline bool server_available() {
  const char* uri = std::getenv("CATALOGO_TEST_PG_URI");
  return uri != nullptr && *uri != '\0';
}

// The parameter of a suite run on each store, with its name.
inline auto each_store() { return ::testing::Values(Store::Embedded, Store::Server); }

inline std::string store_text(Store store) { return store == Store::Embedded ? "Embedded" : "Server"; }
inline void PrintTo(Store store, std::ostream* out) { *out << store_text(store); }
inline std::string store_name(const ::testing::TestParamInfo<Store>& info) { return store_text(info.param); }

}  // namespace catalogo::testing
