// Map: the column sets; the screen texts; the Calculator of one opening (drawing, the keys,
// the operator step, the tape, moving, closing); CALC2's key loop.
#include "calculator/calc2.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/keyboard/keyboard.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/template.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {

void create_calculator_state(Variables& variables) { variables.create_slot<CalculatorState>(kCalculatorState); }

ColumnSet columns_at(int factor) {
  const int shift = 25 * (factor - 1);
  return {1 + shift, 29 + shift, 4 + shift, 26 + shift, 9 + shift, 19 + shift, 25 + shift, 22 + shift, 5 + shift};
}

namespace {

constexpr int kFirstTapeRow = 1;
constexpr int kTapeRows = 12;
constexpr int kBodyTop = 13;
constexpr int kLastRow = 23;
constexpr int kDisplayRow = 16;
constexpr int kIndicatorRow = 21;
constexpr int kBrandRow = 19;
constexpr int kInnerWidth = 27;    // between the tape's two sides
constexpr int kDisplayWidth = 21;  // the display line inside its box
constexpr std::size_t kEntryLimit = 19;
constexpr int kShownDecimals = 4;
// The integer positions of the sign key's display at most.
constexpr std::size_t kSignDisplayWidth = 10;

constexpr std::string_view kTapeColour = "W+/";
constexpr std::string_view kTapePicture = "999,999,999,999,999.9999";
constexpr std::string_view kDisplayPicture = "999999999999999.9999";
constexpr std::string_view kBrand = "N O R V A L D I";
constexpr std::string_view kDivisionByZero = "Error: div. entre 0";

constexpr char kDoubleVertical = '\xBA';    // ║
constexpr char kSingleHorizontal = '\xC4';  // ─
constexpr char kTapeHeadLeft = '\xD6';      // ╓
constexpr char kTapeHeadRight = '\xB7';     // ╖
constexpr char kSeparatorLeft = '\xC7';     // ╟
constexpr char kSeparatorRight = '\xB6';    // ╢
constexpr char kJointLeft = '\xCC';         // ╠
constexpr char kJointRight = '\xB9';        // ╣
constexpr int kSingleFrame = 1;
constexpr int kDoubleFrame = 2;

std::string blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// The calculator while it is open: the shared state and the values of this one opening.
class Calculator {
 public:
  Calculator(Runtime& rt, CalculatorState& state)
      : rt_(rt),
        con_(rt.console),
        s_(state),
        cols_(columns_at(state.FACTOR)),
        PCALC_(con_.SAVESCREEN(0, 0, con_.MAXROW(), con_.MAXCOL())),
        R_(con_.ROW()),
        C_(con_.COL()) {}

  void open() {
    rt_.settings.fixed = true;
    rt_.settings.decimals = kShownDecimals;
    if (s_.FIRST_C) {
      first_drawing();
    } else {
      con_.RESTSCREEN(0, cols_.COLC1, kLastRow, cols_.COLC2, s_.PC1);
    }
    con_.SETCOLOR(kTapeColour);
  }

  // One key of a pass in which the entry was not being shortened. False when it closed the
  // calculator (A).
  bool treat(int key, std::string_view variable) {
    if (key >= '0' && key <= '9') {
      type(static_cast<char>(key), true);
    } else if (key == '.') {
      type('.', false);
    } else if (key == '+' || key == '-' || key == '*' || key == '/' || key == key::kEnter) {
      operator_step(static_cast<char>(key));
    } else if (key == 'C') {
      clear_all();
    } else if (key == 'X') {
      clear_entry();
    } else if (key == key::kBackspace) {
      backspace();
    } else if (key == 'T') {
      change_sign();
    } else if (key == 'A') {
      if (!variable.empty()) {
        rt_.variables.assign(variable, s_.CALC1);
      }
      close();
      return false;
    }
    return true;
  }

  // The entry is 20 characters or more: the last one goes, and nothing is redrawn.
  bool too_long() const { return s_.CALC2.size() > kEntryLimit; }
  void shorten() {
    s_.CALC2.pop_back();
    --s_.S_COLC;
  }

  // Ctrl+Left (one position left, from 1 round to 3) or Ctrl+Right (right, from 3 round to 1).
  void move(int key) {
    const std::string PC = con_.SAVESCREEN(0, cols_.COLC1, kLastRow, cols_.COLC2);
    const int distance = s_.S_COLC - cols_.COLC11;
    if (key == key::kCtrlLeft) {
      s_.FACTOR = s_.FACTOR == 1 ? 3 : s_.FACTOR - 1;
    } else {
      s_.FACTOR = s_.FACTOR == 3 ? 1 : s_.FACTOR + 1;
    }
    cols_ = columns_at(s_.FACTOR);
    s_.S_COLC = cols_.COLC11 + distance;
    con_.RESTSCREEN(0, 0, con_.MAXROW(), con_.MAXCOL(), PCALC_);
    PCALC_ = con_.SAVESCREEN(0, 0, con_.MAXROW(), con_.MAXCOL());
    con_.RESTSCREEN(0, cols_.COLC1, kLastRow, cols_.COLC2, PC);
  }

  // Keeps the picture for the next opening and gives back what the opening found.
  void close() {
    s_.PC1 = con_.SAVESCREEN(0, cols_.COLC1, kLastRow, cols_.COLC2);
    con_.RESTSCREEN(0, 0, con_.MAXROW(), con_.MAXCOL(), PCALC_);
    rt_.settings.decimals = 0;
    con_.SETCOLOR(expand_template("&colo", rt_.variables));
    con_.SETPOS(R_, C_);
  }

 private:
  void say(int row, int col, char ch) { con_.say(row, col, std::string_view(&ch, 1)); }
  void blank_display() { con_.say(kDisplayRow, cols_.COLC11, blanks(kDisplayWidth)); }
  void indicate(char ch) { say(kIndicatorRow, cols_.COLC10, ch); }
  // Row 14 or 18: ╟, 27 × ─, ╢.
  void separator(int row) {
    say(row, cols_.COLC1, kSeparatorLeft);
    con_.say(row, cols_.COLC1 + 1, std::string(kInnerWidth, kSingleHorizontal));
    say(row, cols_.COLC2, kSeparatorRight);
  }

  void first_drawing() {
    cols_ = columns_at(3);
    s_.FACTOR = 3;
    s_.S_COLC = cols_.COLC11;

    con_.SETCOLOR(expand_template("&color5", rt_.variables));
    con_.SCROLL(kBodyTop, cols_.COLC1, kLastRow, cols_.COLC2);
    con_.SETPOS(kBodyTop, cols_.COLC1);
    con_.DISPBOX(kBodyTop, cols_.COLC1, kLastRow, cols_.COLC2, kDoubleFrame);
    con_.DISPBOX(14, cols_.COLC1, 18, cols_.COLC2, kDoubleFrame);
    con_.DISPBOX(15, cols_.COLC5, 17, cols_.COLC6, kSingleFrame);
    con_.say(kBrandRow, cols_.COLC7, kBrand);
    con_.DISPBOX(20, cols_.COLC8, 22, cols_.COLC9, kSingleFrame);
    separator(14);
    separator(18);
    say(kBodyTop, cols_.COLC1, kJointLeft);
    say(kBodyTop, cols_.COLC2, kJointRight);

    con_.SETCOLOR(kTapeColour);
    const std::string HEAD = kTapeHeadLeft + std::string(kInnerWidth, kSingleHorizontal) + kTapeHeadRight;
    con_.say(0, cols_.COLC1, HEAD);
    for (int row = kFirstTapeRow; row <= kTapeRows; ++row) {
      say(row, cols_.COLC1, kDoubleVertical);
      say(row, cols_.COLC2, kDoubleVertical);
      con_.say(row, cols_.COLC1 + 1, blanks(kInnerWidth));
    }

    s_.FIRST_C = false;
    s_.ACOUNT = kTapeRows;
    s_.P_PEN = kTapeRows;
    s_.CALC1 = BigDecimal();
    s_.CALC2.clear();
    s_.U_OP = ' ';
    s_.OK = true;
  }

  // A digit (which blanks the indicator) or the point.
  void type(char ch, bool digit) {
    if (s_.OK) {
      blank_display();
      s_.OK = false;
    }
    if (digit) {
      indicate(' ');
    }
    say(kDisplayRow, s_.S_COLC, ch);
    s_.CALC2.push_back(ch);
    ++s_.S_COLC;
  }

  void operator_step(char k) {
    const BigDecimal v = VAL(s_.CALC2);
    bool divided_by_zero = false;
    switch (s_.U_OP) {
      case ' ':
        s_.CALC1 = v;
        break;
      case '+':
        s_.CALC1 = s_.CALC1 + v;
        break;
      case '-':
        s_.CALC1 = s_.CALC1 - v;
        break;
      case '*':
        if (s_.CALC1.is_zero()) s_.CALC1 = BigDecimal(1);
        s_.CALC1 = s_.CALC1 * v;
        break;
      case '/':
        if (s_.CALC1.is_zero()) s_.CALC1 = BigDecimal(1);
        if (v.is_zero()) {
          blank_display();
          con_.say(kDisplayRow, cols_.COLC11, kDivisionByZero);
          divided_by_zero = true;
        } else {
          s_.CALC1 = s_.CALC1 / v;
        }
        break;
      default:
        break;
    }
    s_.U_OP = k;
    if (k == key::kEnter) {
      write_slot(v, '=');
      advance_tape();
      write_slot(s_.CALC1, 'T');
      s_.U_OP = ' ';
    } else {
      write_slot(v, k);
    }
    print_tape();
    advance_tape();
    if (!divided_by_zero) {
      blank_display();
      con_.DEVPOS(kDisplayRow, cols_.COLC11);
      con_.DEVOUTPICT(s_.CALC1, kDisplayPicture);
    }
    s_.CALC2.clear();
    s_.S_COLC = cols_.COLC11;
    s_.OK = true;
  }

  void write_slot(const BigDecimal& value, char mark) {
    s_.AVAL[s_.ACOUNT - 1] = value;
    s_.ASIG[s_.ACOUNT - 1] = mark;
  }

  // Slots 12 down to ACOUNT, one a row from row P_PEN: the newest lands on row 12.
  void print_tape() {
    int row = s_.P_PEN;
    for (int slot = kTapeRows; slot >= s_.ACOUNT; --slot, ++row) {
      con_.say(row, cols_.COLC1 + 1, blanks(kInnerWidth));
      con_.DEVPOS(row, cols_.COLC11 - 3);
      con_.DEVOUTPICT(s_.AVAL[slot - 1], kTapePicture);
      say(row, cols_.COLC6 + 1, s_.ASIG[slot - 1]);
    }
  }

  // The next slot; when the tape is full every line moves one slot older and the oldest is
  // lost.
  void advance_tape() {
    if (--s_.ACOUNT == 0) {
      s_.ACOUNT = 1;
      for (int slot = kTapeRows; slot >= 2; --slot) {
        s_.AVAL[slot - 1] = s_.AVAL[slot - 2];
        s_.ASIG[slot - 1] = s_.ASIG[slot - 2];
      }
    }
    if (s_.P_PEN > 1) {
      --s_.P_PEN;
    }
  }

  void clear_all() {
    con_.SCROLL(kFirstTapeRow, cols_.COLC1 + 1, kTapeRows, cols_.COLC2 - 1);
    con_.SETPOS(kFirstTapeRow, cols_.COLC1 + 1);
    s_.CALC2.clear();
    s_.CALC1 = BigDecimal();
    blank_display();
    s_.S_COLC = cols_.COLC11;
    indicate('C');
    s_.AVAL.fill(BigDecimal());
    s_.ASIG.fill(' ');
    s_.ACOUNT = kTapeRows;
    s_.P_PEN = kTapeRows;
    s_.U_OP = ' ';
    s_.OK = true;
  }

  void clear_entry() {
    s_.CALC2.clear();
    blank_display();
    s_.S_COLC = cols_.COLC11;
    indicate('X');
    s_.OK = true;
  }

  // The entry column never goes left of the display line: after the sign key the entry holds
  // a minus sign that was never typed there, and taking it off must not send the next digit
  // onto the display box's frame.
  void backspace() {
    if (!s_.CALC2.empty()) {
      s_.CALC2.pop_back();
      s_.S_COLC = std::max(s_.S_COLC - 1, cols_.COLC11);
    }
    blank_display();
    con_.say(kDisplayRow, cols_.COLC11, s_.CALC2);
  }

  // The sign key changes the entry's sign (a second press takes the minus sign off again)
  // and shows its value with the shown decimals, its integer part as wide as the entry's text
  // before any point, at most 10 positions, or as wide as the value needs while the display
  // line holds it; a value wider than that shows asterisks, so the box is never written over.
  // S_COLC stays, so the next digit goes where the last one would have.
  void change_sign() {
    indicate('T');
    if (!s_.CALC2.empty() && s_.CALC2.front() == '-') {
      s_.CALC2.erase(0, 1);
    } else {
      s_.CALC2.insert(0, 1, '-');
    }
    const auto decimals = static_cast<std::size_t>(rt_.settings.decimals);
    const std::size_t room = kDisplayWidth - (decimals > 0 ? decimals + 1 : 0);
    std::string text = TRANSFORM(VAL(s_.CALC2), std::string(room, '9') + "." + std::string(decimals, '9'));
    const std::size_t needed = room - std::min(text.find_first_not_of(' '), room);
    const std::size_t width = std::min(std::min(s_.CALC2.find('.'), s_.CALC2.size()), kSignDisplayWidth);
    text.erase(0, room - std::max(width, needed));
    blank_display();
    con_.say(kDisplayRow, cols_.COLC11, text);
  }

  Runtime& rt_;
  Console& con_;
  CalculatorState& s_;
  ColumnSet cols_;
  // Of this opening: the whole screen under the calculator and the cursor position found.
  std::string PCALC_;
  int R_;
  int C_;
};

}  // namespace

std::optional<bool> CALC2(Runtime& rt, std::string_view variable, std::source_location from) {
  Variables::Activation activation(rt.variables, "CALC2", from);
  CalculatorState& state = rt.variables.slot<CalculatorState>(kCalculatorState, rt.errors);
  rt.variables.create("COLO", rt.console.SETCOLOR());
  Calculator calculator(rt, state);
  calculator.open();
  for (;;) {
    // A pass with no key changes nothing unless the entry is to be shortened, so the loop
    // sleeps in the keyboard until a key comes; a shortening pass only polls, and loses the
    // key it finds, as any pass would.
    const bool shortening = calculator.too_long();
    const int key = shortening ? rt.keyboard.INKEY() : rt.keyboard.wait_key();
    if (shortening) {
      calculator.shorten();
    } else if (!calculator.treat(key, variable)) {
      return std::nullopt;
    }
    if (key == key::kCtrlLeft || key == key::kCtrlRight) {
      calculator.move(key);
    }
    if (key == key::kEsc) {
      calculator.close();
      return true;
    }
  }
}

}  // namespace catalogo
