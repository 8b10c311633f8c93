// The long forms of the fuzzing and the soak, run by make soak:
//   catalogo_fuzz keys SEED COUNT STORE      COUNT keys from SEED into the browse
//   catalogo_fuzz soak SESSIONS SECONDS STORE  the concurrency soak
//   catalogo_fuzz files SEED SECONDS PROGRAM   mutated files through PROGRAM's import and update
// STORE is embedded or server. Prints the figures; exits 1 on the first broken check, with
// what broke (for keys, the seed and the screen).
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/bad_files.h"
#include "fuzz/key_fuzz.h"
#include "soak/soak.h"

namespace {

using catalogo::testing::Store;

int keys(std::uint64_t seed, std::int64_t count, Store store, const std::string& name) {
  catalogo::testing::KeyFuzzOptions options;
  options.seed = seed;
  options.keys = count;
  options.store = store;
  const auto result = catalogo::testing::run_key_fuzz(options);
  std::cout << "keys " << name << " seed " << seed << ": " << result.keys_taken << " keys taken, " << result.writes
            << " writes, " << result.deletions << " accounts marked, " << result.browses << " browses\n";
  if (result.failure.empty()) return 0;
  std::cout << result.failure << "\n";
  return 1;
}

int soak(int sessions, int seconds, Store store, const std::string& name) {
  catalogo::testing::SoakOptions options;
  options.store = store;
  options.sessions = sessions;
  options.length = std::chrono::seconds(seconds);
  const auto result = catalogo::testing::run_soak(options);
  std::cout << "soak " << name << ": " << sessions << " sessions x " << seconds << " s, " << result.keys
            << " keys taken, " << result.descriptions << " descriptions written under lock, " << result.busy
            << " locks refused, " << result.marked << " accounts marked\n";
  if (result.failure.empty()) return 0;
  std::cout << result.failure << "\n";
  return 1;
}

int files(std::uint64_t seed, int seconds, const std::string& program) {
  catalogo::testing::BadFileOptions options;
  options.seed = seed;
  options.length = std::chrono::seconds(seconds);
  const auto result = catalogo::testing::run_bad_files(program, options);
  std::cout << "files seed " << seed << ": " << result.tried << " tried, " << result.refused << " refused ("
            << result.placed << " naming a line or record); peak " << result.peak_kb << " kB (on "
            << result.peak_file_bytes << " bytes); largest file " << result.largest_file_bytes << " bytes, "
            << result.largest_file_peak_kb << " kB\n";
  if (result.failure.empty()) return 0;
  std::cout << result.failure << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "files") return files(std::stoull(args[1]), std::stoi(args[2]), args[3]);
  if (args.size() != 4 || (args[0] != "keys" && args[0] != "soak") || (args[3] != "embedded" && args[3] != "server")) {
    std::cerr << "usage: catalogo_fuzz keys SEED COUNT embedded|server\n"
                 "       catalogo_fuzz soak SESSIONS SECONDS embedded|server\n"
                 "       catalogo_fuzz files SEED SECONDS PROGRAM\n";
    return 2;
  }
  const Store store = args[3] == "server" ? Store::Server : Store::Embedded;
  if (args[0] == "keys") return keys(std::stoull(args[1]), std::stoll(args[2]), store, args[3]);
  return soak(std::stoi(args[1]), std::stoi(args[2]), store, args[3]);
}
