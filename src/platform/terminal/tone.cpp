/*
 * Converts pitch and tick length to whole numbers, then to the bytes that ring the bell.
 */
#include "platform/terminal/tone.h"

#include <algorithm>
#include <cmath>

namespace catalogo {

std::chrono::milliseconds tone_length(double ticks) {
  // Two ticks give 2 * 1000 / 18.2 = 109.89, so 110 ms; half a tick counts as one, 55 ms.
  return std::chrono::milliseconds(std::lround(std::max(ticks, 1.0) * 1000.0 / kTicksPerSecond));
}

std::string tone_bytes(const std::string& bell, bool linux_console, int frequency, std::chrono::milliseconds length) {
  if (bell.empty()) return {};
  if (!linux_console) return bell;
  return "\x1b[10;" + std::to_string(std::max(frequency, 0)) + "]\x1b[11;" + std::to_string(length.count()) + "]" +
         bell + "\x1b[10]\x1b[11]";
}

void TONE(Terminal& terminal, double frequency, double ticks) {
  terminal.tone(static_cast<int>(std::lround(frequency)), tone_length(ticks));
}

}  // namespace catalogo
