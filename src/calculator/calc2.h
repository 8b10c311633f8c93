// The tape calculator (CALC2): a pop-up adding machine 29 columns wide over rows 0 to 23 at
// one of three positions, with a 12-line paper tape, a one-line display and a one-character
// indicator. Its tape, accumulator, entry, pending operator, position and last picture live
// from start-up to the end of the run in one shared variable that MAIN creates, so every
// opening goes on where the last one stopped. Relies on the console, the keyboard, the
// palette (COLOR5), the number settings and VAL.
#pragma once

#include <array>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/common/big_decimal.h"
#include "platform/runtime.h"
#include "platform/runtime/variables.h"

namespace catalogo {

// The calculator's shared variables, under their own names. A tape slot n (1 to 12, 12 the
// oldest) is AVAL[n - 1] and ASIG[n - 1].
struct CalculatorState {
  bool FIRST_C = true;  // not drawn yet
  std::array<BigDecimal, 12> AVAL{};
  std::array<char, 12> ASIG{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // "+-*/=T" or ' '
  int ACOUNT = 12;                 // the slot that receives the next line
  int P_PEN = 12;                  // the row of the oldest line shown; always equal to ACOUNT
  BigDecimal CALC1;                // the accumulator
  std::string CALC2;               // the entry, as typed
  char U_OP = ' ';                 // the pending operator, ' ' for none
  bool OK = true;                  // the next digit or point first blanks the display
  int S_COLC = 55;                 // where the next typed character is written
  int FACTOR = 3;                  // the position: 1 left, 2 middle, 3 right
  std::optional<std::string> PC1;  // rows 0 to 23 of the calculator at its last close
};

// The name of the shared variable (a typed slot) holding the CalculatorState.
inline constexpr std::string_view kCalculatorState = "CALC_STATE";

// Creates the calculator's state, as at start-up, as a variable of the running routine.
// REQUIRES: an activation is open (MAIN's, so that it lasts the whole run).
void create_calculator_state(Variables& variables);

// The columns of one position (COLC3 and COLC4 are COLC1 and COLC2).
struct ColumnSet {
  int COLC1, COLC2;  // left and right edge of the calculator, the tape and the inner frame
  int COLC5, COLC6;  // left and right edge of the display box
  int COLC7;         // start of the brand line
  int COLC8, COLC9;  // left and right edge of the indicator box
  int COLC10;        // the indicator cell on row 21
  int COLC11;        // start of the display line on row 16
  friend bool operator==(const ColumnSet&, const ColumnSet&) = default;
};

// REQUIRES: 1 <= factor <= 3. Each position is 25 columns right of the one before.
ColumnSet columns_at(int factor);

// Opens the calculator and runs it until Esc or A; on both it keeps its picture for the next
// opening and puts back the screen, the colour setting and the cursor position it found.
// A assigns the accumulator to the variable named `variable` when one is named (the browse
// names none). Returns true after Esc, nothing after A. Leaves the number settings at fixed
// decimals with 0 decimals shown.
// Without the state MAIN creates, raises "Variable does not exist" through the error handler.
std::optional<bool> CALC2(Runtime& rt, std::string_view variable = {},
                          std::source_location from = std::source_location::current());

}  // namespace catalogo
