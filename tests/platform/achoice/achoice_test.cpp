// The list picker over the virtual terminal: a table of key cases for where the highlight
// goes and what is returned, then the drawing (padding, untouched rows, colours, the
// highlight gone at the end), the cursor, LASTKEY, F1 and a list longer than its rectangle.
#include "platform/achoice/achoice.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/virtual_terminal.h"
#include "support/frame_text.h"

namespace catalogo {
namespace {

using testing::all_attr;
using testing::cells_text;

// Standard bright white on white, enhanced bright white on black.
constexpr const char* kColours = "W+/W,W+/";
// The background is the high digit and the text the low one: W+ is 15 and W is 7, giving 0x7F for
// W+/W, and 0x0F for W+ on black.
constexpr std::uint8_t kStandard = 0x7F;
constexpr std::uint8_t kEnhanced = 0x0F;

// Each entry is 11 characters, exactly columns 27 to 37, and the five fill rows 16 to 20, so this
// list never scrolls. The leading blank is part of the text and matters for the search by first
// letter.
const std::vector<std::string> kTypes = {" Activo    ", " Pasivo    ", " Capital   ", " Resultado ", " Orden     "};

class AchoiceTest : public ::testing::Test {
 protected:
  AchoiceTest() { console.SETCOLOR(kColours); }

  // The types in rows 16-20, columns 27-37.
  int run_types(int start = 1) { return ACHOICE(console, keyboard, 16, 27, 20, 37, kTypes, start); }

  VirtualTerminal terminal;
  Console console;
  // Declared last because it is built on the other two.
  Keyboard keyboard{terminal, console};
};

struct KeyCase {
  const char* name;
  std::vector<std::string> entries;
  // Entries count from 1. The cases with 0 and 9 show a start outside the list being brought to
  // the nearest end.
  int start;
  std::vector<int> keys;
  // The number of the chosen entry, counted from 1; 0 means the list was left without a choice.
  int result;
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// Beta and bravo share a first letter in different case. From alfa one B reaches 2 and a second
// reaches 3; from bravo the search wraps round to 2.
const std::vector<std::string> kLetters = {"alfa", "Beta", "bravo", "Carlos", "delta"};

// The lists are copied in here, so kTypes and kLetters have to be defined above it in order to be
// initialised first. The entries of kTypes begin with a blank, which is why the space key steps
// through them and wraps, while 'A' finds nothing.
const std::vector<KeyCase> kKeyCases = {
    {"EnterChoosesTheStart", kTypes, 1, {key::kEnter}, 1},
    {"StartIsKept", kTypes, 4, {key::kEnter}, 4},
    {"StartBelowOneIsClamped", kTypes, 0, {key::kEnter}, 1},
    {"StartPastTheEndIsClamped", kTypes, 9, {key::kEnter}, 5},
    {"DownMovesOn", kTypes, 1, {key::kDown, key::kDown, key::kEnter}, 3},
    {"DownStopsAtTheLast", kTypes, 5, {key::kDown, key::kEnter}, 5},
    {"UpMovesBack", kTypes, 3, {key::kUp, key::kEnter}, 2},
    {"UpStopsAtTheFirst", kTypes, 1, {key::kUp, key::kEnter}, 1},
    {"HomeGoesToTheFirst", kTypes, 4, {key::kHome, key::kEnter}, 1},
    {"CtrlPgUpGoesToTheFirst", kTypes, 4, {key::kCtrlPgUp, key::kEnter}, 1},
    {"EndGoesToTheLast", kTypes, 2, {key::kEnd, key::kEnter}, 5},
    {"CtrlPgDnGoesToTheLast", kTypes, 2, {key::kCtrlPgDn, key::kEnter}, 5},
    {"PgUpStopsAtTheFirst", kTypes, 4, {key::kPgUp, key::kEnter}, 1},
    {"PgDnStopsAtTheLast", kTypes, 2, {key::kPgDn, key::kEnter}, 5},
    {"CtrlHomeGoesToTheFirstShown", kTypes, 3, {key::kCtrlHome, key::kEnter}, 1},
    {"CtrlEndGoesToTheLastShown", kTypes, 3, {key::kCtrlEnd, key::kEnter}, 5},
    {"EscLeavesWithZero", kTypes, 3, {key::kEsc}, 0},
    {"LeftLeavesWithZero", kTypes, 3, {key::kLeft}, 0},
    {"RightLeavesWithZero", kTypes, 3, {key::kRight}, 0},
    {"SpaceMovesToTheNextEntry", kTypes, 2, {' ', key::kEnter}, 3},
    {"SpaceWrapsFromTheLastToTheFirst", kTypes, 5, {' ', key::kEnter}, 1},
    {"ALetterNoEntryBeginsWithDoesNothing", kTypes, 2, {'A', 'o', key::kEnter}, 2},
    {"OtherKeysDoNothing", kTypes, 2, {key::kTab, key::kDel, key::kF10, key::kIns, 300, key::kEnter}, 2},
    {"F1GoesOn", kTypes, 2, {key::kF1, key::kDown, key::kEnter}, 3},
    {"LetterFindsTheNextWithoutRegardToCase", kLetters, 1, {'B', key::kEnter}, 2},
    {"LetterAgainFindsTheOneAfter", kLetters, 1, {'b', 'b', key::kEnter}, 3},
    {"LetterWrapsToAnEarlierEntry", kLetters, 3, {'B', key::kEnter}, 2},
    {"LetterOfTheHighlightedOneAloneStays", kLetters, 4, {'c', key::kEnter}, 4},
    {"LowerCaseEntryFoundByUpperCaseKey", kLetters, 1, {'D', key::kEnter}, 5},
};

// Takes the terminal, console and keyboard from AchoiceTest and adds the case table as its
// parameter.
class AchoiceKeys : public AchoiceTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AchoiceKeys, ReturnsTheEntryChosen) {
  const KeyCase& c = GetParam();
  for (int code : c.keys) terminal.key(code);
  EXPECT_EQ(ACHOICE(console, keyboard, 16, 27, 20, 37, c.entries, c.start), c.result);
  // Catches a list that returns too early, with keys left over; one that went on too long would
  // ask for a key the script does not hold.
  EXPECT_TRUE(terminal.script_done()) << "the list ends on the last key, not before";
  EXPECT_EQ(keyboard.LASTKEY(), c.keys.back());
}

INSTANTIATE_TEST_SUITE_P(Keys, AchoiceKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AchoiceTest, EntriesArePaddedToTheWidthAndTheHighlightIsEnhanced) {
  terminal.key(key::kEsc);
  // Start 2 puts the highlight on row 17, the second of the five.
  run_types(2);
  // The screen shown while the list waited for Esc.
  const Frame& shown = terminal.screen();
  for (int row = 16; row <= 20; ++row) {
    EXPECT_EQ(cells_text(shown, row, 27, 11), kTypes[static_cast<std::size_t>(row - 16)]);
    EXPECT_TRUE(all_attr(shown, row, 27, 11, row == 17 ? kEnhanced : kStandard)) << "row " << row;
  }
  EXPECT_FALSE(terminal.cursor_visible());
}

TEST_F(AchoiceTest, ShortEntriesArePaddedAndLongOnesCutAndRowsPastTheLastAreUntouched) {
  // Row 18 lies inside the rectangle but has no entry, and column 38 is just outside its right
  // edge. Both are marked beforehand so that any stray write shows.
  console.write_at(18, 0, std::string(80, 'x'), 0x07);
  console.write_at(16, 38, "|", 0x07);
  terminal.key(key::kEnter);
  // Columns 30 to 37 are eight wide: "ab" gets six blanks, and the long entry is cut to "a very
  // l".
  EXPECT_EQ(ACHOICE(console, keyboard, 16, 30, 20, 37, {"ab", "a very long entry"}), 1);
  const Frame& after = console.frame();
  EXPECT_EQ(cells_text(after, 16, 30, 9), "ab      |") << "padded to the width, the next column kept";
  EXPECT_EQ(cells_text(after, 17, 30, 8), "a very l");
  EXPECT_EQ(cells_text(after, 18, 0, 80), std::string(80, 'x'));
  EXPECT_TRUE(all_attr(after, 18, 0, 80, 0x07));
}

TEST_F(AchoiceTest, AtTheEndNoHighlightRemainsEitherWay) {
  // Down comes first, so the highlight to be removed is on the second entry, not where it started.
  for (int key_code : {key::kEnter, key::kEsc}) {
    terminal.keys({key::kDown, key_code});
    run_types(1);
    for (int row = 16; row <= 20; ++row) {
      EXPECT_TRUE(all_attr(console.frame(), row, 27, 11, kStandard)) << "row " << row << " after " << key_code;
    }
  }
}

TEST_F(AchoiceTest, MovingRedrawsTheOldHighlightInTheStandardColour) {
  terminal.keys({key::kDown, key::kDown, key::kEsc});
  run_types(1);
  const Frame& shown = terminal.screen();
  // Rows 16 and 17 have both been highlighted on the way to row 18, so each must have been redrawn
  // after the highlight left it.
  EXPECT_TRUE(all_attr(shown, 16, 27, 11, kStandard));
  EXPECT_TRUE(all_attr(shown, 17, 27, 11, kStandard));
  EXPECT_TRUE(all_attr(shown, 18, 27, 11, kEnhanced));
}

TEST_F(AchoiceTest, TheCursorIsHiddenWhileItRunsAndItsShapeRestored) {
  console.SETCURSOR(kCursorNormal);
  terminal.key(key::kEnter);
  run_types();
  EXPECT_FALSE(terminal.cursor_visible()) << "hidden while a key was awaited";
  EXPECT_EQ(console.SETCURSOR(), kCursorNormal);

  // The second round starts with the cursor off, which shows that the shape found on entry is
  // restored and not simply the normal one.
  console.SETCURSOR(kCursorNone);
  terminal.key(key::kEsc);
  run_types();
  EXPECT_EQ(console.SETCURSOR(), kCursorNone);
}

TEST_F(AchoiceTest, TheColourSettingIsUntouched) {
  // The list draws in both colours of the setting, yet must leave the setting as it found it for
  // whatever is drawn next.
  const std::string before = console.SETCOLOR();
  terminal.keys({key::kDown, key::kEnter});
  run_types();
  EXPECT_EQ(console.SETCOLOR(), before);
}

TEST_F(AchoiceTest, AnEmptyListReturnsZeroAndTakesNoKey) {
  terminal.key(key::kEnter);
  EXPECT_EQ(ACHOICE(console, keyboard, 16, 27, 20, 37, {}), 0);
  // The Enter is still waiting in the script, which proves that the list returned without reading
  // it.
  EXPECT_FALSE(terminal.script_done());
}

// Terminals whose colours are few: the highlight must still look unlike the other entries.
struct FewColours {
  const char* name;
  TerminalAbilities abilities;
};
void PrintTo(const FewColours& c, std::ostream* out) { *out << c.name; }

// Changes its own copy, so the abilities passed in stay as they were.
TerminalAbilities without_colours(TerminalAbilities abilities) {  // as NO_COLOR makes them
  abilities.ansi_sgr = false;
  abilities.colors = 0;
  return abilities;
}

class AchoiceFewColours : public ::testing::TestWithParam<FewColours> {
 protected:
  AchoiceFewColours() { console.SETCOLOR(kColours); }

  // The framework sets the parameter before it builds the fixture, so GetParam() can be used in a
  // member initialiser.
  VirtualTerminal terminal{VirtualTerminalOptions{.shows_as = GetParam().abilities}};
  Console console;
  Keyboard keyboard{terminal, console};
};

TEST_P(AchoiceFewColours, TheHighlightLooksUnlikeTheOtherEntriesAndMovesWithDown) {
  const TerminalAbilities& shows = GetParam().abilities;
  // Checks that the case is worth running: a terminal without colours must be one where the plain
  // pair of attributes cannot be told apart, so the list has to find another highlight.
  ASSERT_TRUE(looks_alike(kStandard, kEnhanced, shows) || shows.ansi_sgr)
      << "the setting's two colours look alike here";
  terminal.keys({key::kDown, key::kDown, key::kEsc});
  ACHOICE(console, keyboard, 16, 27, 20, 37, kTypes, 1);
  const Frame& shown = terminal.screen();  // as the list waited for Esc: the highlight on Capital
  // Read from the screen and not assumed to be kEnhanced, since on these terminals the list may
  // use a different attribute.
  const std::uint8_t highlight = shown.at(18, 27).attr;
  EXPECT_TRUE(all_attr(shown, 18, 27, 11, highlight));
  for (const int row : {16, 17, 19, 20}) {
    // Compares how the two attributes look on this terminal; different values alone would not
    // prove that a user can see the difference.
    EXPECT_FALSE(looks_alike(shown.at(row, 27).attr, highlight, shows)) << "row " << row << " looks highlighted";
    EXPECT_TRUE(all_attr(shown, row, 27, 11, kStandard)) << "row " << row;
  }
  // On the terminal itself: the highlighted row alone in reverse video (without colours).
  const std::string bytes = render(Frame{}, shown, shows, Repaint::kFull);
  if (!shows.ansi_sgr) {
    // The first switch to reverse video must come before " Capital" and there must be no second
    // one, so a single stretch of the screen is reversed.
    const std::size_t reversed = bytes.find(shows.rev);
    ASSERT_NE(reversed, std::string::npos);
    EXPECT_NE(bytes.find(" Capital", reversed), std::string::npos) << "the reversed cells are the highlight";
    EXPECT_EQ(bytes.find(shows.rev, reversed + 1), std::string::npos) << "one run of reverse video";
  }
  EXPECT_TRUE(all_attr(console.frame(), 18, 27, 11, kStandard)) << "no highlight once the list is left";
}

INSTANTIATE_TEST_SUITE_P(Terminals, AchoiceFewColours,
                         ::testing::Values(FewColours{"vt100", describe_terminal("vt100").abilities},
                                           FewColours{"NoColor",
                                                      without_colours(describe_terminal("xterm-256color").abilities)},
                                           FewColours{"EightColours", describe_terminal("xterm").abilities}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AchoiceColours, OnATerminalWithColoursTheHighlightIsTheEnhancedColour) {
  VirtualTerminal terminal{VirtualTerminalOptions{.shows_as = describe_terminal("xterm-256color").abilities}};
  Console console;
  Keyboard keyboard{terminal, console};
  console.SETCOLOR(kColours);
  terminal.keys({key::kDown, key::kEsc});
  ACHOICE(console, keyboard, 16, 27, 20, 37, kTypes, 1);
  // With enough colours the enhanced colour is used unchanged; a substitute is for terminals where
  // it would not stand out.
  EXPECT_TRUE(all_attr(terminal.screen(), 17, 27, 11, kEnhanced));
}

// Ten entries in a rectangle of three rows.
class AchoiceScrolling : public AchoiceTest {
 protected:
  // Rows 5 to 7 and columns 10 to 14 show three entries of five characters. Each call consumes its
  // keys up to the one that ends the list, so a test can call it several times.
  int run(std::initializer_list<int> keys, int start = 1) {
    terminal.keys(keys);
    return ACHOICE(console, keyboard, 5, 10, 7, 14, entries, start);
  }
  // Shows the rows as they were at the last wait for a key, joined with bars: "e2   |e3   |e4   ".
  std::string shown_rows() const {
    return cells_text(terminal.screen(), 5, 10, 5) + "|" + cells_text(terminal.screen(), 6, 10, 5) + "|" +
           cells_text(terminal.screen(), 7, 10, 5);
  }
  std::vector<std::string> entries = {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9", "e10"};
};

TEST_F(AchoiceScrolling, DownPastTheLastRowScrollsByOne) {
  // Two Downs reach e3 on the last row; the third moves to e4 and scrolls the window by one.
  EXPECT_EQ(run({key::kDown, key::kDown, key::kDown, key::kEsc}), 0);
  EXPECT_EQ(shown_rows(), "e2   |e3   |e4   ");
  EXPECT_TRUE(all_attr(terminal.screen(), 7, 10, 5, kEnhanced));
}

TEST_F(AchoiceScrolling, PagesMoveByTheRowsShown) {
  // A page is the three rows shown: 1 goes to 4 and then 7, and 9 goes back to 6.
  EXPECT_EQ(run({key::kPgDn, key::kPgDn, key::kEnter}), 7);
  EXPECT_EQ(run({key::kPgUp, key::kEnter}, 9), 6);
  // Three pages lead from 1 to 10, and the fourth stays on the last entry.
  EXPECT_EQ(run({key::kPgDn, key::kPgDn, key::kPgDn, key::kPgDn, key::kEnter}), 10);
}

TEST_F(AchoiceScrolling, CtrlHomeAndCtrlEndStayWithinTheRowsShown) {
  // End brings e8 to e10 into view, so Ctrl-Home goes to 8 and not to 1. In a list just opened,
  // Ctrl-End likewise stops at 3.
  EXPECT_EQ(run({key::kEnd, key::kCtrlHome, key::kEnter}), 8);
  EXPECT_EQ(run({key::kCtrlEnd, key::kEnter}), 3);
}

TEST_F(AchoiceScrolling, AStartBeyondTheRectangleIsShown) {
  // The window moves just far enough to show the start on its last row, so 9 appears below e7 and
  // e8.
  EXPECT_EQ(run({key::kEsc}, 9), 0);
  EXPECT_EQ(shown_rows(), "e7   |e8   |e9   ");
}

TEST_F(AchoiceScrolling, UpAboveTheFirstRowScrollsBack) {
  // From e9 on the last row two Ups reach e7 at the top without scrolling; the third brings in e6
  // and pushes e9 out.
  EXPECT_EQ(run({key::kUp, key::kUp, key::kUp, key::kEsc}, 9), 0);
  EXPECT_EQ(shown_rows(), "e6   |e7   |e8   ");
  EXPECT_TRUE(all_attr(terminal.screen(), 5, 10, 5, kEnhanced));
}

}  // namespace
}  // namespace catalogo
