// The main screen frame and the Spanish day names.
#include "app/pant.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/console/color_setting.h"
#include "platform/terminal/key_codes.h"
#include "support/source_lines.h"

namespace catalogo {
namespace {

using testing::all_attr;
using testing::cells_text;
using testing::MainVariables;
using testing::TestRuntime;

// Checks seven consecutive dates, one for each weekday from Sunday to Saturday, so an offset in
// the day table would fail on every row.
TEST(NOMDIA, NamesEveryDayOfTheWeekInSpanish) {
  // Accented letters are single bytes written as hex escapes. The last name is cut into two
  // literals because a hex escape swallows every hex digit that follows, and b, a and d are hex
  // digits.
  struct Case {
    Date date;
    const char* name;
  } cases[] = {
      {{2008, 5, 18}, "Domingo"},
      {{2008, 5, 19}, "Lunes"},
      {{2008, 5, 20}, "Martes"},
      {{2008, 5, 21}, "Mi\x82rcoles"},
      {{2008, 5, 22}, "Jueves"},
      {{2008, 5, 23}, "Viernes"},
      {{2008, 5, 24},
       "S\xA0"
       "bado"},
  };
  for (const auto& c : cases) EXPECT_EQ(NOMDIA(c.date), c.name) << c.date.day;
}

TEST(NOMDIA, WithoutADateNamesToday) {
  TestRuntime runtime;  // its clock stands on Wednesday 2008-05-21
  EXPECT_EQ(NOMDIA(runtime.rt), "Mi\x82rcoles");
}

TEST(PANT, WithoutTheCompanyNameReportsTheMissingVariable) {
  // Run outside MAIN: NOMEMP was never created. The handler's box names it; Quit reports PANT.
  TestRuntime runtime(/*with_error_box=*/true);
  // Stands in for the caller, so that the report can name MAIN in its "Called from" line.
  Variables::Activation outer(runtime.variables, "MAIN");
  runtime.terminal.key(key::kEnter);  // Quit, the only choice
  // The line is looked up by its text, so edits elsewhere in pant.cpp don't break the test;
  // rewording that statement does.
  const int read_line = testing::line_holding("app/pant.cpp", "value<std::string>(\"NOMEMP\"");
  ASSERT_GT(read_line, 0);
  // Counts from this line to the PANT call two lines below; a line inserted between them makes the
  // expected number wrong.
  const int call_line = __LINE__ + 2;
  try {
    PANT(runtime.rt);
    FAIL() << "a missing variable must not be read";
  } catch (const ProgramQuit& quit) {
    const std::string first = "Error VARIABLES/1  Variable does not exist: NOMEMP\n\nError at PANT(" +
                              std::to_string(read_line) + ") in app/pant.cpp:\nCalled from : MAIN(" +
                              std::to_string(call_line) + ") in ";
    // rfind from position 0 matches only at the start, so this is a prefix test; the caller's file
    // path after "in " is left open.
    EXPECT_EQ(quit.report().rfind(first, 0), 0u) << quit.report();
  }
}

TEST(PANT, DrawsTheHeaderBandAndTheLegend) {
  TestRuntime runtime;
  // Must exist before PANT runs, which reads NOMEMP and raises an error when it is absent.
  MainVariables shared(runtime);
  PANT(runtime.rt);
  const Frame& s = runtime.console.frame();

  // 1 + 56 + 1 + 21 + 1 = 80 columns, which puts the vertical bars at columns 0, 57 and 79.
  EXPECT_EQ(cells_text(s, 0, 0, 80), "\xC9" + std::string(56, '\xCD') + "\xCB" + std::string(21, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 4, 0, 80), "\xC8" + std::string(56, '\xCD') + "\xCA" + std::string(21, '\xCD') + "\xBC");
  for (int row = 1; row <= 3; ++row) {
    for (int col : {0, 57, 79}) EXPECT_EQ(s.at(row, col).ch, 0xBA) << row << "," << col;
  }
  EXPECT_EQ(cells_text(s, 1, 2, 53), "Sistema de Contabilidad Norvaldi Ver. Profesional 2.0");
  EXPECT_EQ(cells_text(s, 2, 3, 10), " EMPRESA :");
  EXPECT_EQ(cells_text(s, 2, 13, 22), "Norvaldi, S.A. de C.V.");
  EXPECT_TRUE(all_attr(s, 2, 13, 22, 0x70));
  // The name fills columns 13 to 34, so the band's own colour resumes at 35 and runs to the
  // divider at 57.
  EXPECT_TRUE(all_attr(s, 2, 35, 22, 0x3F));
  EXPECT_EQ(cells_text(s, 1, 64, 8), "10:15:30");
  EXPECT_EQ(cells_text(s, 2, 64, 9), "Mi\x82rcoles");
  EXPECT_EQ(cells_text(s, 3, 64, 8), "05/21/08");
  // Row 2 is left out because the company name there has a colour of its own.
  for (int row : {0, 1, 3, 4}) EXPECT_TRUE(all_attr(s, row, 0, 80, 0x3F)) << row;
  EXPECT_TRUE(all_attr(s, 2, 0, 13, 0x3F));
  for (int row = 5; row <= 23; ++row) {
    EXPECT_EQ(cells_text(s, row, 0, 80), std::string(80, ' ')) << row;
    EXPECT_TRUE(all_attr(s, row, 0, 80, 0x1F)) << row;
  }
  EXPECT_EQ(cells_text(s, 24, 0, 80),
            "\xDB \x1B\x12\x1A Mueve Opci\xA2n \xDB \x11\xD9 Selecciona \xDB <Esc>Salir \xDB <F1>Ayuda \xDB "
            "<F10>Calculadora \xDB");
  EXPECT_TRUE(all_attr(s, 24, 0, 80, 0x4F));

  // COLOR1 standard, COLOR2 enhanced and unselected from here on.
  const ColorSetting& colors = runtime.console.colors();
  EXPECT_EQ(colors.attr(ColorSetting::kStandard), 0x1F);
  EXPECT_EQ(colors.attr(ColorSetting::kEnhanced), 0x70);
  EXPECT_EQ(colors.attr(ColorSetting::kUnselected), 0x70);
}

TEST(PANT, CentresTheDayNameByItsLength) {
  TestRuntime runtime;
  // This date differs from the runtime's clock, so the header must take its date from these
  // variables.
  MainVariables shared(runtime, {2008, 5, 19});  // a Monday
  PANT(runtime.rt);
  const Frame& s = runtime.console.frame();
  // The right-hand panel is 21 columns wide, from 58 to 78: (21 - 5) / 2 = 8 blanks on each side.
  // The nine-letter Wednesday gets 6, hence its column 64 in the test above.
  EXPECT_EQ(cells_text(s, 2, 58, 21), std::string(8, ' ') + "Lunes" + std::string(8, ' '));
  EXPECT_EQ(cells_text(s, 3, 64, 8), "05/19/08");
}

}  // namespace
}  // namespace catalogo
