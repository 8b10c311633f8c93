// What the benchmarks that set an earlier build beside this one share: the programs compared
// (--before's binary first, then this tree's), the one-way delays of --delays, and a run's way
// to the database (on the server store through a latency proxy of that delay, which counts
// the round trips; the embedded store is reached directly, once, with no delay).
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/latency_proxy.h"

namespace catalogo::testing {

struct ComparedProgram {
  const char* label;
  std::string binary;
};

inline std::vector<ComparedProgram> compared_programs(const std::string& before, const std::string& after) {
  std::vector<ComparedProgram> programs;
  if (!before.empty()) programs.push_back({"before", before});
  programs.push_back({"after", after});
  return programs;
}

inline bool names_server_database(const std::string& database) {
  return database.starts_with("postgresql:") || database.starts_with("postgres:");
}

// The delays of a --delays list ("0,1,5"), in milliseconds each way; the embedded store has
// the one run without a proxy (-1).
inline std::vector<int> delays_of(const std::string& list, const std::string& database) {
  if (!names_server_database(database)) return {-1};
  std::vector<int> delays;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) delays.push_back(std::atoi(item.c_str()));
  return delays;
}

// The database as a run reaches it, with the proxy in between on the server store.
struct ReachedDatabase {
  std::unique_ptr<LatencyProxy> proxy;
  std::string database;
};

inline ReachedDatabase reach_database(const std::string& database, int delay) {
  ReachedDatabase reached{nullptr, database};
  if (names_server_database(database)) {
    reached.proxy =
        std::make_unique<LatencyProxy>(LatencyProxy::upstream_of(database), std::chrono::microseconds(delay * 1000));
    reached.database = LatencyProxy::uri_through(database, reached.proxy->port());
  }
  return reached;
}

}  // namespace catalogo::testing
