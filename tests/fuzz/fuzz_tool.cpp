// The long forms of the fuzzing, run by make soak: catalogo_fuzz keys SEED COUNT STORE plays
// COUNT keys from SEED into the browse on the store (embedded or server) and prints the
// figures; it exits 1 on the first broken check, with the seed and the screen.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/key_fuzz.h"

int main(int argc, char** argv) {
  using catalogo::testing::Store;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 4 || args[0] != "keys" || (args[3] != "embedded" && args[3] != "server")) {
    std::cerr << "usage: catalogo_fuzz keys SEED COUNT embedded|server\n";
    return 2;
  }
  catalogo::testing::KeyFuzzOptions options;
  options.seed = std::stoull(args[1]);
  options.keys = std::stoll(args[2]);
  options.store = args[3] == "server" ? Store::Server : Store::Embedded;
  const auto result = catalogo::testing::run_key_fuzz(options);
  std::cout << "keys " << args[3] << " seed " << options.seed << ": " << result.keys_taken << " keys taken, "
            << result.writes << " writes, " << result.deletions << " accounts marked, " << result.browses
            << " browses\n";
  if (!result.failure.empty()) {
    std::cout << result.failure << "\n";
    return 1;
  }
  return 0;
}
