// TONE: a tone of a given pitch and length. Where the terminal is the Linux console, the
// console's own escapes set the pitch and length of its bell before the bell rings (and put
// its defaults back after); any other terminal can only ring its bell once; a terminal with
// no bell gets nothing. The tone plays while the program goes on: nothing waits for it.
#pragma once

#include <chrono>
#include <string>

#include "platform/terminal/terminal.h"

namespace catalogo {

// Clock ticks of the PC timer, 18.2 a second, in which tone lengths are given.
inline constexpr double kTicksPerSecond = 18.2;

// A length of `ticks`, a length below one tick being one tick, to the nearest millisecond.
std::chrono::milliseconds tone_length(double ticks);

// The bytes that sound the tone: on the Linux console "ESC [10;hz]", "ESC [11;ms]", the bell
// and "ESC [10]ESC [11]"; elsewhere the bell alone; "" when `bell` is "". A frequency below
// 0 Hz counts as 0.
std::string tone_bytes(const std::string& bell, bool linux_console, int frequency, std::chrono::milliseconds length);

// TONE(frequency, ticks): frequency in hertz, rounded to a whole number; length in ticks.
void TONE(Terminal& terminal, double frequency, double ticks);

}  // namespace catalogo
