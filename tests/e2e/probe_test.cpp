// The terminal layer on a real pseudo-terminal, read through libvterm: the probe program's
// glyphs, colours, cursor and bell, the key codes it decodes from what a terminal sends, the
// terminal given back on every way out, resizing, and the refusal to run without a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <vterm.h>

#include <string>

#include "e2e/probe_layout.h"
#include "e2e/pty_harness.h"
#include "platform/common/cp437.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/terminfo.h"

namespace catalogo::e2e {
namespace {

namespace layout = probe;

// The palette index a terminal with 16 colours uses for one of our colour numbers (blue 1,
// green 2, red 4, bright 8); ANSI numbers red 1, green 2, blue 4.
int ansi_index(int colour) { return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2) | (colour & 8); }

// Makes sent bytes readable in a failure message: "\x1b[5^" comes out as "\e[5^", and the two
// UTF-8 bytes of ñ as "\xc3\xb1".
std::string printable(std::string_view bytes) {
  std::string out;
  // Taking each byte as unsigned keeps those from 0x80 up positive, so the hex below has two
  // digits and fits `hex` with its terminating zero.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Runs the probe program and reads back the code it shows for each key. The probe numbers the keys
// it decodes from 1 and count_ follows that number, so each key sent needs exactly one next_code()
// before the next is sent. A key the probe does not answer leaves count_ one ahead, and the calls
// after it fail too.
class Probe {
 public:
  // The flags go in pairs, a flag and the decimal code of the key that triggers it, such as
  // "--quit", "17".
  explicit Probe(std::vector<std::string> flags = {}, const PtyOptions& options = {})
      : program_(arguments(std::move(flags)), options) {}

  PtyProgram& program() { return program_; }

  // Also serves after a resize, when the title must come back to its row.
  bool drawn() { return program_.wait_for_text(layout::kTitleRow, "catalogo e2e probe"); }

  // The code the probe shows for the next key, once it shows it.
  std::optional<int> next_code() {
    // The space closing the mark keeps "#1 " from matching "#10 ". The count advances even if the
    // wait below fails.
    const std::string mark = "#" + std::to_string(++count_) + " ";
    // An empty optional equals no key code, so the caller's comparison fails instead of stoi
    // throwing on a row without the mark.
    if (!program_.wait_for_text(layout::kKeyRow, mark)) return std::nullopt;
    const std::string row = program_.screen().row_text(layout::kKeyRow);
    // For the third key, "c", the row starts "#3 99": stoi begins after "#3 ", reads 99 and stops
    // at the blanks with which the probe pads the text to 30 columns.
    return std::stoi(row.substr(row.find(mark) + mark.size()));
  }

 private:
  // Static because it runs while program_ is still being constructed. The program's path goes in
  // front of the flags.
  static std::vector<std::string> arguments(std::vector<std::string> flags) {
    flags.insert(flags.begin(), E2E_PROBE);
    return flags;
  }
  PtyProgram program_;
  int count_ = 0;
};

// The probe lays the bytes out in four rows of 64: byte 0xC9 (201) is at row 12 + 3, column 8 + 9.
// Bytes below 0x20 must show as glyphs too, not act as control characters.
TEST(ProbeScreen, ShowsEveryCodePage437ByteAsItsGlyph) {
  Probe probe;
  ASSERT_TRUE(probe.drawn()) << probe.program().screen().dump();
  const VtScreen& screen = probe.program().screen();
  for (int b = 0; b < 256; ++b) {
    const VtCell cell = screen.cell(layout::kGlyphTop + b / 64, layout::kGlyphLeft + b % 64);
    // Compared as integers, so that a mismatch is reported as two numbers.
    EXPECT_EQ(static_cast<std::uint32_t>(cell.character), static_cast<std::uint32_t>(cp437::to_unicode(b)))
        << "byte 0x" << std::hex << b;
  }
}

// Walks the two colour strips, reading the first of the two cells each colour fills. The probe
// counts colours with blue as bit 0 and the terminal with red as bit 0, so ansi_index() swaps
// them: for c = 1 the background is index 4, and its foreground, 14, is index 11.
TEST(ProbeScreen, ShowsTheSixteenBackgroundsAndForegrounds) {
  Probe probe;
  ASSERT_TRUE(probe.drawn());
  const VtScreen& screen = probe.program().screen();
  for (int c = 0; c < 16; ++c) {
    const VtCell background = screen.cell(layout::kBackgroundRow, layout::kStripLeft + 2 * c);
    EXPECT_EQ(background.bg, VtColour::indexed(ansi_index(c))) << "background " << c << ": " << background.bg.text();
    EXPECT_EQ(background.fg, VtColour::indexed(ansi_index(15 - c))) << "foreground on background " << c;
    EXPECT_EQ(background.character, U'X');
    const VtCell foreground = screen.cell(layout::kForegroundRow, layout::kStripLeft + 2 * c);
    EXPECT_EQ(foreground.fg, VtColour::indexed(ansi_index(c))) << "foreground " << c << ": " << foreground.fg.text();
    EXPECT_EQ(foreground.bg, VtColour::indexed(0));
  }
}

TEST(ProbeScreen, DrawsBoxesWithShadowInPaletteColours) {
  Probe probe;
  ASSERT_TRUE(probe.drawn());
  const VtScreen& screen = probe.program().screen();
  struct Box {
    int left, right;
    int background;  // palette index: COLOR7 "W+/R" red 1, COLOR17 "W+*/R" bright red 9
  };
  // The `*` in COLOR17 must brighten the background alone: the foreground of both frames is the
  // same bright white, 15, while the background goes from 1 to 9.
  for (const Box box :
       {Box{layout::kRedLeft, layout::kRedRight, 1}, Box{layout::kBrightLeft, layout::kBrightRight, 9}}) {
    SCOPED_TRACE("box from column " + std::to_string(box.left));
    EXPECT_EQ(screen.text(layout::kBoxTop, box.left, 2), "╔═");
    // Starts one column before the right edge, so the two characters read are the end of the
    // bottom line and its corner.
    EXPECT_EQ(screen.text(layout::kBoxBottom, box.right - 1, 2), "═╝");
    EXPECT_EQ(screen.text(layout::kBoxTop + 1, box.left, 1), "║");
    const VtCell frame = screen.cell(layout::kBoxTop, box.left);
    EXPECT_EQ(frame.fg, VtColour::indexed(15));
    EXPECT_EQ(frame.bg, VtColour::indexed(box.background));
    // Two rows down and five columns in, away from the frame, to see that the interior is filled
    // with the box's colour as well.
    const VtCell inside = screen.cell(layout::kBoxTop + 2, box.left + 5);
    EXPECT_EQ(inside.bg, VtColour::indexed(box.background));
    // The shadow: two columns on the right from the second row, one row under it.
    for (const auto& [row, col] :
         {std::pair{layout::kBoxTop + 1, box.right + 1}, std::pair{layout::kBoxBottom + 1, box.right + 2},
          std::pair{layout::kBoxBottom + 1, box.left + 2}}) {
      EXPECT_EQ(screen.cell(row, col).bg, VtColour::indexed(0)) << row << "," << col;
    }
    EXPECT_EQ(screen.cell(layout::kBoxBottom + 1, box.left + 1).bg, VtColour::indexed(0));
  }
}

TEST(ProbeScreen, HidesAndShowsTheUnderlineCursorAndKeepsTheBellSilent) {
  // to_string() on a character gives its code, "99" for 'c', which the probe turns back into a
  // number with atoi.
  Probe probe({"--cursor", std::to_string('c'), "--bell", std::to_string('b')});
  ASSERT_TRUE(probe.drawn());
  PtyProgram& program = probe.program();
  EXPECT_TRUE(program.screen().cursor_visible());
  EXPECT_EQ(program.screen().cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  program.write("c");
  ASSERT_EQ(probe.next_code(), 'c');
  // The probe shows a key's code before acting on it, so next_code() can return while the cursor
  // is still unchanged; hence the wait rather than an immediate check.
  EXPECT_TRUE(program.wait_for([](const VtScreen& s) { return !s.cursor_visible(); }));
  program.write("c");
  ASSERT_EQ(probe.next_code(), 'c');
  EXPECT_TRUE(program.wait_for([](const VtScreen& s) { return s.cursor_visible(); }));
  // The bell character is silent: the terminal's bell never rings.
  program.write("b");
  ASSERT_EQ(probe.next_code(), 'b');
  // The probe handles keys in order, so once this toggle has hidden the cursor the bell key's
  // action is over, and a count of zero bells means something. Without it the count might be read
  // too early.
  program.write("c");
  ASSERT_EQ(probe.next_code(), 'c');
  EXPECT_TRUE(program.wait_for([](const VtScreen& s) { return !s.cursor_visible(); }));
  EXPECT_EQ(program.screen().bells(), 0);
}

// A key to press in the emulator and the code the probe must show for it. Either `key` or
// `character` is set, and `key` decides which is pressed.
struct EmulatorKey {
  const char* name;
  int key;  // VTermKey, or 0 for a character
  char32_t character;
  int modifiers;
  // A key:: constant, or the character's own code: for letters such as ñ that is the code page 437
  // byte, 0xA4, not the Unicode one.
  int code;
};

TEST(ProbeKeys, DecodesWhatTheTerminalSendsForEachKey) {
  // Ctrl+C, Ctrl+Z, Ctrl+\, Ctrl+S and Ctrl+Q are expected as plain codes, the letter's low five
  // bits ('c', 0x63, gives 3). That holds only while the terminal's signal and flow control
  // handling is off; otherwise they would raise signals or pause the output.
  const EmulatorKey keys[] = {
      {"Up", VTERM_KEY_UP, 0, 0, key::kUp},
      {"Down", VTERM_KEY_DOWN, 0, 0, key::kDown},
      {"Left", VTERM_KEY_LEFT, 0, 0, key::kLeft},
      {"Right", VTERM_KEY_RIGHT, 0, 0, key::kRight},
      {"Home", VTERM_KEY_HOME, 0, 0, key::kHome},
      {"End", VTERM_KEY_END, 0, 0, key::kEnd},
      {"PgUp", VTERM_KEY_PAGEUP, 0, 0, key::kPgUp},
      {"PgDn", VTERM_KEY_PAGEDOWN, 0, 0, key::kPgDn},
      {"Ctrl+PgUp", VTERM_KEY_PAGEUP, 0, VTERM_MOD_CTRL, key::kCtrlPgUp},
      {"Ctrl+PgDn", VTERM_KEY_PAGEDOWN, 0, VTERM_MOD_CTRL, key::kCtrlPgDn},
      {"Ctrl+Left", VTERM_KEY_LEFT, 0, VTERM_MOD_CTRL, key::kCtrlLeft},
      {"Ctrl+Right", VTERM_KEY_RIGHT, 0, VTERM_MOD_CTRL, key::kCtrlRight},
      {"Ctrl+Home", VTERM_KEY_HOME, 0, VTERM_MOD_CTRL, key::kCtrlHome},
      {"Ctrl+End", VTERM_KEY_END, 0, VTERM_MOD_CTRL, key::kCtrlEnd},
      {"Shift+Up", VTERM_KEY_UP, 0, VTERM_MOD_SHIFT, key::kUp},
      {"Ins", VTERM_KEY_INS, 0, 0, key::kIns},
      {"Del", VTERM_KEY_DEL, 0, 0, key::kDel},
      {"Backspace", VTERM_KEY_BACKSPACE, 0, 0, key::kBackspace},
      {"Tab", VTERM_KEY_TAB, 0, 0, key::kTab},
      {"Shift+Tab", VTERM_KEY_TAB, 0, VTERM_MOD_SHIFT, key::kShiftTab},
      {"Enter", VTERM_KEY_ENTER, 0, 0, key::kEnter},
      {"Esc", VTERM_KEY_ESCAPE, 0, 0, key::kEsc},
      {"F1", VTERM_KEY_FUNCTION(1), 0, 0, key::kF1},
      {"F2", VTERM_KEY_FUNCTION(2), 0, 0, key::kF2},
      {"F3", VTERM_KEY_FUNCTION(3), 0, 0, key::kF3},
      {"F4", VTERM_KEY_FUNCTION(4), 0, 0, key::kF4},
      {"F5", VTERM_KEY_FUNCTION(5), 0, 0, key::kF5},
      {"F6", VTERM_KEY_FUNCTION(6), 0, 0, key::kF6},
      {"F7", VTERM_KEY_FUNCTION(7), 0, 0, key::kF7},
      {"F8", VTERM_KEY_FUNCTION(8), 0, 0, key::kF8},
      {"F9", VTERM_KEY_FUNCTION(9), 0, 0, key::kF9},
      {"F10", VTERM_KEY_FUNCTION(10), 0, 0, key::kF10},
      {"keypad 7", VTERM_KEY_KP_7, 0, 0, '7'},
      {"keypad +", VTERM_KEY_KP_PLUS, 0, 0, '+'},
      {"keypad *", VTERM_KEY_KP_MULT, 0, 0, '*'},
      {"keypad .", VTERM_KEY_KP_PERIOD, 0, 0, '.'},
      {"keypad Enter", VTERM_KEY_KP_ENTER, 0, 0, key::kEnter},
      {"a", 0, U'a', 0, 'a'},
      {"T", 0, U'T', 0, 'T'},
      {"/", 0, U'/', 0, '/'},
      {"ñ", 0, U'ñ', 0, 0xA4},
      {"Ñ", 0, U'Ñ', 0, 0xA5},
      {"á", 0, U'á', 0, 0xA0},
      {"é", 0, U'é', 0, 0x82},
      {"í", 0, U'í', 0, 0xA1},
      {"ó", 0, U'ó', 0, 0xA2},
      {"ú", 0, U'ú', 0, 0xA3},
      {"ü", 0, U'ü', 0, 0x81},
      {"¿", 0, U'¿', 0, 0xA8},
      {"¡", 0, U'¡', 0, 0xAD},
      {"Ctrl+C", 0, U'c', VTERM_MOD_CTRL, 3},
      {"Ctrl+Z", 0, U'z', VTERM_MOD_CTRL, 26},
      {"Ctrl+S", 0, U's', VTERM_MOD_CTRL, 19},
      {"Ctrl+Q", 0, U'q', VTERM_MOD_CTRL, 17},
      {"Ctrl+\\", 0, U'\\', VTERM_MOD_CTRL, 28},
  };
  Probe probe;
  ASSERT_TRUE(probe.drawn());
  for (const EmulatorKey& k : keys) {
    // The emulator chooses the bytes, so the decoder is tested against a terminal's own encoding;
    // the bytes come back for the failure message.
    const std::string sent = k.key != 0 ? probe.program().press_key(k.key, k.modifiers)
                                        : probe.program().press_char(k.character, k.modifiers);
    EXPECT_EQ(probe.next_code(), k.code) << k.name << " sent as " << printable(sent);
  }
}

TEST(ProbeKeys, DecodesOtherTerminalsSequences) {
  // Written to the probe as they are, without passing through the emulator's key encoding.
  const std::pair<const char*, int> sequences[] = {
      {"\x1b[1~", key::kHome},                                    // tmux, screen, the Linux console
      {"\x1b[4~", key::kEnd},        {"\x1bOd", key::kCtrlLeft},  // rxvt
      {"\x1b[5^", key::kCtrlPgUp},   {"\x1b[[A", key::kF1},       // the Linux console
      {"\x08", key::kCtrlBackspace},                              // xterm's Ctrl+Backspace beside Backspace 0x7f
      {"\x1f", key::kCtrlPgUp},                                   // Ctrl+_
      {"\x1e", key::kCtrlPgDn},                                   // Ctrl+^
  };
  Probe probe;
  ASSERT_TRUE(probe.drawn());
  for (const auto& [bytes, code] : sequences) {
    probe.program().write(bytes);
    EXPECT_EQ(probe.next_code(), code) << printable(bytes);
  }
}

// ---- The terminal given back ----------------------------------------------------------

struct WayOut {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> flags;
  // Makes the probe end. It is called once the probe is drawn and has answered a first key.
  std::function<void(PtyProgram&)> leave;
  ExitStatus status;
};

// googletest finds this by its name and uses it to show the parameter; without it the struct would
// be printed as raw bytes.
void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class ProbeRestore : public testing::TestWithParam<WayOut> {};

// Checks first that the probe really changed the terminal, then ends it in the given way and
// compares the modes and the screen with what they were before it started.
TEST_P(ProbeRestore, GivesTheTerminalBackAsItWas) {
  const WayOut& way = GetParam();
  Probe probe(way.flags);
  ASSERT_TRUE(probe.drawn());
  PtyProgram& program = probe.program();
  ASSERT_TRUE(program.screen().alt_screen());
  const termios raw = program.modes();
  // No line editing, echo, signal keys or extended input: each byte reaches the probe at once and
  // unaltered.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  // An answered key proves that the probe is in its key loop, so the way out is taken from there
  // and not from its start-up.
  program.write("x");
  ASSERT_EQ(probe.next_code(), 'x');

  way.leave(program);
  const auto status = program.wait_exit();
  ASSERT_TRUE(status) << "the probe did not end";
  // For a signal the probe must still die by that same signal after restoring the terminal; ending
  // with an exit code would fail here.
  EXPECT_EQ(*status, way.status) << status->text();
  const termios after = program.modes();
  const termios& before = program.initial_modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_FALSE(program.screen().alt_screen());
  EXPECT_TRUE(program.screen().cursor_visible());
  const TerminalDescription xterm = describe_terminal("xterm-256color");
  // Only the last occurrence of each sequence counts, since that is what decides the state the
  // terminal is left in.
  EXPECT_GT(program.output().rfind(xterm.rmkx), program.output().rfind(xterm.smkx)) << "keypad mode left on";
  EXPECT_GT(program.output().rfind(xterm.smam), program.output().rfind(xterm.rmam)) << "margins left off";
}

// The returned function keeps just the pointer, so `bytes` must outlive it, as the string literals
// below do.
const auto kSendKey = [](const char* bytes) { return [bytes](PtyProgram& p) { p.write(bytes); }; };
const auto kSendSignal = [](int sig) { return [sig](PtyProgram& p) { p.send_signal(sig); }; };

// 17 is Ctrl+Q, sent as "\x11", and 33 is "!". The uncaught exception ends in std::terminate,
// which aborts, hence SIGABRT.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, ProbeRestore,
    testing::Values(WayOut{"quit", {"--quit", "17"}, kSendKey("\x11"), ExitStatus::exit_code(0)},
                    WayOut{"sigterm", {}, kSendSignal(SIGTERM), ExitStatus::by_signal(SIGTERM)},
                    WayOut{"sighup", {}, kSendSignal(SIGHUP), ExitStatus::by_signal(SIGHUP)},
                    WayOut{"sigint", {}, kSendSignal(SIGINT), ExitStatus::by_signal(SIGINT)},
                    WayOut{"sigquit", {}, kSendSignal(SIGQUIT), ExitStatus::by_signal(SIGQUIT)},
                    WayOut{"crash", {"--segv", "33"}, kSendKey("!"), ExitStatus::by_signal(SIGSEGV)},
                    WayOut{"uncaught", {"--throw", "33"}, kSendKey("!"), ExitStatus::by_signal(SIGABRT)}),
    [](const testing::TestParamInfo<WayOut>& way) { return std::string(way.param.name); });

TEST(ProbeExit, WritesItsReportOnTheNormalScreenAfterQuitting) {
  Probe probe({"--quit", "17"});
  ASSERT_TRUE(probe.drawn());
  probe.program().write("\x11");
  ASSERT_TRUE(probe.program().wait_exit());
  // The whole screen is searched because the row depends on where the cursor stood when the normal
  // screen came back. The count is 1 as Ctrl+Q is the first key.
  EXPECT_TRUE(probe.program().wait_for([](const VtScreen& s) {
    return s.dump().find("probe: quit after 1 keys") != std::string::npos;
  })) << probe.program().screen().dump();
}

TEST(ProbeExit, EndsWhenTheTerminalHangsUp) {
  PtyOptions options;
  options.ignored_signals = {SIGHUP};  // so that it is the failed read that ends it
  Probe probe({}, options);
  ASSERT_TRUE(probe.drawn());
  probe.program().hang_up();
  const auto status = probe.program().wait_exit();
  ASSERT_TRUE(status) << "the probe kept running on a hung-up terminal";
  // 3 is what the probe's main() returns for TerminalLost, which tells this ending apart from
  // death by SIGHUP.
  EXPECT_EQ(*status, ExitStatus::exit_code(3)) << status->text();
}

// ---- Size ---------------------------------------------------------------------------------

TEST(ProbeSize, ShowsANoticeWhileSmallerThan80x25AndRedrawsWhenLargeEnough) {
  // The probe draws just once, before its key loop, so both the notice and the later redraw must
  // come from the terminal layer while it waits for a key.
  Probe probe;
  ASSERT_TRUE(probe.drawn());
  PtyProgram& program = probe.program();
  program.resize(20, 60);
  ASSERT_TRUE(program.wait_for_text(0, "Agrande la ventana")) << program.screen().dump();
  EXPECT_NE(program.screen().row_text(0).find("80x25"), std::string::npos);
  // Nothing of the earlier drawing may remain under the notice.
  for (int r = 1; r < 20; ++r) EXPECT_EQ(program.screen().row_text(r), std::string(60, ' ')) << "row " << r;

  program.resize(30, 100);
  ASSERT_TRUE(probe.drawn()) << program.screen().dump();
  EXPECT_EQ(program.screen().text(layout::kTitleRow, 0, 18), "catalogo e2e probe");
  EXPECT_EQ(program.screen().text(layout::kBoxTop, layout::kRedLeft, 1), "╔");
  // Row 26 lies below the 25 rows of the program's screen and must stay blank across the full
  // width of the larger window.
  EXPECT_EQ(program.screen().row_text(26), std::string(100, ' '));
  program.write("k");
  // next_code() expects this key to be number 1, so it also shows that neither resize was taken
  // for a key.
  EXPECT_EQ(probe.next_code(), 'k');
}

// ---- No terminal ------------------------------------------------------------------------

TEST(ProbeWithoutTerminal, RefusesOnStandardErrorAndWritesNothingElse) {
  // The "x" is input waiting on a standard input that is no terminal; the probe must refuse
  // instead of reading it as a key.
  const PipeRun run = run_without_terminal({E2E_PROBE}, "x");
  EXPECT_EQ(run.status, ExitStatus::exit_code(2)) << run.status.text();
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, testing::HasSubstr("needs a terminal"));
  // An escape sequence here would end up in a log or a pipe.
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

TEST(ProbeWithoutTerminal, RefusesAnUnknownTerminalTypeWithoutWritingEscapes) {
  PtyOptions options;
  options.term = "no-such-terminal";
  // There is no drawn() to wait for: the probe should end before drawing. Its message goes to
  // standard error, which here is the pseudo-terminal, so it is found in output().
  Probe probe({}, options);
  const auto status = probe.program().wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::exit_code(2)) << status->text();
  EXPECT_THAT(probe.program().output(), testing::HasSubstr("no-such-terminal"));
  EXPECT_EQ(probe.program().output().find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace catalogo::e2e
