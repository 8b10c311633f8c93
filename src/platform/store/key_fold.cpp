#include "platform/store/key_fold.h"

#include "platform/common/cp437.h"

namespace catalogo {
namespace {

constexpr FoldedLetter kFolded[] = {
    {U'á', U'Á'}, {U'é', U'É'}, {U'í', U'Í'}, {U'ó', U'Ó'}, {U'ú', U'Ú'}, {U'ñ', U'Ñ'}, {U'ü', U'Ü'},
    {U'ç', U'Ç'}, {U'â', U'Â'}, {U'ä', U'Ä'}, {U'à', U'À'}, {U'å', U'Å'}, {U'ê', U'Ê'}, {U'ë', U'Ë'},
    {U'è', U'È'}, {U'ï', U'Ï'}, {U'î', U'Î'}, {U'ì', U'Ì'}, {U'æ', U'Æ'}, {U'ô', U'Ô'}, {U'ö', U'Ö'},
    {U'ò', U'Ò'}, {U'û', U'Û'}, {U'ù', U'Ù'}, {U'ÿ', U'Ÿ'},
};

char32_t fold(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
  for (const auto& letter : kFolded) {
    if (letter.lower == c) return letter.upper;
  }
  return c;
}

}  // namespace

std::span<const FoldedLetter> folded_letters() { return kFolded; }

std::string fold_utf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto step = cp437::decode_utf8(utf8);
    if (step.length == 0 || step.code_point == U'\uFFFD') {
      // Not well-formed: kept byte for byte, as the SQL replace() keeps it.
      const std::size_t length = step.length == 0 ? utf8.size() : step.length;
      out.append(utf8.substr(0, length));
      utf8.remove_prefix(length);
      continue;
    }
    cp437::append_utf8(out, fold(step.code_point));
    utf8.remove_prefix(step.length);
  }
  return out;
}

}  // namespace catalogo
