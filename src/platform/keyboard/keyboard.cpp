#include "platform/keyboard/keyboard.h"

namespace catalogo {
namespace {

// A loop of empty polls rests this long after every hundred, so it cannot take the processor.
constexpr int kPollsBeforeRest = 100;
constexpr std::chrono::milliseconds kRest{10};

}  // namespace

Keyboard::Keyboard(Terminal& terminal, const Console& console) : terminal_(terminal), console_(console) {}

void Keyboard::show() { terminal_.present(console_.frame()); }

int Keyboard::INKEY() {
  show();
  if (empty_polls_ >= kPollsBeforeRest) {
    empty_polls_ = 0;
    terminal_.wait_key(kRest);
  }
  if (const auto key = terminal_.poll_key()) return take(*key);
  ++empty_polls_;
  return 0;
}

int Keyboard::wait_key() {
  show();
  for (;;) {
    if (const auto key = terminal_.poll_key()) return take(*key);
    terminal_.wait_key(Terminal::kForever);
  }
}

int Keyboard::take(int key) {
  empty_polls_ = 0;
  last_key_ = key;
  return key;
}

bool Keyboard::wait(std::chrono::milliseconds timeout) {
  show();
  return terminal_.wait_key(timeout);
}

}  // namespace catalogo
