// The key codes that the keyboard gives, as the routines test them. Printable characters
// (32-255, code page 437) give their own byte, a letter code page 437 lacks the byte of its
// nearest letter (Ó gives 'O'); Ctrl with a letter gives 1-26, sharing codes with named keys
// (Ctrl+Z and Ctrl+Left are both 26).
#pragma once

namespace catalogo::key {

inline constexpr int kNone = 0;
inline constexpr int kHome = 1;
inline constexpr int kCtrlRight = 2;
inline constexpr int kPgDn = 3;
inline constexpr int kRight = 4;
inline constexpr int kUp = 5;
inline constexpr int kEnd = 6;
inline constexpr int kDel = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kPgUp = 18;
inline constexpr int kLeft = 19;
inline constexpr int kIns = 22;
inline constexpr int kCtrlEnd = 23;
inline constexpr int kDown = 24;
inline constexpr int kCtrlLeft = 26;
inline constexpr int kEsc = 27;
inline constexpr int kF1 = 28;
inline constexpr int kCtrlHome = 29;
inline constexpr int kCtrlPgDn = 30;
inline constexpr int kCtrlPgUp = 31;
inline constexpr int kCtrlBackspace = 127;
inline constexpr int kShiftTab = 271;
// A character typed that code page 437 has no form for and no nearest letter of (€, an
// emoji): no character is entered; the read loop rings the bell on it.
inline constexpr int kUntypable = 512;
// F2 … F10 are -1 … -9.
inline constexpr int kF2 = -1;
inline constexpr int kF3 = -2;
inline constexpr int kF4 = -3;
inline constexpr int kF5 = -4;
inline constexpr int kF6 = -5;
inline constexpr int kF7 = -6;
inline constexpr int kF8 = -7;
inline constexpr int kF9 = -8;
inline constexpr int kF10 = -9;

// Ctrl with a letter: 'A' or 'a' -> 1 … 'Z' or 'z' -> 26.
constexpr int ctrl(char letter) { return (letter | 0x20) - 'a' + 1; }

}  // namespace catalogo::key
