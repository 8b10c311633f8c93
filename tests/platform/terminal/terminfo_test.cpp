// The terminal types the screen program refuses, and what it tells the user about each.
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

#include <string>

namespace catalogo {
namespace {

TEST(Terminfo, AnUnusableTerminalTypeIsRefusedWithWhatToDo) {
  struct Case {
    std::string term;
    std::string message;
  } cases[] = {
      {"", "TERM is not set: name the terminal type, for instance TERM=xterm-256color"},
      {"no-such-terminal-9", "terminal type \"no-such-terminal-9\" is not in the terminfo database"},
      {"dumb", "terminal type \"dumb\" cannot place the cursor"},
      // A 100 KB TERM is quoted cut short.
      {std::string(100'000, 'x'), "terminal type \"" + std::string(40, 'x') + "\"... is not in the terminfo database"},
  };
  for (const auto& c : cases) {
    try {
      describe_terminal(c.term);
      ADD_FAILURE() << c.term.substr(0, 50) << " was taken";
    } catch (const UnknownTerminal& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace catalogo
