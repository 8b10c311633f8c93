// The palette: nineteen shared variables, their texts and the attributes those texts apply.
#include "screen/palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console/color_setting.h"
#include "platform/runtime/template.h"

namespace catalogo {
namespace {

struct Entry {
  const char* name;
  const char* text;
  std::uint8_t attr;
};

// COLOR18 is left out because it holds a logical value and not a colour text; the test checks it
// separately.
constexpr Entry kPalette[] = {
    {"COLOR1", "W+/B", 0x1F},   {"COLOR2", "/W", 0x70},      {"COLOR3", "B", 0x01},      {"COLOR4", "W+/R", 0x4F},
    {"COLOR5", "W+/BG", 0x3F},  {"COLOR6", "W+/W", 0x7F},    {"COLOR7", "W+/R", 0x4F},   {"COLOR8", "W+/B", 0x1F},
    {"COLOR9", "W+/", 0x0F},    {"COLOR10", "W+/BR", 0x5F},  {"COLOR11", "W+/GR", 0x6F}, {"COLOR12", "W+*/W", 0xFF},
    {"COLOR13", "W+/W", 0x7F},  {"COLOR14", "W+*/BG", 0xBF}, {"COLOR15", "/W", 0x70},    {"COLOR16", "W+*/BR", 0xDF},
    {"COLOR17", "W+*/R", 0xCF}, {"COLOR19", "W/B", 0x17},
};

TEST(Palette, HoldsEveryColourAndItsAttribute) {
  Variables vars;
  Variables::Activation main_routine(vars, "MAIN");
  fill_palette(vars);
  // The lookups run inside a second, nested activation, so they prove that what MAIN filled in is
  // visible to a routine it calls.
  Variables::Activation called(vars, "MODICAT");
  for (const Entry& e : kPalette) {
    const std::string* text = vars.get<std::string>(e.name);
    ASSERT_NE(text, nullptr) << e.name;
    EXPECT_EQ(*text, e.text) << e.name;
    EXPECT_EQ(ColorSetting::parse_entry(*text), e.attr) << e.name;
  }
  ASSERT_NE(vars.get<bool>("COLOR18"), nullptr);
  // The lower-case name must find the same variable, since the templates below write their names
  // in lower case.
  EXPECT_TRUE(*vars.get<bool>("color18"));
  // The names just outside the numbering, 0 and 20, must not exist.
  EXPECT_EQ(vars.find("COLOR0"), nullptr);
  EXPECT_EQ(vars.find("COLOR20"), nullptr);
}

TEST(Palette, TemplatesApplyTheColoursTheScreensExpect) {
  Variables vars;
  Variables::Activation main_routine(vars, "MAIN");
  fill_palette(vars);
  ColorSetting setting;
  // Each &name is replaced by the text of that variable, so this applies "W+/B,/W".
  setting.apply(expand_template("&color1,&color2", vars));
  const std::string before = setting.text();
  // One entry: the enhanced and unselected colours stay.
  setting.apply(expand_template("&color5", vars));
  EXPECT_EQ(setting.attr(ColorSetting::kStandard), 0x3F);
  EXPECT_EQ(setting.attr(ColorSetting::kEnhanced), 0x70);
  // The first template gave no fifth entry, so this colour took the value of the second one, 0x70,
  // and the one-entry setting left it there.
  EXPECT_EQ(setting.attr(ColorSetting::kUnselected), 0x70);
  // Two entries: position 5 follows position 2.
  setting.apply(expand_template("&color6,&color9", vars));
  EXPECT_EQ(setting.attr(ColorSetting::kStandard), 0x7F);
  EXPECT_EQ(setting.attr(ColorSetting::kEnhanced), 0x0F);
  EXPECT_EQ(setting.attr(ColorSetting::kUnselected), 0x0F);
  // The browse's colour table names all five.
  setting.apply(expand_template("&color1,&color2,&color3,&color4,&color19", vars));
  // Positions count from 1, hence p - 1 in the array. With a fifth entry given, the unselected
  // colour is 0x17 from COLOR19 and no longer copies position 2.
  for (int p = 1; p <= 5; ++p) {
    const std::uint8_t expected[] = {0x1F, 0x70, 0x01, 0x4F, 0x17};
    EXPECT_EQ(setting.attr(p), expected[p - 1]) << p;
  }
  EXPECT_NE(setting.text(), before);
}

}  // namespace
}  // namespace catalogo
