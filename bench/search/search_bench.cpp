// bench_search DATABASE [--before BINARY] [--after BINARY] [--delays MS,MS,...] [--repeat N] [--accounts N]
//
// Starts catalogo on DATABASE (a file or a postgresql:// URI; when its table is empty or
// missing, "catalogo init --generate N" fills it first, 1,000,000 accounts unless told) in a
// pseudo-terminal, with the statement counter preloaded (bench/common/statement_counter.cpp),
// and runs the searches as a user would, on accounts spread over the whole catalogue:
//   F2 hit   the sixteenth digit of an existing account to the browse showing it;
//   F2 miss  the fourth Enter (the key "0000000000000000") to "No Existe Cuenta", then the
//            key that dismisses it to the browse shown again;
//   F3       Enter after the first letters of a description, in lower case, to the browse
//            showing the account found in description order.
// For each: the time from the last key to the screen settling (median, 90th percentile,
// worst), the bytes the program wrote after that key, the statements it sent to the store
// for that key and, on the server store, the network round trips of that key.
//
// With --before, an earlier build of the program (bench/browse/before_after.sh makes one from
// a commit, with BENCH=bench_search) runs the same searches first and the figures stand side
// by side; --after sets another build in this tree's place. On the server store each run
// goes through a latency proxy (tests/support/latency_proxy.h) once for each delay of
// --delays (one way, in milliseconds; default 0), which counts the round trips. bench_dialog
// measures every other dialog step too.
#include <cstdio>

#include "common/dialog_driver.h"

namespace {

using namespace catalogo::bench;

int run(const Options& options) {
  const auto targets = spread_accounts(options.database, options.repeat, [](const Account&) { return true; });
  if (targets.empty()) {
    std::fprintf(stderr, "no accounts to search for in %s\n", options.database.c_str());
    return 1;
  }
  return run_compared(options, "searches",
                      [&](const std::string& binary, const std::string& database,
                          const catalogo::testing::LatencyProxy* proxy, std::vector<Series>& out) {
                        DialogDriver driver(binary, database, proxy);
                        out = {{"F2 hit", {}}, {"F2 miss: message", {}}, {"F2 miss: browse back", {}}, {"F3", {}}};
                        for (int i = 0; i < options.repeat; ++i) {
                          const Account& t = targets[static_cast<std::size_t>(i) % targets.size()];
                          Sample hit, message, back, name;
                          if (!search_number(driver, t, hit) || !search_miss(driver, message, back) ||
                              !search_description(driver, t, name)) {
                            return false;
                          }
                          out[0].samples.push_back(hit);
                          out[1].samples.push_back(message);
                          out[2].samples.push_back(back);
                          out[3].samples.push_back(name);
                        }
                        return true;
                      });
}

}  // namespace

int main(int argc, char** argv) { return bench_main(argc, argv, "bench_search", 30, run); }
