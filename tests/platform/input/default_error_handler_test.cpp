// The default error handler: its silent cases, the message box and its choices, the report
// that Quit writes and logs.
#include "platform/input/default_error_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <source_location>
#include <sstream>

#include "platform/terminal/key_codes.h"
#include "support/catalogue_fixture.h"
#include "support/frame_text.h"

namespace catalogo {
namespace {

using testing::read_file;
using testing::screen_text;
using testing::TestRuntime;

// Both choices are allowed here, and the tests switch them off as needed. The operating system's
// code also decides the outcome: with 32 and Default allowed the handler settles the error
// silently, with 5 the box shows a DOS error line, and with 0 the report has no such line.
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

// Three errors are answered without asking: an open error with code 32 takes Default and sets
// NETERR, a lock error takes Retry, and a division by zero takes Default. Each has the matching
// choice allowed. No keys are queued, so a box would find nothing to read.
TEST(DefaultErrorHandler, SettlesItsSilentCasesWithoutABox) {
  TestRuntime runtime(/*with_error_box=*/true);
  // The cast is needed to reach NETERR and is not checked at run time; it relies on the runtime
  // having been built with the error box.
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

// Quit stays in the list whatever the error allows and comes first, which is why a bare Enter
// picks it in the tests below. The skip flag of a case feeds can_default.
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
  // Taken after the text was drawn, so the comparison at the end also covers cells that the box
  // hides and must put back.
  const Frame before = runtime.console.frame();
  const std::string colour = runtime.console.SETCOLOR();

  // Esc and F1 choose nothing; Right moves to Retry, Right again to Default, Enter takes it.
  runtime.terminal.keys({key::kEsc, key::kF1, key::kRight, key::kRight, key::kEnter});
  EXPECT_EQ(handler.handle(RuntimeError(open_error(5))), ErrorAction::Default);
  EXPECT_TRUE(runtime.terminal.script_done());

  // The terminal still holds the last frame presented, with the box in it, while the console's
  // frame has already been restored. That is why the box is looked for here and its removal is
  // checked on the console.
  const std::string shown = screen_text(runtime.terminal.screen());
  EXPECT_NE(shown.find("Error ADSCDX/7101  Open error: CATCUE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("(DOS Error 5)"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Quit    Retry    Default "), std::string::npos) << shown;

  EXPECT_EQ(runtime.console.frame().cells, before.cells);
  EXPECT_EQ(runtime.console.SETCOLOR(), colour);
  EXPECT_EQ(runtime.console.SETCURSOR(), kCursorNormal);
}

// No Enter follows in the script: the lower-case initial both picks Retry and closes the box.
TEST(DefaultErrorHandler, ALetterChoosesAtOnce) {
  TestRuntime runtime(/*with_error_box=*/true);
  runtime.terminal.key('r');
  EXPECT_EQ(runtime.errors->handle(RuntimeError(open_error())), ErrorAction::Retry);
}

// The lines of a report, one string each.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the very end adds no extra line, but an empty line before it is kept as an empty
  // string.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "NAME(LINE) in FILE", the file as the report shortens it (this test's own path, which has
// no src/ folder in it unless the checkout has).
std::string site(const std::string& routine, const std::source_location& at) {
  const std::string file = at.file_name();
  const auto src = file.rfind("src/");
  // The last "src/" counts and is itself cut off, so /home/src/app/src/input/a.cpp becomes
  // input/a.cpp.
  return routine + "(" + std::to_string(at.line()) + ") in " + (src == std::string::npos ? file : file.substr(src + 4));
}

TEST(DefaultErrorHandler, QuitReportsTheFailingStatementTheCallsTheDetailAndTheLog) {
  TestRuntime runtime(/*with_error_box=*/true);
  const std::source_location call = std::source_location::current();
  // The activations make up the call chain that the report prints, so both must stay alive until
  // the handler has run. The second one carries the place of the call, which appears on the line
  // for its caller, MAIN.
  Variables::Activation outer(runtime.variables, "MAIN");
  Variables::Activation inner(runtime.variables, "CATBROW", call);
  ErrorInfo info = open_error(32);
  info.can_default = false;  // not a silent case
  info.detail = "no database file at /tmp/x.db";
  const std::source_location failing = std::source_location::current();
  info.where = failing;
  runtime.terminal.key(key::kEnter);  // Quit is highlighted first
  std::string report;
  try {
    runtime.errors->handle(RuntimeError(info));
    // Quit leaves handle by throwing ProgramQuit; reaching this line means that it returned an
    // answer instead.
    FAIL() << "Quit must end the program";
  } catch (const ProgramQuit& quit) {
    report = quit.report();
    EXPECT_EQ(quit.exit_code(), 1);
  }
  const auto log_file = runtime.log_folder / "catalogo-error.log";
  const std::vector<std::string> logged = {
      "Error ADSCDX/7101  Open error: CATCUE",
      "(DOS Error 32)",
      "",
      "Error at " + site("CATBROW", failing) + ":",
      "Called from : " + site("MAIN", call),
      "Detail: no database file at /tmp/x.db",
  };
  std::vector<std::string> shown = logged;
  // The line naming the log file is added only to the report that is shown. The entry in the file
  // goes without it, hence the two separate lists.
  shown.push_back("Error log: " + log_file.string());
  EXPECT_EQ(lines_of(report), shown);

  const std::string log = read_file(log_file);
  // A search from the end limited to position 0 tests for a prefix: it gives 0 only when the log
  // begins with the stamp.
  EXPECT_EQ(log.rfind("2008-05-21 10:15:30\n", 0), 0u) << log;
  std::vector<std::string> entry = lines_of(log);
  entry.erase(entry.begin());  // the stamp
  entry.pop_back();            // the blank line between entries
  EXPECT_EQ(entry, logged);
}

// Neither the error nor the calls carry a place, so the line where each routine's activation was
// made is printed instead. With no DOS error and no detail the report shrinks to four lines:
// message, blank, failing routine and caller.
TEST(DefaultErrorHandler, WithoutAStatementOrACallTheRoutinesStartsStandIn) {
  TestRuntime runtime(/*with_error_box=*/true);
  const std::source_location main_start = std::source_location::current();
  Variables::Activation outer(runtime.variables, "MAIN", {}, main_start);
  const std::source_location browse_start = std::source_location::current();
  Variables::Activation inner(runtime.variables, "CATBROW", {}, browse_start);
  ErrorInfo info = open_error();
  const auto lines = lines_of(DefaultErrorHandler::report(info, runtime.variables.call_chain()).english());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Error at " + site("CATBROW", browse_start) + ":");
  EXPECT_EQ(lines[3], "Called from : " + site("MAIN", main_start));
}

TEST(DefaultErrorHandler, QuitSaysSoWhenTheLogCannotBeWritten) {
  TestRuntime runtime;
  // Neither folder can take the file: the current one does not exist, and the state folder
  // cannot be made because its parent is a plain file.
  const std::filesystem::path blocked = runtime.log_folder / "plain";
  std::ofstream(blocked) << "x";
  // Built by hand because the runtime's own handler would log to a folder that can be written. The
  // last argument stands in for a drawing routine and does nothing.
  DefaultErrorHandler handler(runtime.console, runtime.keyboard, runtime.variables, runtime.clock,
                              ErrorLog(runtime.log_folder / "missing", blocked / "state"),
                              [](Console&, int, int, int, int, std::string_view) {});
  runtime.terminal.key(key::kEnter);
  try {
    handler.handle(RuntimeError(open_error()));
    FAIL() << "Quit must end the program";
  } catch (const ProgramQuit& quit) {
    // A log that fails must not hide the first error: Quit still throws with its report, and the
    // last line says what became of the log.
    EXPECT_EQ(lines_of(quit.report()).back(), "Error log: could not be written") << quit.report();
  }
}

}  // namespace
}  // namespace catalogo
