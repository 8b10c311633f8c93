#include "platform/terminal/key_decoder.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "platform/common/code_pages.h"
#include "platform/common/cp437.h"
#include "platform/terminal/key_codes.h"

// Sections: the key tables; the generic CSI and SS3 parse; KeyDecoder::decode; KeyInput.

namespace catalogo {
namespace {

constexpr std::uint8_t kEscByte = 0x1b;
// A sequence longer than this is garbage, not a key still arriving.
constexpr std::size_t kLongestSequence = 32;

// A named key and its Ctrl form (the same code where the program has no Ctrl form).
struct NamedKey {
  int plain;
  int with_ctrl;
};

// xterm's modifier parameter is 1 + Shift 1 + Alt 2 + Ctrl 4 (+ Meta 8). Only Ctrl changes
// a code here; Shift and Alt forms give the plain key, as the program has no codes for them.
int apply_modifier(NamedKey key, int modifier) {
  const int bits = modifier - 1;
  return (bits > 0 && (bits & 4) != 0) ? key.with_ctrl : key.plain;
}

constexpr NamedKey kUp{key::kUp, key::kUp};
constexpr NamedKey kDown{key::kDown, key::kDown};
constexpr NamedKey kRight{key::kRight, key::kCtrlRight};
constexpr NamedKey kLeft{key::kLeft, key::kCtrlLeft};
constexpr NamedKey kHome{key::kHome, key::kCtrlHome};
constexpr NamedKey kEnd{key::kEnd, key::kCtrlEnd};
constexpr NamedKey kPgUp{key::kPgUp, key::kCtrlPgUp};
constexpr NamedKey kPgDn{key::kPgDn, key::kCtrlPgDn};
constexpr NamedKey kIns{key::kIns, key::kIns};
constexpr NamedKey kDel{key::kDel, key::kDel};

constexpr NamedKey plain(int code) { return {code, code}; }

// The value a table gives `wanted`, or nothing when no row names it.
template <class Key, class Value, std::size_t N>
std::optional<Value> look_up(const std::pair<Key, Value> (&table)[N], Key wanted) {
  for (const auto& [name, value] : table) {
    if (name == wanted) return value;
  }
  return std::nullopt;
}

// `CSI n ~` (and rxvt's `CSI n ^`, `CSI n $`, `CSI n @`): the number names the key.
// 1/4 are Home/End on the Linux console, tmux and screen; 7/8 on rxvt.
constexpr std::pair<int, NamedKey> kNumberedKeys[] = {
    {1, kHome},
    {7, kHome},
    {2, kIns},
    {3, kDel},
    {4, kEnd},
    {8, kEnd},
    {5, kPgUp},
    {6, kPgDn},
    {11, plain(key::kF1)},
    {12, plain(key::kF2)},
    {13, plain(key::kF3)},
    {14, plain(key::kF4)},
    {15, plain(key::kF5)},
    {17, plain(key::kF6)},
    {18, plain(key::kF7)},
    {19, plain(key::kF8)},
    {20, plain(key::kF9)},
    {21, plain(key::kF10)},
};

// The final letter of `CSI … letter` and `SS3 … letter` for the cursor keys and F1-F4.
constexpr std::pair<char, NamedKey> kLetteredKeys[] = {
    {'A', kUp},  {'B', kDown},           {'C', kRight},          {'D', kLeft},           {'H', kHome},
    {'F', kEnd}, {'P', plain(key::kF1)}, {'Q', plain(key::kF2)}, {'R', plain(key::kF3)}, {'S', plain(key::kF4)},
};

// SS3 finals beyond the lettered keys: rxvt's Ctrl+arrows and the application keypad, whose
// keys give the codes of the characters they type ('p' … 'y' the digits, below).
constexpr std::pair<char, int> kSs3OnlyKeys[] = {
    {'a', key::kUp},
    {'b', key::kDown},
    {'c', key::kCtrlRight},
    {'d', key::kCtrlLeft},
    {'M', key::kEnter},
    {'j', '*'},
    {'k', '+'},
    {'l', ','},
    {'m', '-'},
    {'n', '.'},
    {'o', '/'},
    {'X', '='},
};

std::optional<NamedKey> numbered_key(int n) { return look_up(kNumberedKeys, n); }

std::optional<NamedKey> lettered_key(char final) { return look_up(kLetteredKeys, final); }

std::optional<int> ss3_only_key(char final) {
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
  return look_up(kSs3OnlyKeys, final);
}

bool is_parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3f; }
bool is_intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2f; }
bool is_final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7e; }

// The numbers of a parameter string "1;5" (an empty one is absent; sub-parameters after
// ':' are ignored). Nothing when it holds a private marker ('<', '=', '>', '?'): those
// are reports and mouse events, never keys.
std::optional<std::vector<int>> parse_parameters(std::string_view text) {
  std::vector<int> numbers;
  if (text.empty()) return numbers;
  int value = -1;
  bool in_sub = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (!in_sub) value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) return std::nullopt;
    } else if (c == ';') {
      numbers.push_back(value);
      value = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else {
      return std::nullopt;
    }
  }
  numbers.push_back(value);
  return numbers;
}

int parameter(const std::vector<int>& numbers, std::size_t index, int fallback) {
  return index < numbers.size() && numbers[index] >= 0 ? numbers[index] : fallback;
}

Decoded key_of(int code, std::size_t length) { return {DecodeKind::kKey, code, length}; }
Decoded not_key(std::size_t length) { return {DecodeKind::kNotKey, 0, length}; }
constexpr Decoded kNeedMore{DecodeKind::kNeedMore, 0, 0};

// The meaning of a complete CSI sequence with its parameters and final byte.
Decoded csi_meaning(const std::vector<int>& numbers, char final, std::size_t length) {
  const auto with = [&](std::optional<NamedKey> named, int modifier) {
    return named ? key_of(apply_modifier(*named, modifier), length) : not_key(length);
  };
  switch (final) {
    case '~':
      return with(numbered_key(parameter(numbers, 0, 0)), parameter(numbers, 1, 1));
    case '^':  // rxvt: Ctrl
      return with(numbered_key(parameter(numbers, 0, 0)), 5);
    case '$':  // rxvt: Shift
      return with(numbered_key(parameter(numbers, 0, 0)), 2);
    case '@':  // rxvt: Ctrl+Shift
      return with(numbered_key(parameter(numbers, 0, 0)), 6);
    case 'Z':
      return key_of(key::kShiftTab, length);
    case 'a':
      return with(kUp, 2);  // rxvt: Shift+arrows
    case 'b':
      return with(kDown, 2);
    case 'c':
      return with(kRight, 2);
    case 'd':
      return with(kLeft, 2);
    default:
      return with(lettered_key(final), parameter(numbers, 1, 1));
  }
}

// `bytes` starts with ESC '['.
Decoded decode_csi(std::string_view bytes, bool expired) {
  std::size_t i = 2;
  if (i == bytes.size()) return expired ? not_key(i) : kNeedMore;
  if (bytes[i] == '[') {  // Linux console F1-F5: ESC [ [ A … ESC [ [ E
    if (i + 1 == bytes.size()) return expired ? not_key(i + 1) : kNeedMore;
    const char final = bytes[i + 1];
    if (final >= 'A' && final <= 'E') {
      static constexpr int kFunction[] = {key::kF1, key::kF2, key::kF3, key::kF4, key::kF5};
      return key_of(kFunction[final - 'A'], i + 2);
    }
    return not_key(is_final_byte(static_cast<std::uint8_t>(final)) ? i + 2 : i + 1);
  }
  const std::size_t parameters_start = i;
  while (i < bytes.size() && is_parameter_byte(static_cast<std::uint8_t>(bytes[i]))) ++i;
  const std::size_t parameters_end = i;
  // rxvt ends its Shift forms with '$', which the grammar counts as an intermediate.
  const bool rxvt_shift = i < bytes.size() && bytes[i] == '$' && parameters_end > parameters_start;
  if (!rxvt_shift) {
    while (i < bytes.size() && is_intermediate_byte(static_cast<std::uint8_t>(bytes[i]))) ++i;
  }
  if (i >= kLongestSequence) return not_key(i);
  if (i == bytes.size()) return expired ? not_key(i) : kNeedMore;
  const auto final = static_cast<std::uint8_t>(bytes[i]);
  if (!rxvt_shift && !is_final_byte(final)) return not_key(i);  // the odd byte is decoded next
  const std::size_t length = i + 1;
  if (i != parameters_end && !rxvt_shift) return not_key(length);  // intermediates: no key sends them
  const auto numbers = parse_parameters(bytes.substr(parameters_start, parameters_end - parameters_start));
  if (!numbers) return not_key(length);
  return csi_meaning(*numbers, static_cast<char>(final), length);
}

// `bytes` starts with ESC 'O'. Old xterms put a modifier digit before the final (ESC O 5 D).
Decoded decode_ss3(std::string_view bytes, bool expired) {
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  if (i >= kLongestSequence) return not_key(i);
  if (i == bytes.size()) return expired ? not_key(i) : kNeedMore;
  const auto final = static_cast<std::uint8_t>(bytes[i]);
  if (!is_final_byte(final)) return not_key(i);
  const std::size_t length = i + 1;
  const auto numbers = parse_parameters(bytes.substr(2, i - 2));
  const int modifier = numbers ? parameter(*numbers, 0, 1) : 1;
  if (auto named = lettered_key(static_cast<char>(final))) return key_of(apply_modifier(*named, modifier), length);
  if (auto code = ss3_only_key(static_cast<char>(final))) return key_of(*code, length);
  return not_key(length);
}

Decoded decode_escape(std::string_view bytes, bool expired) {
  if (bytes.size() == 1) return expired ? key_of(key::kEsc, 1) : kNeedMore;
  if (bytes[1] == '[') return decode_csi(bytes, expired);
  if (bytes[1] == 'O') return decode_ss3(bytes, expired);
  // No Alt keys here: an Esc that starts no sequence is the Esc key, and what follows it is
  // decoded on its own (two quick Esc presses stay two keys).
  return key_of(key::kEsc, 1);
}

// Code points that are no typed character: a byte that is not UTF-8 (read as U+FFFD), and a
// combining mark (U+0300-U+036F), which follows the letter it marks when a terminal sends
// letters decomposed: the letter was entered, the mark is dropped as the nearest letter drops it.
bool is_no_character(char32_t code_point) {
  return code_point == 0xFFFD || (code_point >= 0x0300 && code_point <= 0x036F);
}

Decoded decode_character(std::string_view bytes, bool expired) {
  const cp437::Utf8Step step = cp437::decode_utf8(bytes);
  if (step.length == 0) return expired ? not_key(bytes.size()) : kNeedMore;
  if (is_no_character(step.code_point)) return not_key(step.length);
  const auto byte = cp437::from_unicode(step.code_point);
  // Only printable bytes come from typed characters: a typed ☺ must not act as Home.
  if (byte && *byte >= 0x20 && *byte != 0x7f) return key_of(*byte, step.length);
  // A key is one character: a plain form of several ("..." for …) has no key.
  if (const auto form = code_pages::nearest_cp437_form(step.code_point); form && form->size() == 1) {
    return key_of(static_cast<std::uint8_t>(form->front()), step.length);
  }
  return key_of(key::kUntypable, step.length);
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeyString> strings, std::uint8_t backspace) : backspace_(backspace) {
  for (auto& s : strings) {
    if (s.bytes.size() > 1 && static_cast<std::uint8_t>(s.bytes[0]) == kEscByte) strings_.push_back(std::move(s));
  }
}

std::optional<Decoded> KeyDecoder::decode_terminal_string(std::string_view bytes, bool expired) const {
  const KeyString* best = nullptr;
  bool longer_possible = false;
  for (const KeyString& s : strings_) {
    if (bytes.starts_with(s.bytes)) {
      if (!best || s.bytes.size() > best->bytes.size()) best = &s;
    } else if (std::string_view(s.bytes).starts_with(bytes)) {
      longer_possible = true;
    }
  }
  if (longer_possible && !expired) return kNeedMore;
  if (best) return key_of(best->code, best->bytes.size());
  return std::nullopt;
}

Decoded KeyDecoder::decode(std::string_view bytes, bool expired) const {
  const auto b = static_cast<std::uint8_t>(bytes[0]);
  if (b == kEscByte) {
    if (auto known = decode_terminal_string(bytes, expired)) return *known;
    return decode_escape(bytes, expired);
  }
  if (b == backspace_) return key_of(key::kBackspace, 1);
  if (b == 0x7f || b == 0x08) return key_of(key::kCtrlBackspace, 1);
  if (b == 0x00) return not_key(1);  // Ctrl+Space: 0 would read as "no key"
  if (b < 0x80) return key_of(b, 1);
  return decode_character(bytes, expired);
}

KeyInput::KeyInput(KeyDecoder decoder, std::chrono::milliseconds esc_timeout)
    : decoder_(std::move(decoder)), esc_timeout_(esc_timeout) {}

void KeyInput::feed(std::string_view bytes, TimePoint now) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  last_arrival_ = now;
}

std::optional<int> KeyInput::next(TimePoint now) {
  while (!pending_.empty()) {
    const bool expired = now >= last_arrival_ + esc_timeout_;
    const Decoded d = decoder_.decode(pending_, expired);
    if (d.kind == DecodeKind::kNeedMore) return std::nullopt;
    pending_.erase(0, d.length);
    if (d.kind == DecodeKind::kKey) return d.code;
  }
  return std::nullopt;
}

std::optional<KeyInput::TimePoint> KeyInput::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_arrival_ + esc_timeout_;
}

}  // namespace catalogo
