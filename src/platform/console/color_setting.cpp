#include "platform/console/color_setting.h"

#include <vector>

#include "platform/common/trim.h"

namespace catalogo {
namespace {

constexpr std::array<std::uint8_t, 5> kStartValue = {0x07, 0x70, 0x00, 0x00, 0x70};

// Colour number of a part: B, G and R combine, W is all three, N is none, in either case.
// Characters that name no colour ("+", "*", blanks) add nothing here.
std::uint8_t part_colour(std::string_view part) {
  constexpr std::string_view kLetters = "BGRW";
  constexpr std::uint8_t kValues[] = {1, 2, 4, 7};
  std::uint8_t colour = 0;
  for (char c : part) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    const auto letter = kLetters.find(upper);
    if (letter != std::string_view::npos) {
      colour |= kValues[letter];
    }
  }
  return colour;
}

std::vector<std::string_view> split_entries(std::string_view text) {
  std::vector<std::string_view> entries;
  for (;;) {
    const auto comma = text.find(',');
    entries.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      return entries;
    }
    text.remove_prefix(comma + 1);
  }
}

// Letters naming colours 0-7, read back by part_colour.
constexpr const char* kLetters[] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

}  // namespace

ColorSetting::ColorSetting() : attrs_(kStartValue) {}

std::uint8_t ColorSetting::parse_entry(std::string_view entry) {
  const auto slash = entry.find('/');
  const std::string_view foreground = entry.substr(0, slash);
  const std::string_view background = slash == std::string_view::npos ? std::string_view{} : entry.substr(slash + 1);
  std::uint8_t attr = static_cast<std::uint8_t>(part_colour(foreground) | (part_colour(background) << 4));
  if (entry.find('+') != std::string_view::npos) {
    attr |= 0x08;
  }
  if (entry.find('*') != std::string_view::npos) {
    attr |= 0x80;
  }
  return attr;
}

std::string ColorSetting::entry_text(std::uint8_t attr) {
  std::string text = kLetters[attr & 0x07];
  if (attr & 0x08) {
    text += '+';
  }
  text += '/';
  text += kLetters[(attr >> 4) & 0x07];
  if (attr & 0x80) {
    text += '*';
  }
  return text;
}

void ColorSetting::apply(std::string_view text) {
  if (text.empty()) {
    attrs_ = kStartValue;
    return;
  }
  const auto entries = split_entries(text);
  for (std::size_t i = 0; i < entries.size() && i < attrs_.size(); ++i) {
    // An entry of blanks only counts as empty: it leaves its position, like ",,".
    const std::string entry = ALLTRIM(entries[i]);
    if (!entry.empty()) {
      attrs_[i] = parse_entry(entry);
    }
  }
  if (entries.size() == 2 || entries.size() == 3) {
    attrs_[kUnselected - 1] = attrs_[kEnhanced - 1];
  }
}

std::string ColorSetting::text() const {
  std::string text;
  for (std::size_t i = 0; i < attrs_.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    text += entry_text(attrs_[i]);
  }
  return text;
}

}  // namespace catalogo
