// Turns the bytes a terminal sends for keys into the program's key codes (key_codes.h).
// KeyDecoder is a pure table-driven step over a byte buffer: the terminal's own key strings
// (terminfo) first, then generic CSI / SS3 parsing, then single bytes and UTF-8 characters
// (a letter code page 437 lacks as its nearest letter, from the table import transliterates
// with, code_pages.h; any other character it lacks as key::kUntypable); each step says
// "a key", "need more bytes" or "not a key". KeyInput adds the buffer and the Esc timeout;
// the time is always passed in, never read from a clock here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace catalogo {

// One of the terminal's key strings and the code it stands for.
struct KeyString {
  std::string bytes;
  int code;
};

enum class DecodeKind {
  kKey,       // `code` is a key; `length` bytes were taken
  kNeedMore,  // the bytes are the start of a sequence; nothing taken
  kNotKey,    // `length` bytes mean no key of this program (dropped)
};

struct Decoded {
  DecodeKind kind;
  int code = 0;
  std::size_t length = 0;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

class KeyDecoder {
 public:
  // `strings`: the terminal's key strings, tried before the generic parse (only those that
  // start with Esc are used). `backspace`: the byte the Backspace key sends (0x7f or 0x08);
  // the other of the two is Ctrl+Backspace.
  KeyDecoder(std::vector<KeyString> strings, std::uint8_t backspace);
  // No terminal strings, Backspace as 0x7f (what xterm and most terminals send).
  KeyDecoder() : KeyDecoder({}, 0x7f) {}

  // Decodes the front of `bytes`. With `expired` set, no further byte will join these (the
  // Esc timeout has passed), so a partial sequence is resolved instead of waiting: an Esc
  // that starts it is the Esc key, an unfinished character is dropped.
  // REQUIRES: !bytes.empty().
  Decoded decode(std::string_view bytes, bool expired) const;

 private:
  std::optional<Decoded> decode_terminal_string(std::string_view bytes, bool expired) const;

  std::vector<KeyString> strings_;
  std::uint8_t backspace_;
};

// Bytes read from the terminal waiting to become keys. A partial sequence waits until
// `esc_timeout` after the last bytes arrived, then is resolved (a lone Esc becomes the key).
class KeyInput {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  KeyInput(KeyDecoder decoder, std::chrono::milliseconds esc_timeout);

  // Adds bytes that arrived at `now`.
  void feed(std::string_view bytes, TimePoint now);

  // The next key in what was fed, dropping bytes that mean no key; nothing when no bytes
  // wait or only a partial sequence still inside its timeout.
  std::optional<int> next(TimePoint now);

  // When next() found no key but bytes wait (the start of a sequence): the moment they will
  // be resolved. Nothing when no bytes wait.
  std::optional<TimePoint> deadline() const;

  bool empty() const { return pending_.empty(); }

  // Forgets every byte waiting.
  void clear() { pending_.clear(); }

 private:
  KeyDecoder decoder_;
  std::chrono::milliseconds esc_timeout_;
  std::string pending_;
  TimePoint last_arrival_{};
};

}  // namespace catalogo
