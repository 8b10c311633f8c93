/*
 * Reads one terminal type's entry from the terminfo database into a TerminalDescription and fills
 * in parameterised strings for the renderer. describe_terminal() loads the entry with setupterm,
 * which sets the library's global current terminal; read_current() queries that global, so it runs
 * only between setupterm and del_curterm. Each string is copied on the way, so the description
 * outlives the entry. The expand() overloads work later on those copies.
 */
#include "platform/terminal/terminfo.h"

#include <term.h>
#include <unistd.h>

#include "platform/common/quoted.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

// A terminfo string without its padding marks ("$<5>", "$<2*/>"); "" when absent.
std::string string_capability(const char* name) {
  // tigetstr returns null for a capability the terminal lacks; both failures become "", which the
  // rest of the code reads as "cannot do this".
  const char* value = tigetstr(name);
  // (char*)-1 is how terminfo says the name is not a string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = p + 2;
      while (*close != '\0' && *close != '>') ++close;
      // Continuing from the '>' lets the loop's ++p step past the whole mark: "\x1b[J$<50>"
      // becomes "\x1b[J". A "$<" that is never closed is kept as ordinary text.
      if (*close == '>') {
        p = close;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

// tigetflag gives 0 for an absent flag and -1 for a name that is no flag, so only a positive value
// counts as set.
bool flag_capability(const char* name) { return tigetflag(name) > 0; }

// The key strings the terminal sends in keypad transmit mode, with the Ctrl forms that
// xterm describes in its extended capabilities.
struct KeyCapability {
  const char* name;
  int code;
};
constexpr KeyCapability kKeyCapabilities[] = {
    {"kcuu1", key::kUp},       {"kcud1", key::kDown},    {"kcub1", key::kLeft},     {"kcuf1", key::kRight},
    {"khome", key::kHome},     {"kend", key::kEnd},      {"kpp", key::kPgUp},       {"knp", key::kPgDn},
    {"kich1", key::kIns},      {"kdch1", key::kDel},     {"kcbt", key::kShiftTab},  {"kent", key::kEnter},
    {"kf1", key::kF1},         {"kf2", key::kF2},        {"kf3", key::kF3},         {"kf4", key::kF4},
    {"kf5", key::kF5},         {"kf6", key::kF6},        {"kf7", key::kF7},         {"kf8", key::kF8},
    {"kf9", key::kF9},         {"kf10", key::kF10},      {"kLFT5", key::kCtrlLeft}, {"kRIT5", key::kCtrlRight},
    {"kHOM5", key::kCtrlHome}, {"kEND5", key::kCtrlEnd}, {"kPRV5", key::kCtrlPgUp}, {"kNXT5", key::kCtrlPgDn},
};

TerminalDescription read_current() {
  TerminalDescription d;
  TerminalAbilities& a = d.abilities;
  a.cup = string_capability("cup");
  a.hpa = string_capability("hpa");
  a.cuf = string_capability("cuf");
  a.csr = string_capability("csr");
  a.ind = string_capability("ind");
  a.indn = string_capability("indn");
  a.ri = string_capability("ri");
  a.rin = string_capability("rin");
  a.dl = string_capability("dl");
  a.il = string_capability("il");
  a.ech = string_capability("ech");
  a.el = string_capability("el");
  a.clear = string_capability("clear");
  a.sgr0 = string_capability("sgr0");
  a.bold = string_capability("bold");
  a.rev = string_capability("rev");
  a.civis = string_capability("civis");
  a.cnorm = string_capability("cnorm");
  a.cursor_style = string_capability("Ss");
  a.bel = string_capability("bel");
  // tigetnum is negative when the number is absent, which becomes 0 colours.
  a.colors = tigetnum("colors") > 0 ? tigetnum("colors") : 0;
  // setaf and setab are tested for presence only: the renderer writes the SGR numbers itself.
  a.ansi_sgr = a.colors >= 8 && !string_capability("setaf").empty() && !string_capability("setab").empty();
  a.bce = flag_capability("bce");
  d.rmam = string_capability("rmam");
  d.smam = string_capability("smam");
  // An automatic margin scrolls at the bottom-right cell unless the wrap is delayed (xenl) or can
  // be switched off (rmam), so rmam must be read before this.
  a.last_cell_scrolls = flag_capability("am") && !flag_capability("xenl") && d.rmam.empty();
  for (const auto& k : kKeyCapabilities) {
    std::string bytes = string_capability(k.name);
    if (!bytes.empty()) d.keys.push_back({std::move(bytes), k.code});
  }
  const std::string kbs = string_capability("kbs");
  // Backspace is kept as one byte, so any longer or different kbs leaves d.backspace at its
  // initial value.
  d.has_backspace_string = kbs == "\x7f" || kbs == "\x08";
  if (d.has_backspace_string) d.backspace = static_cast<std::uint8_t>(kbs[0]);
  d.smcup = string_capability("smcup");
  d.rmcup = string_capability("rmcup");
  d.smkx = string_capability("smkx");
  d.rmkx = string_capability("rmkx");
  d.cursor_style_reset = string_capability("Se");
  return d;
}

}  // namespace

TerminalDescription describe_terminal(const std::string& term) {
  int status = 0;
  if (term.empty()) {
    throw UnknownTerminal(msg("TERM is not set: name the terminal type, for instance TERM=xterm-256color"));
  }
  // With a status pointer setupterm returns an error; with null it would print a message and exit
  // the program.
  if (setupterm(term.c_str(), STDOUT_FILENO, &status) != 0) {
    throw UnknownTerminal(msg("terminal type {1} is not in the terminfo database", {quoted_prefix(term)}));
  }
  TerminalDescription d = read_current();
  // Freed before the cup check, so the throw below leaks nothing.
  del_curterm(cur_term);
  // A prefix test, so variants such as "linux-16color" match too.
  d.linux_console = term.starts_with("linux");
  if (d.abilities.cup.empty()) {
    throw UnknownTerminal(msg("terminal type {1} cannot place the cursor", {quoted_prefix(term)}));
  }
  return d;
}

std::string expand(const std::string& format, int p1) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), p1);
  return s ? s : "";
}

// Parameters count from 0 and the format adjusts them: xterm's cup with (4, 9) gives "\x1b[5;10H".
// tiparm's result sits in a buffer the library reuses, so it is returned as a copy.
std::string expand(const std::string& format, int p1, int p2) {
  if (format.empty()) return {};
  const char* s = tiparm(format.c_str(), p1, p2);
  return s ? s : "";
}

}  // namespace catalogo
