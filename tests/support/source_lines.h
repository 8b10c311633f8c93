// Where a statement stands in the program's own sources, so that a test of the error report
// names the line it expects without a number that the next edit to that file would move.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace catalogo::testing {

// The number (1 …) of the first line of src/`module` ("app/startup.cpp") holding `text`;
// 0 when none does.
inline int line_holding(std::string_view module, std::string_view text) {
  const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::ifstream in(root / "src" / module);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

}  // namespace catalogo::testing
