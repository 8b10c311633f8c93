// The console's colour list: five attributes addressed by position (1 standard, 2 enhanced,
// 3 border, 4 background, 5 unselected), set from and read back as colour-setting texts
// such as "W+/B,N/W,,,N/W".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace catalogo {

class ColorSetting {
 public:
  static constexpr int kStandard = 1;
  static constexpr int kEnhanced = 2;
  static constexpr int kBorder = 3;
  static constexpr int kBackground = 4;
  static constexpr int kUnselected = 5;

  // The start value, "W/N,N/W,N/N,N/N,N/W".
  ColorSetting();

  // Applies a colour-setting text with every rule of its format (letters in any order and
  // case, "+" and "*" anywhere in an entry, empty parts, entries without a slash, empty
  // entries, position 5 following position 2 after two or three entries, "" resetting).
  // An entry of blanks counts as empty; characters that name nothing are ignored; entries
  // past the fifth are ignored.
  void apply(std::string_view text);

  // A text naming all five positions; applying it restores them exactly.
  std::string text() const;

  // REQUIRES: 1 <= position <= 5.
  std::uint8_t attr(int position) const { return attrs_[position - 1]; }

  // The attribute one entry names ("W+/B" -> 0x1F), by the same rules as apply().
  static std::uint8_t parse_entry(std::string_view entry);
  // The entry text of an attribute ("W+/B" for 0x1F); parse_entry reads it back exactly.
  static std::string entry_text(std::uint8_t attr);

 private:
  std::array<std::uint8_t, 5> attrs_;
};

}  // namespace catalogo
