// The default error handler: its silent cases, the message box and its choices, the report
// that Quit writes and logs.
#include "platform/input/default_error_handler.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/terminal/key_codes.h"
#include "support/catalogue_fixture.h"
#include "support/frame_text.h"

namespace catalogo {
namespace {

using testing::read_file;
using testing::screen_text;
using testing::TestRuntime;

ErrorInfo open_error(int os_code = 0) {
  ErrorInfo info;
  info.kind = ErrorKind::Open;
  info.description = "Open error";
  info.subsystem = "ADSCDX";
  info.sub_code = 7101;
  info.os_code = os_code;
  info.filename = "CATCUE";
  info.can_retry = true;
  info.can_default = true;
  return info;
}

TEST(DefaultErrorHandler, SettlesItsSilentCasesWithoutABox) {
  TestRuntime runtime(/*with_error_box=*/true);
  auto& handler = static_cast<DefaultErrorHandler&>(*runtime.errors);

  EXPECT_EQ(handler.handle(RuntimeError(open_error(32))), ErrorAction::Default);
  EXPECT_TRUE(handler.NETERR());

  ErrorInfo lock;
  lock.kind = ErrorKind::Lock;
  lock.description = "Lock error";
  lock.can_retry = true;
  EXPECT_EQ(handler.handle(RuntimeError(lock)), ErrorAction::Retry);

  ErrorInfo zero;
  zero.kind = ErrorKind::DivideByZero;
  zero.description = "Zero divisor";
  zero.can_default = true;
  EXPECT_EQ(handler.handle(RuntimeError(zero)), ErrorAction::Default);
  EXPECT_EQ(runtime.terminal.presents(), 0);  // nothing was shown
}

TEST(DefaultErrorHandler, OffersOnlyTheChoicesTheErrorAllows) {
  struct Case {
    bool retry;
    bool skip;
    std::vector<std::string> choices;
  } cases[] = {{true, true, {"Quit", "Retry", "Default"}},
               {true, false, {"Quit", "Retry"}},
               {false, true, {"Quit", "Default"}},
               {false, false, {"Quit"}}};
  for (const auto& c : cases) {
    ErrorInfo info = open_error();
    info.can_retry = c.retry;
    info.can_default = c.skip;
    EXPECT_EQ(DefaultErrorHandler::choices(info), c.choices);
  }
}

TEST(DefaultErrorHandler, TheBoxStaysUntilAChoiceAndTakesItselfOff) {
  TestRuntime runtime(/*with_error_box=*/true);
  auto& handler = static_cast<DefaultErrorHandler&>(*runtime.errors);
  runtime.console.SETCOLOR("W+/B");
  runtime.console.DEVPOS(10, 10);
  runtime.console.DEVOUT("lo que estaba debajo");
  const Frame before = runtime.console.frame();
  const std::string colour = runtime.console.SETCOLOR();

  // Esc and F1 choose nothing; Right moves to Retry, Right again to Default, Enter takes it.
  runtime.terminal.keys({key::kEsc, key::kF1, key::kRight, key::kRight, key::kEnter});
  EXPECT_EQ(handler.handle(RuntimeError(open_error(5))), ErrorAction::Default);
  EXPECT_TRUE(runtime.terminal.script_done());

  const std::string shown = screen_text(runtime.terminal.screen());
  EXPECT_NE(shown.find("Error ADSCDX/7101  Open error: CATCUE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(DOS Error 5)"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Quit    Retry    Default "), std::string::npos) << shown;

  EXPECT_EQ(runtime.console.frame().cells, before.cells);
  EXPECT_EQ(runtime.console.SETCOLOR(), colour);
  EXPECT_EQ(runtime.console.SETCURSOR(), kCursorNormal);
}

TEST(DefaultErrorHandler, ALetterChoosesAtOnce) {
  TestRuntime runtime(/*with_error_box=*/true);
  runtime.terminal.key('r');
  EXPECT_EQ(runtime.errors->handle(RuntimeError(open_error())), ErrorAction::Retry);
}

TEST(DefaultErrorHandler, QuitReportsTheMessageAndTheCallChainAndLogsIt) {
  TestRuntime runtime(/*with_error_box=*/true);
  Variables::Activation outer(runtime.variables, "MAIN");
  Variables::Activation inner(runtime.variables, "CATBROW");
  ErrorInfo info = open_error(32);
  info.can_default = false;  // not a silent case
  info.detail = "no database file at /tmp/x.db";
  runtime.terminal.key(key::kEnter);  // Quit is highlighted first
  try {
    runtime.errors->handle(RuntimeError(info));
    FAIL() << "Quit must end the program";
  } catch (const ProgramQuit& quit) {
    std::istringstream lines(quit.report());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Error ADSCDX/7101  Open error: CATCUE");
    std::getline(lines, line);
    EXPECT_EQ(line, "(DOS Error 32)");
    std::getline(lines, line);
    EXPECT_EQ(line, "");
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("Error at CATBROW(", 0), 0u) << line;
    EXPECT_EQ(line.back(), ':');
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("Called from : MAIN(", 0), 0u) << line;
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_EQ(quit.exit_code(), 1);
  }
  const std::string log = read_file(runtime.log_folder / "catalogo-error.log");
  EXPECT_EQ(log.rfind("2008-05-21 10:15:30\nError ADSCDX/7101  Open error: CATCUE\n", 0), 0u) << log;
  EXPECT_NE(log.find("Detail: no database file at /tmp/x.db"), std::string::npos) << log;
}

}  // namespace
}  // namespace catalogo
