// Key decoding: byte sequences as terminals send them -> key codes, the three-way result,
// the Esc timeout with time passed in, and the terminfo key strings of real terminal types.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/code_pages.h"
#include "platform/common/cp437.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/terminfo.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;
using Codes = std::vector<int>;

constexpr auto kTimeout = 25ms;
const KeyInput::TimePoint kStart{};

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c == 0x1b ? "\\e" : (c < 0x20 || c >= 0x7f) ? "\\x%02x" : "%c", c);
    out += hex;
  }
  return out;
}

// The codes of the keys that type a plain ASCII text.
Codes typed_codes(std::string_view text) { return Codes(text.begin(), text.end()); }

Codes take_all(KeyInput& input, KeyInput::TimePoint now) {
  Codes codes;
  while (auto code = input.next(now)) codes.push_back(*code);
  return codes;
}

struct Case {
  const char* bytes;
  Codes at_once;  // keys when the bytes have just arrived
  Codes later;    // further keys once the Esc timeout has passed
};

void check(const KeyDecoder& decoder, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    KeyInput input(decoder, kTimeout);
    input.feed(c.bytes, kStart);
    EXPECT_EQ(take_all(input, kStart), c.at_once) << printable(c.bytes);
    EXPECT_EQ(take_all(input, kStart + kTimeout), c.later) << printable(c.bytes) << " after the timeout";
    EXPECT_TRUE(input.empty()) << printable(c.bytes);
  }
}

TEST(KeyDecoder, DecodesCursorAndEditingKeysInEveryForm) {
  check(KeyDecoder(),
        {
            {"\x1b[A", {key::kUp}, {}},       {"\x1bOA", {key::kUp}, {}},    {"\x1b[B", {key::kDown}, {}},
            {"\x1bOB", {key::kDown}, {}},     {"\x1b[C", {key::kRight}, {}}, {"\x1b[D", {key::kLeft}, {}},
            {"\x1b[H", {key::kHome}, {}},     {"\x1bOH", {key::kHome}, {}},  {"\x1b[1~", {key::kHome}, {}},
            {"\x1b[7~", {key::kHome}, {}},    {"\x1b[F", {key::kEnd}, {}},   {"\x1bOF", {key::kEnd}, {}},
            {"\x1b[4~", {key::kEnd}, {}},     {"\x1b[8~", {key::kEnd}, {}},  {"\x1b[5~", {key::kPgUp}, {}},
            {"\x1b[6~", {key::kPgDn}, {}},    {"\x1b[2~", {key::kIns}, {}},  {"\x1b[3~", {key::kDel}, {}},
            {"\x1b[Z", {key::kShiftTab}, {}}, {"\t", {key::kTab}, {}},       {"\r", {key::kEnter}, {}},
            {"\x1bOM", {key::kEnter}, {}},
        });
}

TEST(KeyDecoder, DecodesModifiedKeysOfXtermAndRxvt) {
  check(KeyDecoder(), {
                          {"\x1b[5;5~", {key::kCtrlPgUp}, {}}, {"\x1b[5^", {key::kCtrlPgUp}, {}},
                          {"\x1b[6;5~", {key::kCtrlPgDn}, {}}, {"\x1b[6^", {key::kCtrlPgDn}, {}},
                          {"\x1b[1;5D", {key::kCtrlLeft}, {}}, {"\x1bOd", {key::kCtrlLeft}, {}},
                          {"\x1bO5D", {key::kCtrlLeft}, {}},   {"\x1b[1;5C", {key::kCtrlRight}, {}},
                          {"\x1bOc", {key::kCtrlRight}, {}},   {"\x1b[1;5H", {key::kCtrlHome}, {}},
                          {"\x1b[7^", {key::kCtrlHome}, {}},   {"\x1b[1;5F", {key::kCtrlEnd}, {}},
                          {"\x1b[8^", {key::kCtrlEnd}, {}},    {"\x1b[1;6D", {key::kCtrlLeft}, {}},  // Ctrl+Shift
                          {"\x1b[1;7D", {key::kCtrlLeft}, {}},                                       // Ctrl+Alt
                          {"\x1b[1;2D", {key::kLeft}, {}},  // Shift: no code of its own
                          {"\x1b[1;3D", {key::kLeft}, {}},  // Alt
                          {"\x1b[d", {key::kLeft}, {}},     // rxvt Shift+Left
                          {"\x1b[1;5A", {key::kUp}, {}},    // Ctrl+Up: no code of its own
                          {"\x1b[3;5~", {key::kDel}, {}},      {"\x1b[2$", {key::kIns}, {}},  // rxvt Shift+Ins
                          {"\x1b[5@", {key::kCtrlPgUp}, {}},                                  // rxvt Ctrl+Shift+PgUp
                      });
}

TEST(KeyDecoder, DecodesFunctionKeys) {
  check(KeyDecoder(), {
                          {"\x1bOP", {key::kF1}, {}},    {"\x1b[11~", {key::kF1}, {}},  {"\x1b[[A", {key::kF1}, {}},
                          {"\x1b[1;2P", {key::kF1}, {}}, {"\x1bOQ", {key::kF2}, {}},    {"\x1b[12~", {key::kF2}, {}},
                          {"\x1b[[B", {key::kF2}, {}},   {"\x1bOR", {key::kF3}, {}},    {"\x1bOS", {key::kF4}, {}},
                          {"\x1b[14~", {key::kF4}, {}},  {"\x1b[15~", {key::kF5}, {}},  {"\x1b[[E", {key::kF5}, {}},
                          {"\x1b[17~", {key::kF6}, {}},  {"\x1b[18~", {key::kF7}, {}},  {"\x1b[19~", {key::kF8}, {}},
                          {"\x1b[20~", {key::kF9}, {}},  {"\x1b[21~", {key::kF10}, {}}, {"\x1b[21;5~", {key::kF10}, {}},
                          {"\x1b[23~x", {'x'}, {}},  // F11: no code, dropped
                      });
}

TEST(KeyDecoder, DecodesControlBytesAsKeysNotSignals) {
  check(KeyDecoder(), {
                          {"\x01", {1}, {}},
                          {"\x03", {3}, {}},
                          {"\x11", {17}, {}},
                          {"\x13", {19}, {}},
                          {"\x1a", {26}, {}},
                          {"\x1c", {28}, {}},
                          {"\x1d", {29}, {}},
                          {"\x1e", {key::kCtrlPgDn}, {}},
                          {"\x1f", {key::kCtrlPgUp}, {}},
                      });
  KeyInput input(KeyDecoder(), kTimeout);
  input.feed(std::string_view("\0a", 2), kStart);
  EXPECT_EQ(take_all(input, kStart), Codes{'a'}) << "Ctrl+Space (0x00) would read as no key";
}

TEST(KeyDecoder, TakesBackspaceFromTheTerminalAndTheOtherByteAsCtrlBackspace) {
  check(KeyDecoder({}, 0x7f), {{"\x7f", {key::kBackspace}, {}}, {"\x08", {key::kCtrlBackspace}, {}}});
  check(KeyDecoder({}, 0x08), {{"\x08", {key::kBackspace}, {}}, {"\x7f", {key::kCtrlBackspace}, {}}});
}

TEST(KeyDecoder, TurnsTypedCharactersIntoCodePage437Bytes) {
  check(KeyDecoder(),
        {
            {"a", {'a'}, {}},
            {"Z~ ", {'Z', '~', ' '}, {}},
            {"ñ", {0xA4}, {}},
            {"Ñ", {0xA5}, {}},
            {"áéíóú", {0xA0, 0x82, 0xA1, 0xA2, 0xA3}, {}},
            {"ü¿¡", {0x81, 0xA8, 0xAD}, {}},
            {"│█", {0xB3, 0xDB}, {}},
            {"☺x", {key::kUntypable, 'x'}, {}},                        // the glyph of byte 1 must not act as Home
            {"\u25cb\u2302", {key::kUntypable, key::kUntypable}, {}},  // the tab's and 0x7F's: no byte typed
            {"\xff"
             "b",
             {'b'},
             {}},              // not UTF-8
            {"\xc3", {}, {}},  // cut short: dropped once the timeout passes
        });
}

TEST(KeyDecoder, TypesALetterCodePage437LacksAsItsNearestLetterAndRefusesOtherCharacters) {
  check(KeyDecoder(), {
                          {"ÁÍÓÚÀ", typed_codes("AIOUA"), {}},
                          {"DEPÓSITOS EN GARANTÍA", typed_codes("DEPOSITOS EN GARANTIA"), {}},
                          {"ÈÕãŠž", typed_codes("EOaSz"), {}},
                          {"ÉÑá", {0x90, 0xA5, 0xA0}, {}},      // code page 437 has these: their own bytes
                          {"O\u0301K", typed_codes("OK"), {}},  // decomposed: the mark after its letter is dropped
                          {"€x", {key::kUntypable, 'x'}, {}},
                          {"1😀2", {'1', key::kUntypable, '2'}, {}},
                          {"Ł", {key::kUntypable}, {}},  // a letter with no nearest letter in the table
                          {"\u2013\u201c\u2019", typed_codes("-\"'"), {}},  // a dash and quotes as the plain keys
                          {"\u2026", {key::kUntypable}, {}},  // the ellipsis is three characters, not one key
                      });
}

TEST(KeyDecoder, TypesEveryLetterOfTheImportTableAsTheLetterImportGives) {
  // The one table: what import writes for a letter code page 437 lacks is what typing enters.
  int letters = 0;
  for (char32_t code_point = 0xA0; code_point < 0x2200; ++code_point) {
    const auto form = code_pages::nearest_cp437_form(code_point);
    // A form of its own comes first; a plain form of several characters ("...") is no key.
    if (!form || form->size() != 1 || cp437::from_unicode(code_point)) continue;
    const char letter = form->front();
    ++letters;
    std::string bytes;
    cp437::append_utf8(bytes, code_point);
    const Decoded d = KeyDecoder().decode(bytes, false);
    EXPECT_EQ(d, (Decoded{DecodeKind::kKey, static_cast<unsigned char>(letter), bytes.size()}))
        << "U+" << std::hex << static_cast<unsigned>(code_point);
  }
  EXPECT_GE(letters, 5) << "the table gives no letter for Á, Í, Ó, Ú, À";
}

TEST(KeyDecoder, TellsALoneEscFromTheStartOfASequence) {
  check(KeyDecoder(), {
                          {"\x1b", {}, {key::kEsc}},
                          {"\x1b\x1b", {key::kEsc}, {key::kEsc}},
                          {"\x1bx", {key::kEsc, 'x'}, {}},
                          {"\x1b[A\x1b[B", {key::kUp, key::kDown}, {}},
                          {"a\x1b[Cb", {'a', key::kRight, 'b'}, {}},
                          {"\x1b[1;5", {}, {}},  // a sequence cut short is dropped
                          {"\x1b[", {}, {}},
                          {"\x1bO", {}, {}},
                          {"\x1b[?1;2c", {}, {}},    // a terminal's report, not a key
                          {"\x1b[<0;3;4M", {}, {}},  // a mouse report
                          {"\x1b[1\x01", {1}, {}},   // a control byte breaks the sequence
                          {"\x1b[99~z", {'z'}, {}},  // an unknown key
                      });
}

TEST(KeyDecoder, GivesTheThreeWayResult) {
  const KeyDecoder decoder;
  struct Step {
    const char* bytes;
    bool expired;
    Decoded result;
  };
  const Step steps[] = {
      {"\x1b[5;5~rest", false, {DecodeKind::kKey, key::kCtrlPgUp, 6}},
      {"\x1b[5;5", false, {DecodeKind::kNeedMore, 0, 0}},
      {"\x1b", false, {DecodeKind::kNeedMore, 0, 0}},
      {"\x1b", true, {DecodeKind::kKey, key::kEsc, 1}},
      {"\x1b[5;5", true, {DecodeKind::kNotKey, 0, 5}},
      {"\x1b[23~", false, {DecodeKind::kNotKey, 0, 5}},
      {"\xc3", false, {DecodeKind::kNeedMore, 0, 0}},
      {"\xc3\xb1", false, {DecodeKind::kKey, 0xA4, 2}},
      {"\xe2\x82\xac", false, {DecodeKind::kKey, key::kUntypable, 3}},
      {"\xc3\x93", false, {DecodeKind::kKey, 'O', 2}},
      {"\xcc\x81", false, {DecodeKind::kNotKey, 0, 2}},
  };
  for (const Step& s : steps) {
    const Decoded d = decoder.decode(s.bytes, s.expired);
    EXPECT_EQ(d, s.result) << printable(s.bytes) << (s.expired ? " expired" : "") << ": kind "
                           << static_cast<int>(d.kind) << " code " << d.code << " length " << d.length;
  }
}

TEST(KeyInput, WaitsTheTimeoutFromTheLastBytesThatArrived) {
  KeyInput input(KeyDecoder(), kTimeout);
  input.feed("\x1b", kStart);
  EXPECT_EQ(input.deadline(), kStart + kTimeout);
  EXPECT_EQ(input.next(kStart + kTimeout - 1ms), std::nullopt);
  input.feed("[", kStart + 20ms);  // the sequence goes on: the wait starts again
  EXPECT_EQ(input.next(kStart + 30ms), std::nullopt);
  input.feed("A", kStart + 40ms);
  EXPECT_EQ(input.next(kStart + 40ms), key::kUp);
  EXPECT_EQ(input.deadline(), std::nullopt);

  input.feed("\x1b", kStart + 100ms);
  EXPECT_EQ(input.next(kStart + 100ms + kTimeout), key::kEsc);
  input.feed("[A", kStart + 200ms);  // too late to join the Esc
  EXPECT_EQ(take_all(input, kStart + 200ms), (Codes{'[', 'A'}));
}

TEST(KeyDecoder, TriesTheTerminalsOwnStringsFirst) {
  // A terminal whose End key sends what is otherwise the keypad's 7.
  const KeyDecoder decoder({{"\x1bOw", key::kEnd}, {"\x1b[[Z", key::kF10}}, 0x7f);
  check(decoder, {{"\x1bOw", {key::kEnd}, {}}, {"\x1b[[Z", {key::kF10}, {}}, {"\x1bOx", {'8'}, {}}});
  check(KeyDecoder(), {{"\x1bOw", {'7'}, {}}});
}

TEST(KeyDecoder, DecodesEveryKeyStringOfRealTerminalTypes) {
  for (const char* term : {"xterm-256color", "xterm", "linux", "screen-256color", "tmux-256color", "rxvt",
                           "rxvt-unicode-256color", "vt220"}) {
    const TerminalDescription d = describe_terminal(term);
    EXPECT_FALSE(d.keys.empty()) << term;
    const KeyDecoder with_strings(d.keys, d.backspace);
    const KeyDecoder generic({}, d.backspace);
    for (const KeyString& k : d.keys) {
      KeyInput input(with_strings, kTimeout);
      input.feed(k.bytes, kStart);
      EXPECT_EQ(take_all(input, kStart), Codes{k.code}) << term << ": " << printable(k.bytes);
      // The generic parse knows the CSI and SS3 ones as well (the Linux console's Shift+Tab,
      // Esc Tab, needs its string).
      if (!k.bytes.starts_with("\x1b[") && !k.bytes.starts_with("\x1bO")) continue;
      KeyInput plain(generic, kTimeout);
      plain.feed(k.bytes, kStart);
      EXPECT_EQ(take_all(plain, kStart), Codes{k.code}) << term << " without its strings: " << printable(k.bytes);
    }
  }
}

}  // namespace
}  // namespace catalogo
