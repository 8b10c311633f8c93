// The concurrency soak: sessions in processes of their own on one copy of the demo catalogue
// for a given time. Half browse (the key fuzzer's stream through CATBROW and its dialogs:
// deletions, searches, the calculator), half edit descriptions under the record lock as the
// edit dialog does, every description written noted in a shared file under its lock. Once
// all are over, the table is checked: changed only as users may change it, no account with
// subaccounts or movements marked, the last description noted for each record the one it
// holds, no lock left behind, and the store consistent.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "support/catalogue_fixture.h"

namespace catalogo::testing {

struct SoakOptions {
  Store store = Store::Embedded;
  int sessions = 16;
  std::chrono::seconds length{10};
  std::uint64_t seed = 1;
};

struct SoakResult {
  std::int64_t keys = 0;          // keys the browsing sessions took
  std::int64_t descriptions = 0;  // descriptions written under a lock
  std::int64_t busy = 0;          // locks refused because another session held the record
  std::int64_t marked = 0;        // accounts marked by the sessions
  std::string failure;            // "" when every session and every check held
};

SoakResult run_soak(const SoakOptions& options);

}  // namespace catalogo::testing
