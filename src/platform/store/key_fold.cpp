/*
 * Folds UTF-8 text to the capitals that folded keys are made of. One table holds the letters
 * beyond a-z; fold_utf8 looks them up in it and folded_letters hands the same table to callers, so
 * a letter added or changed there alters both, and keys already stored under the old table would
 * no longer match.
 */
#include "platform/store/key_fold.h"

#include "platform/common/cp437.h"

namespace catalogo {
namespace {

// Bytewise, "NUBE" (4E 55) comes before Ñ (4E 7F), and both before "ORO" (4F).
constexpr std::string_view kEnye = "N\x7F";

constexpr FoldedLetter kFolded[] = {
    {U'á', "A"},   {U'à', "A"},   {U'â', "A"}, {U'ä', "A"}, {U'å', "A"}, {U'Á', "A"}, {U'À', "A"},  {U'Â', "A"},
    {U'Ä', "A"},   {U'Å', "A"},   {U'é', "E"}, {U'è', "E"}, {U'ê', "E"}, {U'ë', "E"}, {U'É', "E"},  {U'È', "E"},
    {U'Ê', "E"},   {U'Ë', "E"},   {U'í', "I"}, {U'ì', "I"}, {U'î', "I"}, {U'ï', "I"}, {U'Í', "I"},  {U'Ì', "I"},
    {U'Î', "I"},   {U'Ï', "I"},   {U'ó', "O"}, {U'ò', "O"}, {U'ô', "O"}, {U'ö', "O"}, {U'Ó', "O"},  {U'Ò', "O"},
    {U'Ô', "O"},   {U'Ö', "O"},   {U'ú', "U"}, {U'ù', "U"}, {U'û', "U"}, {U'ü', "U"}, {U'Ú', "U"},  {U'Ù', "U"},
    {U'Û', "U"},   {U'Ü', "U"},   {U'ç', "C"}, {U'Ç', "C"}, {U'ÿ', "Y"}, {U'Ÿ', "Y"}, {U'æ', "AE"}, {U'Æ', "AE"},
    {U'ñ', kEnye}, {U'Ñ', kEnye},
};

}  // namespace

std::span<const FoldedLetter> folded_letters() { return kFolded; }

std::string fold_utf8(std::string_view utf8) {
  std::string out;
  // Enough for the whole result: each letter in the table takes two bytes in UTF-8 and its key at
  // most two.
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto step = cp437::decode_utf8(utf8);
    // A length of 0 takes the whole rest of the text, so the loop still ends. A genuine U+FFFD in
    // the text comes this way too and is kept.
    if (step.length == 0 || step.code_point == U'\uFFFD') {
      // Not well-formed: kept byte for byte, as the SQL replace() keeps it.
      const std::size_t length = step.length == 0 ? utf8.size() : step.length;
      out.append(utf8.substr(0, length));
      utf8.remove_prefix(length);
      continue;
    }
    const char32_t c = step.code_point;
    utf8.remove_prefix(step.length);
    if (c >= U'a' && c <= U'z') {
      out += static_cast<char>(c - U'a' + U'A');
      continue;
    }
    const FoldedLetter* letter = nullptr;
    for (const auto& candidate : kFolded) {
      // Each letter appears once in the table, so running on after a match changes nothing.
      if (candidate.letter == c) letter = &candidate;
    }
    if (letter != nullptr) {
      out += letter->key;
    } else {
      cp437::append_utf8(out, c);
    }
  }
  return out;
}

}  // namespace catalogo
