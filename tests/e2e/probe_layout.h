// Where the test-only probe program (probe.cpp) draws what the end-to-end tests read back.
#pragma once

namespace catalogo::e2e::probe {

inline constexpr int kTitleRow = 0;
// Two SBOXes: palette COLOR7 ("W+/R") and COLOR17 ("W+*/R", a bright background).
inline constexpr int kBoxTop = 2, kBoxBottom = 6;
inline constexpr int kRedLeft = 2, kRedRight = 30;
inline constexpr int kBrightLeft = 40, kBrightRight = 70;
// Background b (0-15) in cells kStripLeft + 2b and the next, foreground 15 - b, character 'X'.
inline constexpr int kBackgroundRow = 9;
// Foreground f (0-15) on black in the cell kStripLeft + 2f and the next, character 'X'.
inline constexpr int kForegroundRow = 10;
inline constexpr int kStripLeft = 2;
// Code page 437 byte b at (kGlyphTop + b / 64, kGlyphLeft + b % 64).
inline constexpr int kGlyphTop = 12;
inline constexpr int kGlyphLeft = 8;
// "#<count> <code>" of the last key decoded.
inline constexpr int kKeyRow = 22;

}  // namespace catalogo::e2e::probe
