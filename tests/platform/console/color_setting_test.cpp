// Colour-setting texts: the attribute one entry names, which positions a text changes, and
// the text read back restoring every position.
#include "platform/console/color_setting.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/console/console.h"

namespace catalogo {
namespace {

using Attrs = std::array<std::uint8_t, 5>;

// attr() counts positions from 1 and the array from 0, so element 0 holds position 1. Expected
// lists can then be written in the order a setting text names its positions.
Attrs attrs_of(const ColorSetting& setting) {
  Attrs out{};
  for (int p = 1; p <= 5; ++p) {
    out[p - 1] = setting.attr(p);
  }
  return out;
}

struct EntryCase {
  const char* entry;
  std::uint8_t attr;
};
// GoogleTest finds this overload by the parameter's type and uses it to show the case in its
// output; without it the struct would be printed as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << '"' << c.entry << '"'; }

class EntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, NamesTheAttribute) {
  EXPECT_EQ(ColorSetting::parse_entry(GetParam().entry), GetParam().attr) << GetParam().entry;
  // Applied as a one-entry text it becomes the standard colour.
  ColorSetting setting;
  setting.apply(GetParam().entry);
  EXPECT_EQ(setting.attr(ColorSetting::kStandard), GetParam().attr) << GetParam().entry;
}

// Colour letters combine as bits, with B = 1, G = 2 and R = 4, so their order cannot matter:
// "GB/RB" has foreground 3 and background 5, giving 0x53. "+" and "*" act on the whole entry,
// whichever side of the slash they stand on.
INSTANTIATE_TEST_SUITE_P(ColorSetting, EntryTest,
                         testing::Values(
                             // The palette's entries and the texts written out in full.
                             EntryCase{"W+/B", 0x1F}, EntryCase{"/W", 0x70}, EntryCase{"B", 0x01},
                             EntryCase{"W+/R", 0x4F}, EntryCase{"W+/BG", 0x3F}, EntryCase{"W+/W", 0x7F},
                             EntryCase{"W+/", 0x0F}, EntryCase{"W+/BR", 0x5F}, EntryCase{"W+/GR", 0x6F},
                             EntryCase{"W+*/W", 0xFF}, EntryCase{"W+*/BG", 0xBF}, EntryCase{"W+*/BR", 0xDF},
                             EntryCase{"W+*/R", 0xCF}, EntryCase{"W/B", 0x17}, EntryCase{"W/N", 0x07},
                             // Letters in any order and case.
                             EntryCase{"GB/RB", 0x53}, EntryCase{"bg/br", 0x53}, EntryCase{"RG/rG", 0x66},
                             EntryCase{"w/b", 0x17}, EntryCase{"BGR/N", 0x07}, EntryCase{"N/GRB", 0x70},
                             // "+" and "*" anywhere in the entry.
                             EntryCase{"+W/B", 0x1F}, EntryCase{"W/B+", 0x1F}, EntryCase{"W/+B", 0x1F},
                             EntryCase{"*W+/R", 0xCF}, EntryCase{"W+/R*", 0xCF}, EntryCase{"W/*R", 0xC7},
                             EntryCase{"*/", 0x80}, EntryCase{"+", 0x08},
                             // Empty parts and no slash.
                             EntryCase{"/", 0x00}, EntryCase{"G/", 0x02}, EntryCase{"R", 0x04}, EntryCase{"GR+", 0x0E},
                             EntryCase{"N/N", 0x00}));

struct TextCase {
  const char* name;
  const char* before;  // applied to the start value first
  const char* text;
  Attrs expected;
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class TextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextTest, SetsThePositions) {
  ColorSetting setting;
  // Apply "before" first so that the second text meets known old values; a position that is kept
  // then differs from one that is reset. An empty "before" leaves the start value.
  setting.apply(GetParam().before);
  setting.apply(GetParam().text);
  EXPECT_EQ(attrs_of(setting), GetParam().expected) << setting.text();
}

// A setting with five different positions, applied first in most cases.
constexpr const char* kMixed = "W+/B,N/W,B/G,R/N,GR/B";

// kMixed gives {0x1F, 0x70, 0x21, 0x04, 0x16}. Two or three entries copy position 2 into 5, while
// one or four leave 5 alone. Empty entries count towards that number but keep their own position:
// "W/B," has two, so 0x70 stays in position 2 and is copied to 5.
INSTANTIATE_TEST_SUITE_P(
    ColorSetting, TextTest,
    testing::Values(
        TextCase{"start_value", "", "", {0x07, 0x70, 0x00, 0x00, 0x70}},
        TextCase{"empty_text_resets", kMixed, "", {0x07, 0x70, 0x00, 0x00, 0x70}},
        TextCase{"one_entry_leaves_the_rest", kMixed, "W+/BG", {0x3F, 0x70, 0x21, 0x04, 0x16}},
        TextCase{"two_entries_copy_position_2_into_5", kMixed, "W+/W,W+/", {0x7F, 0x0F, 0x21, 0x04, 0x0F}},
        TextCase{"three_entries_copy_position_2_into_5", kMixed, "W/B,GR+/R,B", {0x17, 0x4E, 0x01, 0x04, 0x4E}},
        TextCase{"empty_second_entry_counts_and_copies_old_2", kMixed, "W/B,", {0x17, 0x70, 0x21, 0x04, 0x70}},
        TextCase{"empty_entries_only", kMixed, ",,", {0x1F, 0x70, 0x21, 0x04, 0x70}},
        TextCase{"blank_entry_is_empty", kMixed, " , W+/R", {0x1F, 0x4F, 0x21, 0x04, 0x4F}},
        TextCase{"four_entries_leave_5", kMixed, "R/G,,,B", {0x24, 0x70, 0x21, 0x01, 0x16}},
        TextCase{"five_entries_name_5", kMixed, "W/N,N/W,N/N,N/N,W+/R", {0x07, 0x70, 0x00, 0x00, 0x4F}},
        TextCase{"empty_fifth_entry_leaves_5", kMixed, "B,G,R,W,", {0x01, 0x02, 0x04, 0x07, 0x16}},
        TextCase{"entries_past_5_ignored", kMixed, "B,G,R,W,N,W+/R", {0x01, 0x02, 0x04, 0x07, 0x00}},
        TextCase{"browse_colour_table", "", "W+/B,/W,B,W+/R,W/B", {0x1F, 0x70, 0x01, 0x4F, 0x17}}),
    [](const testing::TestParamInfo<TextCase>& p) { return std::string(p.param.name); });

TEST(ColorSettingText, EveryAttributeReadsBackExactly) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<std::uint8_t>(a);
    EXPECT_EQ(ColorSetting::parse_entry(ColorSetting::entry_text(attr)), attr) << ColorSetting::entry_text(attr);
  }
}

TEST(ColorSettingText, TextRestoresAllFivePositions) {
  for (const char* setting_text : {"", kMixed, "W+*/R,GR+/BG*,N/N,B/W,RB/G", "/W,W+/", "W+/W,W+/,,,B*"}) {
    ColorSetting original;
    original.apply(setting_text);
    // Applied over a different setting, the text read back gives every position again.
    ColorSetting other;
    // "R/R" sets all five positions to 0x44, a value none of the originals holds, so a position
    // that the text fails to restore shows up.
    other.apply("R/R,R/R,R/R,R/R,R/R");
    other.apply(original.text());
    EXPECT_EQ(attrs_of(other), attrs_of(original)) << original.text();
  }
}

TEST(ColorSettingText, SetcolorReturnsThePreviousSettingAndItRestores) {
  Console console;
  const std::string start = console.SETCOLOR();
  EXPECT_EQ(console.SETCOLOR(kMixed), start);
  const std::string mixed = console.SETCOLOR();
  // Keep the attributes as well as the text, so that the restore is also checked on the colours
  // themselves.
  const Attrs mixed_attrs = attrs_of(console.colors());
  // A dialog: reads the setting, sets its own (two entries, which also moves position 5).
  const std::string saved = console.SETCOLOR("W+/W,W+/");
  EXPECT_EQ(saved, mixed);
  // Without a real change here, the restore check below would pass even if SETCOLOR(saved) did
  // nothing.
  EXPECT_NE(attrs_of(console.colors()), mixed_attrs);
  // The saved text has to carry all five positions: a two-entry text would leave 3 and 4 alone and
  // copy position 2 into 5, losing the 0x16 that was there.
  console.SETCOLOR(saved);
  EXPECT_EQ(attrs_of(console.colors()), mixed_attrs);
  EXPECT_EQ(console.SETCOLOR(), mixed);
}

}  // namespace
}  // namespace catalogo
