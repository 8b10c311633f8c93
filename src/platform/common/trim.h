// The runtime's blank trimming of texts: RTRIM drops the trailing blanks, ALLTRIM the leading
// and the trailing ones. Only the blank (32) counts; other bytes are kept.
#pragma once

#include <string>
#include <string_view>

namespace catalogo {

inline std::string RTRIM(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

inline std::string ALLTRIM(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : RTRIM(text.substr(first));
}

}  // namespace catalogo
