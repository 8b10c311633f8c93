// A test-only program for the end-to-end tests: it draws a known screen (SBOXes in palette
// colours, strips of the 16 background and foreground colours, all 256 code page 437 bytes)
// on the real terminal and shows the code of every key it decodes. Flags make given key
// codes quit, ring the bell, toggle the cursor, or crash it, so the tests can watch the
// terminal being given back on each way out.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "e2e/probe_layout.h"
#include "platform/console/color_setting.h"
#include "platform/console/console.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/variables.h"
#include "platform/terminal/tty_terminal.h"
#include "screen/palette.h"
#include "screen/sbox.h"

namespace {

using namespace catalogo;
namespace layout = catalogo::e2e::probe;

enum class Action { kQuit, kBell, kCursor, kSegv, kThrow };

void draw(Console& console, Variables& variables) {
  console.SETCOLOR("W/N");
  console.SCROLL();
  console.DEVPOS(layout::kTitleRow, 0);
  console.DEVOUT("catalogo e2e probe");
  SBOX(console, layout::kBoxTop, layout::kRedLeft, layout::kBoxBottom, layout::kRedRight,
       *variables.get<std::string>("COLOR7"));
  SBOX(console, layout::kBoxTop, layout::kBrightLeft, layout::kBoxBottom, layout::kBrightRight,
       *variables.get<std::string>("COLOR17"));
  for (int c = 0; c < 16; ++c) {
    const auto bg = static_cast<std::uint8_t>(((c & 7) << 4) | ((c & 8) << 4) | (15 - c));
    console.SETCOLOR(ColorSetting::entry_text(bg));
    console.DEVPOS(layout::kBackgroundRow, layout::kStripLeft + 2 * c);
    console.DEVOUT("XX");
    console.SETCOLOR(ColorSetting::entry_text(static_cast<std::uint8_t>(c)));
    console.DEVPOS(layout::kForegroundRow, layout::kStripLeft + 2 * c);
    console.DEVOUT("XX");
  }
  console.SETCOLOR("W/N");
  for (int b = 0; b < 256; ++b) {
    console.DEVPOS(layout::kGlyphTop + b / 64, layout::kGlyphLeft + b % 64);
    const char byte = static_cast<char>(b);
    console.DEVOUT(std::string_view(&byte, 1));
  }
}

int run(const std::map<int, Action>& actions) {
  auto terminal = TtyTerminal::open();
  Console console;
  Variables variables;
  Variables::Activation activation(variables, "PROBE");
  fill_palette(variables);
  draw(console, variables);
  Keyboard keyboard(*terminal, console);
  for (int count = 1;; ++count) {
    const int code = keyboard.wait_key();
    console.DEVPOS(layout::kKeyRow, 0);
    std::string shown = "#" + std::to_string(count) + " " + std::to_string(code);
    shown.resize(30, ' ');
    console.DEVOUT(shown);
    const auto action = actions.find(code);
    if (action == actions.end()) continue;
    switch (action->second) {
      case Action::kQuit:
        terminal->restore();
        std::printf("probe: quit after %d keys\n", count);
        return 0;
      case Action::kBell:
        console.QQOUT("\x07");
        break;
      case Action::kCursor:
        console.SETCURSOR(console.SETCURSOR() == kCursorNone ? kCursorNormal : kCursorNone);
        break;
      case Action::kSegv:
        keyboard.show();
        std::raise(SIGSEGV);
        break;
      case Action::kThrow:
        keyboard.show();
        throw std::logic_error("probe: an error nobody catches");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): --throw escapes on purpose
  static const std::map<std::string, Action> kFlags = {
      {"--quit", Action::kQuit}, {"--bell", Action::kBell},   {"--cursor", Action::kCursor},
      {"--segv", Action::kSegv}, {"--throw", Action::kThrow},
  };
  std::map<int, Action> actions;
  for (int i = 1; i + 1 < argc; i += 2) {
    const auto flag = kFlags.find(argv[i]);
    if (flag == kFlags.end()) {
      std::fprintf(stderr, "e2e_probe: unknown flag %s\n", argv[i]);
      return 64;
    }
    actions[std::atoi(argv[i + 1])] = flag->second;
  }
  try {
    return run(actions);
  } catch (const NoTerminal& e) {
    std::fprintf(stderr, "e2e_probe: %s\n", e.what());
    return 2;
  } catch (const TerminalLost& e) {
    std::fprintf(stderr, "e2e_probe: %s\n", e.what());
    return 3;
  }
}
