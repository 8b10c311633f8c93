/*
 * Answers whether a code is on the grouping-code list and whether its major part is one of six
 * contra-asset codes; the list is built-in text, parsed on the first question and searched by
 * bisection from then on.
 */
#include "catalog/grouping_codes.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace catalogo {

extern const std::string_view kGroupingCodesList;

namespace {

// The list's lines other than comments, sorted.
std::vector<std::string_view> parsed_codes() {
  std::vector<std::string_view> codes;
  std::string_view rest = kGroupingCodesList;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') codes.push_back(line);
  }
  // binary_search in is_grouping_code needs this order.
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace

bool is_grouping_code(std::string_view code) {
  static const std::vector<std::string_view> codes = parsed_codes();
  return !code.empty() && std::binary_search(codes.begin(), codes.end(), code);
}

bool is_contra_asset_code(std::string_view code) {
  static constexpr std::array<std::string_view, 6> kContraAssets = {"108", "116", "171", "172", "183", "189"};
  // Without a dot, find gives npos and substr keeps the whole code, so "171" and "171.01" both
  // compare as "171".
  const std::string_view major = code.substr(0, code.find('.'));
  return std::find(kContraAssets.begin(), kContraAssets.end(), major) != kContraAssets.end();
}

}  // namespace catalogo
