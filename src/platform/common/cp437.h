// Code page 437, the character set of every text the program holds, and its mapping to
// Unicode. The store converts at its boundary (texts are UTF-8 there), the terminal shows
// each byte as its glyph, and the keyboard turns typed UTF-8 characters into bytes.
// Bytes 0x01-0x1F and 0x7F map to the IBM graphic glyphs (☺ … ▼, ⌂), so that every byte
// has a visible form and every text round-trips exactly; 0x00 maps to a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace catalogo::cp437 {

// The Unicode code point shown for a code page 437 byte.
char32_t to_unicode(std::uint8_t byte);

// The byte for a code point, or nothing when code page 437 has no such character.
// Besides the glyphs of to_unicode, the C0 controls U+0001-U+001F and U+007F map to
// their own byte values.
std::optional<std::uint8_t> from_unicode(char32_t code_point);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t code_point);

// A code page 437 text as UTF-8.
std::string to_utf8(std::string_view text);

// A UTF-8 text as code page 437. A character with no code page 437 form, and any byte
// that is not well-formed UTF-8, becomes "?". `lossy`, when given, tells whether that
// happened.
std::string from_utf8(std::string_view utf8, bool* lossy = nullptr);

// Decodes one UTF-8 character from the front of `in`. Returns the code point and the
// number of bytes taken; 0 bytes when `in` holds only the start of a character (more must
// be read), and {U+FFFD, 1} for a byte that cannot start or continue one.
struct Utf8Step {
  char32_t code_point;
  std::size_t length;
};
Utf8Step decode_utf8(std::string_view in);

}  // namespace catalogo::cp437
