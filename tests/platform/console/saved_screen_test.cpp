// What a dialog saves on entry and puts back: each part by its own call and nothing else with
// it, all three by restore() and by the guard on every way out. A patterned screen, a hidden
// cursor and a colour of its own are the state found; the dialog then changes all three.
#include "platform/console/saved_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/console/patterned_screen.h"

namespace catalogo {
namespace {

constexpr std::string_view kFoundColour = "GR+/B,W/R";
constexpr std::string_view kDialogColour = "N/W";

class SavedScreenTest : public testing::Test {
 protected:
  SavedScreenTest() {
    testing_screen::fill_pattern(console);
    console.SETCURSOR(kCursorNone);
    console.SETCOLOR(kFoundColour);
    found_image = console.SAVESCREEN(0, 0, console.MAXROW(), console.MAXCOL());
    found_colour = console.SETCOLOR();
  }

  // What a dialog does to the console while it is open.
  void draw_dialog() {
    console.SETCOLOR(kDialogColour);
    dialog_colour = console.SETCOLOR();
    console.SETCURSOR(kCursorNormal);
    console.SCROLL(5, 5, 10, 40);
    console.DISPBOX(5, 5, 10, 40, 2);
    console.SETPOS(7, 12);
  }

  bool screen_is_found() const { return console.SAVESCREEN(0, 0, console.MAXROW(), console.MAXCOL()) == found_image; }
  bool cursor_and_colour_are_found() const {
    return console.SETCURSOR() == kCursorNone && console.SETCOLOR() == found_colour;
  }

  Console console;
  std::string found_image;
  std::string found_colour;
  std::string dialog_colour;
};

TEST_F(SavedScreenTest, TakingItChangesNothing) {
  const SavedScreen saved(console);
  EXPECT_TRUE(screen_is_found());
  EXPECT_TRUE(cursor_and_colour_are_found());
}

TEST_F(SavedScreenTest, ScreenComesBackAloneAndAsOftenAsAsked) {
  const SavedScreen saved(console);
  draw_dialog();
  saved.restore_screen();
  EXPECT_TRUE(screen_is_found());
  EXPECT_EQ(console.SETCURSOR(), kCursorNormal);
  EXPECT_EQ(console.SETCOLOR(), dialog_colour);

  console.DEVOUT("a message over the screen put back");
  saved.restore_screen();
  EXPECT_TRUE(screen_is_found());
}

TEST_F(SavedScreenTest, CursorAndColourComeBackWithoutTheScreen) {
  const SavedScreen saved(console);
  draw_dialog();
  const std::string dialog_image = console.SAVESCREEN(0, 0, console.MAXROW(), console.MAXCOL());
  saved.restore_cursor_and_colour();
  EXPECT_TRUE(cursor_and_colour_are_found());
  EXPECT_EQ(console.SAVESCREEN(0, 0, console.MAXROW(), console.MAXCOL()), dialog_image);
}

TEST_F(SavedScreenTest, RestorePutsBackAllThreeAndLeavesTheCursorWhereItIs) {
  const SavedScreen saved(console);
  draw_dialog();
  saved.restore();
  EXPECT_TRUE(screen_is_found());
  EXPECT_TRUE(cursor_and_colour_are_found());
  EXPECT_EQ(console.ROW(), 7);
  EXPECT_EQ(console.COL(), 12);
}

TEST_F(SavedScreenTest, GuardPutsBackAllThreeOnEveryWayOut) {
  {
    const ScreenGuard guard(console);
    draw_dialog();
  }
  EXPECT_TRUE(screen_is_found());
  EXPECT_TRUE(cursor_and_colour_are_found());

  EXPECT_THROW(
      {
        const ScreenGuard guard(console);
        draw_dialog();
        throw std::runtime_error("quit");
      },
      std::runtime_error);
  EXPECT_TRUE(screen_is_found());
  EXPECT_TRUE(cursor_and_colour_are_found());
}

}  // namespace
}  // namespace catalogo
