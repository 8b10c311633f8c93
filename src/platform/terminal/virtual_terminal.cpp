/*
 * Plays a script of keys, raw bytes and pauses against a virtual clock, and records what the
 * program shows and sounds. The script methods append entries to script_, which key_ready() takes
 * from the front: bytes go through the decoder, while key codes go straight to ready_. wait_key()
 * jumps from event to event by calling advance(), and poll_key() takes the key that is ready but
 * moves no time.
 */
#include "platform/terminal/virtual_terminal.h"

#include <algorithm>

#include "platform/common/cp437.h"

namespace catalogo {

// The decoder is read from options_ after the move, so options_ has to stay declared before
// input_.
VirtualTerminal::VirtualTerminal(VirtualTerminalOptions options)
    : options_(std::move(options)), input_(options_.decoder, options_.esc_timeout) {}

VirtualTerminal& VirtualTerminal::key(int code) {
  script_.emplace_back(code);
  idle_waits_ = 0;
  return *this;
}

VirtualTerminal& VirtualTerminal::keys(std::initializer_list<int> codes) {
  for (int code : codes) key(code);
  return *this;
}

VirtualTerminal& VirtualTerminal::type(std::string_view text) {
  // The cast keeps bytes from 0x80 up positive: 0xA4 becomes key 164, not -92 where char is
  // signed.
  for (char c : text) key(static_cast<std::uint8_t>(c));
  return *this;
}

VirtualTerminal& VirtualTerminal::bytes(std::string_view raw) {
  script_.emplace_back(std::string(raw));
  idle_waits_ = 0;
  return *this;
}

VirtualTerminal& VirtualTerminal::pause(std::chrono::milliseconds duration) {
  // A pause of zero or less is left out, so each pause in the script has time to run.
  if (duration.count() > 0) script_.emplace_back(duration);
  idle_waits_ = 0;
  return *this;
}

void VirtualTerminal::present(const Frame& frame) {
  // The frame carries a running count, so only the rise is added: 3 and then 5 adds 2. A lower
  // count adds nothing.
  if (frame.bells > screen_.bells) bells_ += frame.bells - screen_.bells;
  screen_ = frame;
  ++presents_;
}

bool VirtualTerminal::looks_alike(std::uint8_t a, std::uint8_t b) const {
  return options_.shows_as ? catalogo::looks_alike(a, b, *options_.shows_as) : a == b;
}

void VirtualTerminal::tone(int frequency, std::chrono::milliseconds length) {
  tones_.push_back({frequency, length, presents_});
}

// Bytes at the front of the script have arrived: nothing stands before them.
void VirtualTerminal::feed_arrived_bytes() {
  while (!script_.empty() && std::holds_alternative<std::string>(script_.front())) {
    input_.feed(std::get<std::string>(script_.front()), now());
    script_.pop_front();
  }
}

bool VirtualTerminal::key_ready() {
  feed_arrived_bytes();
  if (!ready_) ready_ = input_.next(now());
  // A scripted key waits until the decoder is empty, which keeps the script's order: after a lone
  // Esc byte, the Esc must time out before the next key is taken.
  if (!ready_ && input_.empty() && !script_.empty() && std::holds_alternative<int>(script_.front())) {
    ready_ = std::get<int>(script_.front());
    script_.pop_front();
  }
  return ready_.has_value();
}

std::optional<int> VirtualTerminal::poll_key() {
  key_ready();
  auto key = ready_;
  ready_.reset();
  return key;
}

void VirtualTerminal::advance(std::chrono::milliseconds step) {
  elapsed_ += step;
  if (options_.clock) options_.clock->advance(step);
  if (!script_.empty()) {
    // Only a pause at the front runs down; those behind it have not started yet.
    if (auto* pause = std::get_if<std::chrono::milliseconds>(&script_.front())) {
      *pause -= step;
      if (pause->count() <= 0) script_.pop_front();
    }
  }
}

// With a 100 ms timeout and a 30 ms pause before a key, the first step is 30 ms, which removes the
// pause, and the next pass returns true with 70 ms unused.
bool VirtualTerminal::wait_key(std::chrono::milliseconds timeout) {
  const bool forever = timeout == kForever;
  std::chrono::milliseconds remaining = timeout;
  for (;;) {
    if (key_ready()) return true;
    // The next moment something happens: a partial sequence gives up, or a pause ends.
    std::optional<std::chrono::milliseconds> event;
    if (const auto deadline = input_.deadline()) {
      event = std::max(std::chrono::milliseconds(0),
                       std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now()));
    }
    if (!script_.empty()) {
      if (const auto* pause = std::get_if<std::chrono::milliseconds>(&script_.front())) {
        event = event ? std::min(*event, *pause) : *pause;
      }
    }
    if (!event) {
      if (forever) throw ScriptExhausted("the program waits for a key with no deadline and the script is used up");
      // Counts over all such waits, and only new script entries set it back to 0. With a limit of
      // 1000, the 1001st throws.
      if (++idle_waits_ > options_.idle_wait_limit) {
        throw ScriptExhausted("the script is used up and the program went on waiting (" +
                              std::to_string(options_.idle_wait_limit) + " idle waits)");
      }
      advance(remaining);
      return false;
    }
    // The event is never later than the end of a pause at the front, so no step goes past that
    // pause.
    const auto step = forever ? *event : std::min(*event, remaining);
    advance(step);
    if (!forever) {
      remaining -= step;
      // Looks once more, so a key that arrives exactly at the deadline still counts.
      if (remaining.count() <= 0) return key_ready();
    }
  }
}

std::string VirtualTerminal::text(int row, int col, int length) const {
  std::string out;
  // Stops at the right edge: 5 cells from column 78 give 2 bytes.
  for (int c = col; c < std::min(col + length, kScreenCols); ++c)
    out.push_back(static_cast<char>(screen_.at(row, c).ch));
  return out;
}

std::string VirtualTerminal::dump() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    out += cp437::to_utf8(row_text(r));
    out.push_back('\n');
  }
  return out;
}

}  // namespace catalogo
