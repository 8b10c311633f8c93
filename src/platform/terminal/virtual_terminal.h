// A terminal for tests. Keys come from a script (key codes, raw bytes that go through the
// real key decoder, pauses); the frames presented are kept so every cell and the cursor can
// be read; bells are counted and tones recorded. Waits never sleep: they move virtual time forward (and a
// ManualClock, when given). Once the script is used up, a wait with no deadline, or more
// idle waits than the set limit, throws ScriptExhausted, so a test cannot hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal.h"

namespace catalogo {

// The program waits for a key the script does not hold.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VirtualTerminalOptions {
  // Moved forward by every wait, by the time the wait lasts.
  ManualClock* clock = nullptr;
  // The decoder raw bytes go through (default: no terminal strings, Backspace 0x7f).
  KeyDecoder decoder{};
  std::chrono::milliseconds esc_timeout{25};
  // Waits with a deadline allowed once the script is used up, before ScriptExhausted.
  int idle_wait_limit = 1000;
  // The terminal whose colours it stands for (looks_alike); nothing: every attribute looks
  // its own.
  std::optional<TerminalAbilities> shows_as{};
};

// A tone sounded, with the number of frames presented before it.
struct ToneHeard {
  int frequency = 0;
  std::chrono::milliseconds length{0};
  int after_presents = 0;
  friend bool operator==(const ToneHeard&, const ToneHeard&) = default;
};

class VirtualTerminal final : public Terminal {
 public:
  explicit VirtualTerminal(VirtualTerminalOptions options = {});

  // ---- The script, played in order ----
  VirtualTerminal& key(int code);
  VirtualTerminal& keys(std::initializer_list<int> codes);
  // Each byte of a code page 437 text as the key that types it.
  VirtualTerminal& type(std::string_view text);
  // Bytes as a terminal sends them, arriving together (one read).
  VirtualTerminal& bytes(std::string_view raw);
  // Time that passes before the next entry arrives.
  VirtualTerminal& pause(std::chrono::milliseconds duration);
  // Every entry was taken and no key waits.
  bool script_done() const { return script_.empty() && input_.empty() && !ready_; }

  // ---- Terminal ----
  void present(const Frame& frame) override;
  std::optional<int> poll_key() override;
  // Throws ScriptExhausted when nothing is left to come and the wait has no deadline, or
  // after the idle-wait limit.
  bool wait_key(std::chrono::milliseconds timeout) override;
  void tone(int frequency, std::chrono::milliseconds length) override;
  bool looks_alike(std::uint8_t a, std::uint8_t b) const override;

  // ---- What the terminal shows ----
  const Frame& screen() const { return screen_; }
  const Cell& cell(int row, int col) const { return screen_.at(row, col); }
  // Character bytes (code page 437) of a row, or of `length` cells from (row, col).
  std::string row_text(int row) const { return text(row, 0, kScreenCols); }
  std::string text(int row, int col, int length) const;
  int cursor_row() const { return screen_.cursor_row; }
  int cursor_col() const { return screen_.cursor_col; }
  bool cursor_visible() const { return screen_.cursor_shape != kCursorNone; }
  // The whole screen as UTF-8 lines, for failure messages.
  std::string dump() const;

  std::uint64_t bells() const { return bells_; }
  const std::vector<ToneHeard>& tones() const { return tones_; }
  int presents() const { return presents_; }
  // Virtual time passed in waits.
  std::chrono::milliseconds elapsed() const { return elapsed_; }

 private:
  using Entry = std::variant<int, std::string, std::chrono::milliseconds>;

  void feed_arrived_bytes();
  bool key_ready();
  void advance(std::chrono::milliseconds step);
  KeyInput::TimePoint now() const { return KeyInput::TimePoint(elapsed_); }

  VirtualTerminalOptions options_;
  KeyInput input_;
  std::deque<Entry> script_;
  std::optional<int> ready_;
  Frame screen_;
  std::uint64_t bells_ = 0;
  std::vector<ToneHeard> tones_;
  int presents_ = 0;
  int idle_waits_ = 0;
  std::chrono::milliseconds elapsed_{0};
};

}  // namespace catalogo
