// Key scripts for the tests of dialogs: a list of key codes, the codes that type a text, and
// lists joined with +.
#pragma once

#include <string_view>
#include <vector>

namespace catalogo::testing {

using Keys = std::vector<int>;

// The keys that type a code page 437 text.
inline Keys typed(std::string_view text) {
  Keys keys;
  for (const char ch : text) keys.push_back(static_cast<unsigned char>(ch));
  return keys;
}

inline Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace catalogo::testing
