// The entry fields and their read loop, headless: scripted keys in, the fields' texts, the
// bound values, the cursor, the last key and the insert-mode cell out. A script that ends
// while the read still waits stops the read there (ScriptExhausted), so a row can look at the
// field being edited as well as at the outcome of a read that ended.
#include "platform/get/read_modal.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "support/catalogue_fixture.h"
#include "support/frame_text.h"
#include "support/key_script.h"

namespace catalogo {
namespace {

using testing::cells_text;
using testing::Keys;
using testing::TestRuntime;
using testing::typed;
using testing::operator+;

// The row shared by the fields of most tests here. It is apart from row 0, where the insert-mode
// cell is, and from row 23, where the cursor is left when a read ends, so that a cursor check can
// tell editing from having finished.
constexpr int kRow = 10;

// One field of 10 at column 26, or the number dialog's four of 4 at columns 26, 31, 36, 41.
const std::vector<std::string> kOne = {"uno dos   "};
// Each field is four wide and starts five columns after the one before, which leaves one blank
// column between them.
const std::vector<std::string> kFour = {"0000", "0000", "0000", "0000"};

// The texts shown and stored are separate because typing changes only the field's own text; the
// bound value follows when the field is left or restarted with its text kept. In TabRestarts, XY
// is stored by the Tab as "XYo dos", then Z goes over the X on the screen alone, so the row
// expects "ZYo dos" shown and "XYo dos" stored.
struct ReadCase {
  const char* name;
  std::vector<std::string> values;  // the fields' values before the read
  bool insert;                      // the insert mode before the read
  Keys keys;
  std::vector<std::string> shown;   // what the fields show when the script ends
  std::vector<std::string> stored;  // the bound values then
  // An absolute screen column, not an offset in the field. After End in "uno dos   " the seven
  // characters of text put it at 26 + 7 = 33, and the last of the ten places is 26 + 9 = 35.
  int cursor;                       // the cursor's column, the read still waiting; -1: the read ended
  // Compared only in rows whose read ended; rows that are still waiting carry a 0 here that
  // nothing looks at.
  int last_key;                     // LASTKEY, once the read ended
  const char* ins_cell;             // row 0, columns 60-62
};

// Lets GoogleTest name the row in its messages instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

// The fields laid out as the dialogs do, read with the case's keys.
struct ReadRun {
  // Works on a copy of the row's values, since the fields are bound to these strings and write
  // into them. The vector must not grow or shrink once the fields exist, or the bindings would
  // refer to strings that have moved.
  explicit ReadRun(const ReadCase& c) : values(c.values) {
    runtime.settings.insert_mode = c.insert;
    runtime.console.SETCOLOR("W+/BG,N/W,,,N/W");
    runtime.console.SETCURSOR(kCursorNormal);
    runtime.console.DEVPOS(0, 55);
    // Ten characters from column 55 reach column 64 and so cover columns 60 to 62. A row that
    // expects three blanks there therefore proves that the read wrote them, as an untouched cell
    // would still show the line.
    runtime.console.DEVOUT("\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD");  // a frame line under the indicator
    for (std::size_t i = 0; i < values.size(); ++i) {
      runtime.console.SETPOS(kRow, column(i));
      list.emplace_back(runtime.console, "f" + std::to_string(i), bind_text(values[i]));
      list.back().DISPLAY();
    }
    // The whole script is queued before the read starts, because READMODAL does not return between
    // keys and the test gets no turn to add more.
    for (const int key : c.keys) runtime.terminal.key(key);
    try {
      READMODAL(runtime.console, runtime.keyboard, runtime.settings, list);
      // Reached only when READMODAL returns by itself. A script that runs out throws past this
      // line and leaves the flag false, which is how the test tells a read that waits from one
      // that ended.
      ended = true;
    } catch (const ScriptExhausted&) {
    }
  }

  // With four values the third field is at 26 + 2 * 5 = 36. With a single value the index is 0 in
  // any case, so the column is 26.
  int column(std::size_t i) const { return 26 + static_cast<int>(i) * (values.size() == 1 ? 0 : 5); }
  // Takes the texts from the screen cells, not from the bound values, so that an edit not yet
  // stored can be seen. The width comes from the bound string, which works because a stored text
  // keeps the full width of its field, trailing blanks included.
  std::vector<std::string> shown() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < values.size(); ++i) {
      texts.push_back(cells_text(runtime.console.frame(), kRow, column(i), static_cast<int>(values[i].size())));
    }
    return texts;
  }

  TestRuntime runtime;
  // Declared before the list so that it is destroyed after it: the fields refer to these strings,
  // and to the console in the runtime above, for as long as they exist.
  std::vector<std::string> values;
  GetList list;
  bool ended = false;
};

class ReadModal : public ::testing::TestWithParam<ReadCase> {};

// Checks texts, values and the insert-mode cell for every row, then takes one of two paths. A
// negative cursor column means that the read must have ended; any other means that it must still
// be waiting at that column. The ASSERT on the flag comes first in each path, since the checks
// after it make sense only in that state.
TEST_P(ReadModal, KeysGiveTextsCursorLastKeyAndIndicator) {
  const ReadCase& c = GetParam();
  ReadRun run(c);
  const Frame& screen = run.runtime.console.frame();
  EXPECT_EQ(run.shown(), c.shown);
  EXPECT_EQ(run.values, c.stored);
  EXPECT_EQ(cells_text(screen, 0, 60, 3), c.ins_cell);
  if (c.cursor < 0) {
    ASSERT_TRUE(run.ended) << "the read should have ended";
    EXPECT_EQ(run.runtime.keyboard.LASTKEY(), c.last_key);
    EXPECT_EQ(screen.cursor_row, 23);
    EXPECT_EQ(screen.cursor_col, 0);
    // An ended read empties the list it was given, so a later read needs its fields created again.
    EXPECT_TRUE(run.list.empty());
  } else {
    ASSERT_FALSE(run.ended) << "the read should still wait";
    EXPECT_EQ(screen.cursor_row, kRow);
    EXPECT_EQ(screen.cursor_col, c.cursor);
  }
}

// Not the End key: that one is written key::kEnd. Rows use both, the qualified name among the keys
// and this one in the cursor's place.
constexpr int kEnd = -1;  // the read ended: no cursor column to look at

// clang-format off
INSTANTIATE_TEST_SUITE_P(OneField, ReadModal, ::testing::Values(
    // Typing.
    ReadCase{"OverwriteReplaces", kOne, false, typed("X"), {"Xno dos   "}, kOne, 27, 0, "   "},
    ReadCase{"InsertPushesRight", kOne, true, typed("XY"), {"XYuno dos "}, kOne, 28, 0, "Ins"},
    ReadCase{"AnyCharacterIsTaken", kOne, false, typed("\x82 1"), {"\x82 1 dos   "}, kOne, 29, 0, "   "},
    ReadCase{"LastPlaceEndsTheRead", kOne, false, typed("0123456789"), {"0123456789"}, {"0123456789"}, kEnd, '9', "   "},
    ReadCase{"InsertIntoLastPlaceEndsTheRead", kOne, true,
             Keys{key::kEnd, key::kEnd} + typed("Z"), {"uno dos  Z"}, {"uno dos  Z"}, kEnd, 'Z', "Ins"},
    // Keys that end the read, storing or not.
    ReadCase{"EnterStores", kOne, false, typed("ab") + Keys{key::kEnter}, {"abo dos   "}, {"abo dos   "}, kEnd, 13, "   "},
    ReadCase{"PgUpStores", kOne, false, typed("ab") + Keys{key::kPgUp}, {"abo dos   "}, {"abo dos   "}, kEnd, 18, "   "},
    ReadCase{"PgDnStores", kOne, false, typed("ab") + Keys{key::kPgDn}, {"abo dos   "}, {"abo dos   "}, kEnd, 3, "   "},
    ReadCase{"CtrlWStores", kOne, false, typed("ab") + Keys{key::kCtrlEnd}, {"abo dos   "}, {"abo dos   "}, kEnd, 23, "   "},
    ReadCase{"EscGivesTheEntryValueBack", kOne, false, typed("ab") + Keys{key::kEsc}, kOne, kOne, kEnd, 27, "   "},
    // Moves that restart the only field: what was typed is stored and Esc goes back to it.
    ReadCase{"DownRestartsThenEsc", kOne, false, typed("XY") + Keys{key::kDown} + typed("Z") + Keys{key::kEsc},
             {"XYo dos   "}, {"XYo dos   "}, kEnd, 27, "   "},
    ReadCase{"UpRestartsAtTheFirstPlace", kOne, false, typed("XY") + Keys{key::kUp},
             {"XYo dos   "}, {"XYo dos   "}, 26, 0, "   "},
    ReadCase{"TabRestarts", kOne, false, typed("XY") + Keys{key::kTab} + typed("Z"), {"ZYo dos   "}, {"XYo dos   "}, 27, 0, "   "},
    ReadCase{"ShiftTabRestarts", kOne, false, typed("XY") + Keys{key::kShiftTab, key::kEsc},
             {"XYo dos   "}, {"XYo dos   "}, kEnd, 27, "   "},
    ReadCase{"CtrlHomeRestarts", kOne, false, typed("XY") + Keys{key::kCtrlHome, key::kEsc},
             {"XYo dos   "}, {"XYo dos   "}, kEnd, 27, "   "},
    ReadCase{"CtrlUAfterRestartGivesTheStoredText", kOne, false,
             typed("XY") + Keys{key::kDown} + typed("Z") + Keys{key::ctrl('u')}, {"XYo dos   "}, {"XYo dos   "}, 26, 0, "   "},
    // Ctrl+U: the entry value back, the next character typed blanking the field first.
    ReadCase{"CtrlUGivesTheEntryValueBack", kOne, false, typed("abc") + Keys{key::ctrl('u')}, kOne, kOne, 26, 0, "   "},
    ReadCase{"TypingAfterCtrlUBlanksTheField", kOne, false, typed("abc") + Keys{key::ctrl('u')} + typed("Q"),
             {"Q         "}, kOne, 27, 0, "   "},
    ReadCase{"AMoveAfterCtrlUKeepsTheText", kOne, false, Keys{key::ctrl('u'), key::kRight} + typed("Q"),
             {"uQo dos   "}, kOne, 28, 0, "   "},
    // Moving inside the field.
    ReadCase{"RightLeft", kOne, false, Keys{key::kRight, key::kRight, key::kLeft}, kOne, kOne, 27, 0, "   "},
    ReadCase{"LeftStopsAtTheFirstPlace", kOne, false, Keys{key::kLeft}, kOne, kOne, 26, 0, "   "},
    ReadCase{"RightStopsAtTheLastPlace", kOne, false, Keys(12, key::kRight), kOne, kOne, 35, 0, "   "},
    ReadCase{"HomeGoesToTheFirstPlace", kOne, false, Keys{key::kRight, key::kRight, key::kHome}, kOne, kOne, 26, 0, "   "},
    ReadCase{"EndGoesAfterTheText", kOne, false, Keys{key::kEnd}, kOne, kOne, 33, 0, "   "},
    ReadCase{"EndInTheBlanksGoesToTheLastPlace", kOne, false, Keys{key::kEnd, key::kEnd}, kOne, kOne, 35, 0, "   "},
    ReadCase{"EndFromTheLastPlaceGoesAfterTheText", kOne, false, Keys{key::kEnd, key::kEnd, key::kEnd},
             kOne, kOne, 33, 0, "   "},
    ReadCase{"EndOnABlankFieldGoesToTheLastPlace", {"          "}, false, Keys{key::kEnd},
             {"          "}, {"          "}, 35, 0, "   "},
    ReadCase{"EndOnAFullFieldGoesToTheLastPlace", {"abcdefghij"}, false, Keys{key::kEnd},
             {"abcdefghij"}, {"abcdefghij"}, 35, 0, "   "},
    ReadCase{"CtrlRightGoesToTheNextWord", kOne, false, Keys{key::kCtrlRight}, kOne, kOne, 30, 0, "   "},
    ReadCase{"CtrlRightStopsOnTheLastWord", kOne, false, Keys{key::kCtrlRight, key::kCtrlRight}, kOne, kOne, 30, 0, "   "},
    ReadCase{"CtrlLeftGoesToTheWordsStart", kOne, false, Keys{key::kEnd, key::kCtrlLeft}, kOne, kOne, 30, 0, "   "},
    ReadCase{"CtrlLeftGoesToThePreviousWord", kOne, false, Keys{key::kEnd, key::kCtrlLeft, key::kCtrlLeft},
             kOne, kOne, 26, 0, "   "},
    // Deleting.
    ReadCase{"BackspaceDeletesLeft", kOne, false, Keys{key::kRight, key::kRight, key::kBackspace},
             {"uo dos    "}, kOne, 27, 0, "   "},
    ReadCase{"BackspaceAtTheFirstPlaceDoesNothing", kOne, false, Keys{key::kBackspace, key::kEnter},
             kOne, kOne, kEnd, 13, "   "},
    ReadCase{"DelDeletesUnderTheCursor", kOne, false, Keys{key::kDel}, {"no dos    "}, kOne, 26, 0, "   "},
    ReadCase{"CtrlTDeletesTheWordRight", kOne, false, Keys{key::ctrl('t')}, {" dos      "}, kOne, 26, 0, "   "},
    ReadCase{"CtrlTOnABlankDeletesItAndTheNextWord", kOne, false, Keys{key::kRight, key::kRight, key::kRight, key::ctrl('t')},
             {"uno       "}, kOne, 29, 0, "   "},
    ReadCase{"CtrlYBlanksToTheEnd", kOne, false, Keys{key::kRight, key::ctrl('y')}, {"u         "}, kOne, 27, 0, "   "},
    ReadCase{"CtrlBackspaceDeletesTheWordLeft", kOne, false, Keys{key::kEnd, key::kCtrlBackspace},
             {"uno       "}, kOne, 30, 0, "   "},
    ReadCase{"DeletionsAreStored", kOne, false, Keys{key::kDel, key::kEnter}, {"no dos    "}, {"no dos    "}, kEnd, 13, "   "},
    // Ins, F1 and keys that do nothing.
    ReadCase{"InsSwitchesToInsert", kOne, false, Keys{key::kIns} + typed("X"), {"Xuno dos  "}, kOne, 27, 0, "Ins"},
    ReadCase{"InsTwiceBlanksTheIndicator", kOne, false, Keys{key::kIns, key::kIns} + typed("X"), {"Xno dos   "}, kOne, 27, 0, "   "},
    ReadCase{"InsertModeShowsOnEntry", kOne, true, Keys{}, kOne, kOne, 26, 0, "Ins"},
    ReadCase{"F1DoesNothing", kOne, false, Keys{key::kF1} + typed("X") + Keys{key::kEnter},
             {"Xno dos   "}, {"Xno dos   "}, kEnd, 13, "   "},
    ReadCase{"OtherKeysDoNothing", kOne, false, Keys{key::kF2, key::kF10, key::kCtrlPgUp, 0x10} + typed("X"),
             {"Xno dos   "}, kOne, 27, 0, "   "}),
    [](const auto& row) { return std::string(row.param.name); });

// What four fields add to one is the passage between them. Sixteen digits fill four fields of
// four: each fourth digit moves on, and the last one ends the read. In DownOnTheLastRestartsIt
// three Tabs reach column 41, the 9 is stored as "9000" by Down, and the 8 then shows as "8000"
// with the cursor at 42. In EscKeepsTheFieldsLeftBefore "1111" was stored when its field filled
// up, so Esc takes back only the 22 typed in the second field.
INSTANTIATE_TEST_SUITE_P(FourFields, ReadModal, ::testing::Values(
    ReadCase{"FourEntersLookUpTheZeros", kFour, false, Keys(4, key::kEnter), kFour, kFour, kEnd, 13, "   "},
    ReadCase{"SixteenDigitsEndTheRead", kFour, false, typed("1101000100000000"),
             {"1101", "0001", "0000", "0000"}, {"1101", "0001", "0000", "0000"}, kEnd, '0', "   "},
    ReadCase{"FourDigitsMoveOn", kFour, false, typed("1101"), {"1101", "0000", "0000", "0000"},
             {"1101", "0000", "0000", "0000"}, 31, 0, "   "},
    ReadCase{"DownStoresAndMovesOn", kFour, false, typed("12") + Keys{key::kDown}, {"1200", "0000", "0000", "0000"},
             {"1200", "0000", "0000", "0000"}, 31, 0, "   "},
    ReadCase{"DownOnTheLastRestartsIt", kFour, false, Keys(3, key::kTab) + typed("9") + Keys{key::kDown} + typed("8"),
             {"0000", "0000", "0000", "8000"}, {"0000", "0000", "0000", "9000"}, 42, 0, "   "},
    ReadCase{"UpGoesBack", kFour, false, Keys{key::kEnter, key::kEnter, key::kUp}, kFour, kFour, 31, 0, "   "},
    ReadCase{"ShiftTabGoesBack", kFour, false, Keys{key::kTab, key::kShiftTab}, kFour, kFour, 26, 0, "   "},
    ReadCase{"UpOnTheFirstRestartsIt", kFour, false, typed("1") + Keys{key::kUp} + typed("2") + Keys{key::kEsc},
             {"1000", "0000", "0000", "0000"}, {"1000", "0000", "0000", "0000"}, kEnd, 27, "   "},
    ReadCase{"CtrlHomeGoesToTheFirst", kFour, false, Keys{key::kEnter, key::kEnter, key::kCtrlHome}, kFour, kFour, 26, 0, "   "},
    ReadCase{"EscKeepsTheFieldsLeftBefore", kFour, false, typed("111122") + Keys{key::kEsc},
             {"1111", "0000", "0000", "0000"}, {"1111", "0000", "0000", "0000"}, kEnd, 27, "   "},
    ReadCase{"PgDnEndsOnAnyField", kFour, false, typed("7") + Keys{key::kPgDn}, {"7000", "0000", "0000", "0000"},
             {"7000", "0000", "0000", "0000"}, kEnd, 3, "   "},
    ReadCase{"InsertModeStaysAcrossFields", kFour, false, Keys{key::kIns} + typed("1234") + typed("5"),
             {"1234", "5000", "0000", "0000"}, {"1234", "0000", "0000", "0000"}, 32, 0, "Ins"}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

// Fixed layout for the cases below: two fields of 4 at (10, 26) and (10, 31).
struct TwoFields {
  // The colour settings applied in order before the fields are created.
  explicit TwoFields(std::initializer_list<std::string_view> settings) {
    // The order counts, because a setting with fewer entries leaves some of the earlier colours in
    // force. Fields take their colours when they are created, so this loop has to come before the
    // next one.
    for (const std::string_view setting : settings) runtime.console.SETCOLOR(setting);
    for (std::size_t i = 0; i < 2; ++i) {
      runtime.console.SETPOS(kRow, 26 + static_cast<int>(i) * 5);
      list.emplace_back(runtime.console, "f", bind_text(values[i]));
      list.back().DISPLAY();
    }
  }
  // Queues the keys and runs the read until it ends or the script runs out, without saying which.
  // It can be called again on the same runtime, provided the list has been filled anew after a
  // read that ended.
  void read(const Keys& keys) {
    for (const int key : keys) runtime.terminal.key(key);
    try {
      READMODAL(runtime.console, runtime.keyboard, runtime.settings, list);
    } catch (const ScriptExhausted&) {
    }
  }
  std::uint8_t attr(int col) const { return runtime.console.frame().at(kRow, col).attr; }

  TestRuntime runtime;
  std::string values[2] = {"0000", "0000"};
  GetList list;
};

// In an attribute byte the background is the high digit and the foreground the low one: GR+/B is
// 14 on 1, hence 0x1E, and W/R is 7 on 4, hence 0x47. The second entry of a setting colours the
// field being edited and the fifth the others.
TEST(ReadModalColours, FieldsKeepTheEntryColoursOfTheSettingTheyWereCreatedIn) {
  TwoFields fields({"W+/BG,GR+/B,,,W/R"});                                            // enhanced 0x1E, unselected 0x47
  EXPECT_TRUE(testing::all_attr(fields.runtime.console.frame(), kRow, 26, 4, 0x47));  // DISPLAY, before the read
  // Changed between creation and read on purpose. Fields that looked up the setting when drawn
  // would now come out as N/W, 0x70, in both states.
  fields.runtime.console.SETCOLOR("W/N,N/W,,,N/W");
  // With no keys the read still starts, draws the first field as the edited one and stops at its
  // first wait.
  fields.read({});
  EXPECT_TRUE(testing::all_attr(fields.runtime.console.frame(), kRow, 26, 4, 0x1E)) << "edited: enhanced";
  EXPECT_TRUE(testing::all_attr(fields.runtime.console.frame(), kRow, 31, 4, 0x47)) << "not edited: unselected";
  EXPECT_EQ(fields.attr(60), 0x07) << "the indicator is in the standard colour at the read";
}

// Enter on the first field moves the editing to the second, so the two colours must change places:
// 0x47 on the field that was left and 0x1E on the one entered.
TEST(ReadModalColours, AFieldLeftGoesBackToTheUnselectedColour) {
  TwoFields fields({"W+/BG,GR+/B,,,W/R"});
  fields.read({key::kEnter});
  EXPECT_TRUE(testing::all_attr(fields.runtime.console.frame(), kRow, 26, 4, 0x47));
  EXPECT_TRUE(testing::all_attr(fields.runtime.console.frame(), kRow, 31, 4, 0x1E));
}

// The first setting gives the unselected colour as W/R, 0x47, so finding 0x70 in the second field
// shows that the next setting replaced it although it has no fifth entry. The last setting must
// leave both field colours alone.
TEST(ReadModalColours, TheSearchBoxSettingShowsBothStatesBlackOnWhite) {
  // The main frame's two-entry setting copies its enhanced colour into the unselected one;
  // the box's one-entry "&color5" then changes only the standard colour.
  TwoFields fields({"W/N,N/W,,,W/R", "W+/B,/W", "W+/BG"});
  fields.read({});
  EXPECT_TRUE(testing::all_attr(fields.runtime.console.frame(), kRow, 26, 4, 0x70));
  EXPECT_TRUE(testing::all_attr(fields.runtime.console.frame(), kRow, 31, 4, 0x70));
}

TEST(ReadModalCursor, ShownAtTheEditingPlaceThenAtRow23WithItsShapeBack) {
  TwoFields fields({"W+/BG,N/W"});
  fields.runtime.console.SETCURSOR(kCursorNormal);
  // The digit moves the cursor from column 26 to 27 and Right moves it to 28, where the script
  // runs out. The checks ask the terminal, not the console's frame, because the point is that the
  // read put the frame on the terminal before waiting.
  fields.read({'1', key::kRight});
  EXPECT_EQ(fields.runtime.terminal.cursor_row(), kRow) << "the terminal was shown while the read waited";
  EXPECT_EQ(fields.runtime.terminal.cursor_col(), 28);
  EXPECT_TRUE(fields.runtime.terminal.cursor_visible());

  TwoFields hidden({"W+/BG,N/W"});
  hidden.runtime.console.SETCURSOR(kCursorNone);
  // PgDn ends the read from the first field. The cursor was off before, and the read must hand
  // that shape back, not leave on the one it needs for editing.
  hidden.read({key::kPgDn});
  EXPECT_EQ(hidden.runtime.console.frame().cursor_row, 23);
  EXPECT_EQ(hidden.runtime.console.frame().cursor_col, 0);
  EXPECT_EQ(hidden.runtime.console.SETCURSOR(), kCursorNone);
}

// Traced through "1a 2-34x y": 1, 2, 3 and 4 are taken while the letter, the blank and the sign
// between them are dropped without using a place. The 4 fills the field, so x, the blank and y go
// to the plain field next to it, where a blank counts as a character, and Enter ends the read.
TEST(ReadModalDigits, AFieldOfDigitsPassesOverEveryOtherCharacter) {
  TestRuntime runtime;
  std::string number = "0000";
  std::string text = "    ";
  GetList list;
  runtime.console.SETPOS(kRow, 26);
  list.emplace_back(runtime.console, "n", bind_text(number), Accepts::Digits);
  runtime.console.SETPOS(kRow, 31);
  list.emplace_back(runtime.console, "t", bind_text(text));
  // Letters, a blank and a sign do nothing in the digits; the fourth digit moves on.
  for (const int key : typed("1a 2-34x y") + Keys{key::kEnter}) runtime.terminal.key(key);
  // Called without catching ScriptExhausted, so a read that failed to end on the last Enter would
  // fail the test through the exception.
  READMODAL(runtime.console, runtime.keyboard, runtime.settings, list);
  EXPECT_EQ(number, "1234");
  EXPECT_EQ(text, "x y ");
}

// Typed as a terminal sends it (UTF-8 through the key decoder): a letter code page 437 lacks
// shows and is stored as its nearest letter at once; a character with none rings the bell.
struct TypedText {
  TypedText() {
    runtime.console.SETPOS(kRow, 26);
    list.emplace_back(runtime.console, "t", bind_text(text));
  }
  // Returns true when the read ended and false when it was still waiting as the input ran out. The
  // bytes are queued ahead of the keys, so a key such as Enter comes after all the text.
  bool read(std::string_view bytes, const Keys& keys) {
    runtime.terminal.bytes(bytes);
    for (const int key : keys) runtime.terminal.key(key);
    try {
      READMODAL(runtime.console, runtime.keyboard, runtime.settings, list);
      return true;
    } catch (const ScriptExhausted&) {
      return false;
    }
  }
  TestRuntime runtime;
  // Wide enough that the phrase typed below does not fill it, since a character in the last place
  // would end the read before Enter. Declared before the list, whose field is bound to it.
  std::string text = std::string(24, ' ');
  GetList list;
};

// The accented letter is two bytes in UTF-8, so the five bytes sent must use four places: 26 + 4 =
// 30. The read is still waiting, which shows that the letter is replaced as it is typed and not
// when the field is stored.
TEST(ReadModalTypedLetters, ALetterCodePage437LacksShowsAsItsNearestLetterAtOnce) {
  TypedText field;
  ASSERT_FALSE(field.read("DEPÓ", {}));
  EXPECT_EQ(cells_text(field.runtime.console.frame(), kRow, 26, 5), "DEPO ");
  EXPECT_EQ(field.runtime.terminal.cursor_col(), 30) << "one place for one letter";
  EXPECT_EQ(field.runtime.console.frame().bells, 0u);
}

// The text without the euro sign and the emoji has 21 characters, so three blanks fill the field
// up to 24. Each of the two rings the bell once, however many bytes it takes in UTF-8.
TEST(ReadModalTypedLetters, AreStoredAsTheirNearestLetterAndOtherCharactersRingTheBell) {
  TypedText field;
  ASSERT_TRUE(field.read("DEPÓSITOS€ EN GARANTÍA😀", {key::kEnter}));
  EXPECT_EQ(field.text, "DEPOSITOS EN GARANTIA   ") << "nothing entered for the euro sign and the emoji";
  EXPECT_EQ(field.runtime.console.frame().bells, 2u);
  EXPECT_EQ(field.runtime.keyboard.LASTKEY(), key::kEnter);
}

// The 23 letters fill columns 26 to 48 and leave the cursor on column 49, the last place. A
// character accepted there would end the read, so the refused one must leave both the cursor and
// the read as they were.
TEST(ReadModalTypedLetters, AnUntypableCharacterInTheLastPlaceDoesNotEndTheRead) {
  TypedText field;
  ASSERT_FALSE(field.read(std::string(23, 'x') + "€", {}));
  EXPECT_EQ(field.runtime.terminal.cursor_col(), 26 + 23) << "still on the last place";
  EXPECT_EQ(field.runtime.console.frame().bells, 1u);
}

// Insert mode is kept in the runtime's settings, not in a field or a list, so it outlives the read
// that switched it on. Two Enters are needed to end the first read because it has two fields.
TEST(ReadModalInsertMode, IsOneSettingForEveryLaterRead) {
  TwoFields first({"W+/BG,N/W"});
  first.read({key::kIns, key::kEnter, key::kEnter});
  EXPECT_TRUE(first.runtime.settings.insert_mode);

  // A later read in the same run starts in insert mode and says so on entry.
  first.list.clear();
  first.runtime.console.SETPOS(kRow, 40);
  std::string text = "abcd";
  first.list.emplace_back(first.runtime.console, "g", bind_text(text));
  first.runtime.console.DEVPOS(0, 60);
  // Overwrites the mark left by the first read, so that finding "Ins" at the end proves that the
  // second read drew it again.
  first.runtime.console.DEVOUT("xxx");
  first.read({'Z', key::kEnter});
  // Z pushes the four letters right and the d falls off the end, since the field keeps its width
  // of four. In overwrite mode the result would have been "Zbcd".
  EXPECT_EQ(text, "Zabc");
  EXPECT_EQ(testing::cells_text(first.runtime.console.frame(), 0, 60, 3), "Ins");
}

// With no field to edit the read returns 0 at once, and the key queued beforehand must still be in
// the script for whoever reads next.
TEST(ReadModalList, AnEmptyListReadsNoKey) {
  TestRuntime runtime;
  runtime.terminal.key('x');
  GetList list;
  EXPECT_EQ(READMODAL(runtime.console, runtime.keyboard, runtime.settings, list), 0);
  EXPECT_FALSE(runtime.terminal.script_done());
}

// The single record of the catalogue used below, so that DBGOTOP is sure to land on it.
testing::Account caja() {
  testing::Account account;
  account.cuenta = "1101";
  account.descripcio = "Caja";
  return account;
}

// A field bound to the current record writes it back only when something was typed or
// deleted: without the record's lock a write is refused, so an untouched field must not try.
class ReadModalRecordField : public ::testing::Test {
 protected:
  // The members are set up in the order they are declared: the catalogue first, then the runtime
  // that opens it, then the reference to the opened area. The runtime is therefore destroyed
  // before the catalogue it has open. DBGOTOP comes before the field is bound and drawn, because
  // the field shows the current record.
  ReadModalRecordField() : catalogue({caja()}), area(runtime.open(catalogue)) {
    area.DBGOTOP();
    runtime.console.SETPOS(11, 17);
    list.emplace_back(runtime.console, "descripcio", bind_field(area, "DESCRIPCIO"));
    list.back().DISPLAY();
  }
  testing::TempCatalogue catalogue;
  TestRuntime runtime;
  WorkArea& area;
  GetList list;
};

// No width is given when the field is created; it comes from the database field. The four letters
// of the value are thus followed by 26 blanks.
TEST_F(ReadModalRecordField, IsAsWideAsTheFieldAndShowsItsValue) {
  EXPECT_EQ(list.front().width(), 30);
  EXPECT_EQ(cells_text(runtime.console.frame(), 11, 17, 30), "Caja                          ");
}

// Moves alone do not count as a change, even when Enter then leaves the field in the usual way.
TEST_F(ReadModalRecordField, UntouchedIsNotWritten) {
  runtime.terminal.keys({key::kRight, key::kEnd, key::kEnter});
  EXPECT_NO_THROW(
      READMODAL(runtime.console, runtime.keyboard, runtime.settings, list));  // no lock held: a write would be refused
  EXPECT_EQ(area.field_text("DESCRIPCIO"), "Caja                          ");
}

// End puts the cursor right after "Caja", so the blank, C and H follow it. The lock has to be held
// when Enter stores the field, hence RLOCK before the read and DBUNLOCK after it.
TEST_F(ReadModalRecordField, TypedIsWrittenUnderTheLock) {
  ASSERT_TRUE(area.RLOCK());
  runtime.terminal.keys({key::kEnd, ' ', 'C', 'H', key::kEnter});
  READMODAL(runtime.console, runtime.keyboard, runtime.settings, list);
  area.DBUNLOCK();
  area.DBSKIP(0);
  EXPECT_EQ(area.field_text("DESCRIPCIO"), "Caja CH                       ");
}

// The X marks the field as changed, yet Esc drops the edit before any write is tried. No lock is
// held, so a write attempt would show up as an exception.
TEST_F(ReadModalRecordField, EscWritesNothing) {
  runtime.terminal.keys({'X', key::kEsc});
  EXPECT_NO_THROW(READMODAL(runtime.console, runtime.keyboard, runtime.settings, list));
  EXPECT_EQ(area.field_text("DESCRIPCIO"), "Caja                          ");
}

}  // namespace
}  // namespace catalogo
