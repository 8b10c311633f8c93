// The single-byte code pages that legacy tables are written in (437, 850, 1252) and their
// mapping to Unicode, so that import can read a table in any of them. Code page 437 is the
// program's own (platform/common/cp437.h); the other two are tables generated once from
// Python's codecs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace catalogo::code_pages {

// 437, 850 or 1252 as given; nullopt for any other number.
std::optional<int> supported(int code_page);

// The code point of a byte. Byte 0x00 reads as a blank (legacy tables pad with it); in code
// page 1252 the five unassigned bytes read as the C1 controls of the same value.
// REQUIRES: supported(code_page).
char32_t to_unicode(int code_page, std::uint8_t byte);

// A text in that code page as UTF-8.
std::string to_utf8(int code_page, std::string_view text);

// The plain form that transliteration writes, in code page 437: for a letter of Latin-1 or
// Windows-1252 that code page 437 has no form for (Á, Í, Ó, Ú, Ã, Š …), the letter without
// its mark ("A", "I", "O", "U", "A", "S"); for the dashes, quotes, ellipsis and non-breaking
// space that spreadsheets put in by themselves (– — ‘ ’ “ ” … U+00A0), "-", "'", "\"", "..."
// and " ". nullopt for any other code point. The one table for every transliteration.
std::optional<std::string_view> nearest_cp437_form(char32_t code_point);

}  // namespace catalogo::code_pages
