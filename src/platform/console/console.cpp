/*
 * Carries out the screen operations on an in-memory frame of cells, a cursor and a colour setting,
 * doing no terminal output itself. Positioned text goes through write_at and frame drawing through
 * put; both drop cells that fall off the screen. Clearing, scrolling and images first cut their
 * rectangle to the screen, so they index cells directly. Stream output interprets control bytes
 * and moves the shared cursor, which positioned output also uses, so the two can be mixed. Drawing
 * reads the standard colour at the moment of the call, so a later SETCOLOR leaves cells already
 * drawn as they are.
 */
#include "platform/console/console.h"

#include <algorithm>
#include <utility>

#include "platform/console/picture.h"

namespace catalogo {
namespace {

bool on_screen(int row, int col) { return row >= 0 && row < kScreenRows && col >= 0 && col < kScreenCols; }

// A rectangle by its edges, all of them inside it.
struct Rect {
  int top, left, bottom, right;
  int rows() const { return bottom - top + 1; }
  int cols() const { return right - left + 1; }
};

// The rectangle with a reversed pair of edges swapped, not cut.
Rect ordered_rect(int top, int left, int bottom, int right) {
  if (top > bottom) {
    std::swap(top, bottom);
  }
  if (left > right) {
    std::swap(left, right);
  }
  return {top, left, bottom, right};
}

// Swapping comes before cutting, and the result has at least one cell: rows 30 to 40 become row 24
// alone, not an empty rectangle. Callers rely on this to meet the range that Frame::at requires.
Rect screen_rect(int top, int left, int bottom, int right) {
  const Rect r = ordered_rect(top, left, bottom, right);
  return {std::clamp(r.top, 0, kScreenRows - 1), std::clamp(r.left, 0, kScreenCols - 1),
          std::clamp(r.bottom, 0, kScreenRows - 1), std::clamp(r.right, 0, kScreenCols - 1)};
}

// Frame characters in code page 437, in the order top-left, top, top-right, right,
// bottom-right, bottom, bottom-left, left: "┌─┐│┘─└│" and "╔═╗║╝═╚║".
constexpr std::uint8_t kSingleFrame[8] = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3};
constexpr std::uint8_t kDoubleFrame[8] = {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA};

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace

Console::Console() {
  for (Cell& cell : frame_.cells) {
    cell = Cell{' ', colors_.attr(ColorSetting::kStandard)};
  }
}

std::string Console::SETCOLOR(std::string_view setting) {
  std::string previous = colors_.text();
  colors_.apply(setting);
  return previous;
}

std::string Console::SETCOLOR() const { return colors_.text(); }

void Console::DEVPOS(int row, int col) { SETPOS(row, col); }

void Console::put(int row, int col, std::uint8_t ch) {
  if (on_screen(row, col)) {
    frame_.at(row, col) = Cell{ch, standard_attr()};
  }
}

void Console::DEVOUT(std::string_view text) {
  write_at(frame_.cursor_row, frame_.cursor_col, text, standard_attr());
  // Advances by the full length even when cells were dropped: five bytes from column 78 fill two
  // cells and leave the cursor at column 83.
  frame_.cursor_col += static_cast<int>(text.size());
}

void Console::say(int row, int col, std::string_view text) {
  DEVPOS(row, col);
  DEVOUT(text);
}

void Console::write_at(int row, int col, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    if (on_screen(row, col)) {
      frame_.at(row, col) = Cell{static_cast<std::uint8_t>(c), attr};
    }
    // Moves on for dropped cells too, so a text starting at column -2 shows from its third byte at
    // column 0.
    ++col;
  }
}

void Console::DEVOUTPICT(const Decimal& value, std::string_view picture) { DEVOUT(TRANSFORM(value, picture)); }

void Console::DEVOUTPICT(const BigDecimal& value, std::string_view picture) { DEVOUT(TRANSFORM(value, picture)); }

void Console::DEVOUTPICT(double value, std::string_view picture) { DEVOUT(TRANSFORM(value, picture)); }

void Console::SETPOS(int row, int col) {
  // Kept uncut, so ROW() and COL() give back what was set; each write checks the position instead.
  frame_.cursor_row = row;
  frame_.cursor_col = col;
}

void Console::SCROLL() { SCROLL(0, 0, kScreenRows - 1, kScreenCols - 1); }

void Console::SCROLL(int top, int left, int bottom, int right, int rows) {
  const Rect r = screen_rect(top, left, bottom, right);
  const Cell blank{' ', standard_attr()};
  for (int i = 0; i < r.rows(); ++i) {
    // Up (rows > 0) fills from the top, down from the bottom, so that every source row is
    // read before it is overwritten; a source outside the rectangle brings in a blank row.
    const int target = rows >= 0 ? r.top + i : r.bottom - i;
    const int source = target + rows;
    // Without the test on `rows`, a call with 0 would copy each row onto itself instead of
    // clearing it. With 1 on the whole screen, row 0 takes row 1, and row 24 has source 25, so it
    // turns blank.
    const bool inside = source >= r.top && source <= r.bottom && rows != 0;
    for (int col = r.left; col <= r.right; ++col) {
      frame_.at(target, col) = inside ? frame_.at(source, col) : blank;
    }
  }
}

void Console::DISPBOX(int top, int left, int bottom, int right, int style) {
  const std::uint8_t* chars = style == 2 ? kDoubleFrame : kSingleFrame;
  // Swapped but not cut, so an edge beyond the screen disappears instead of being drawn along the
  // screen's border.
  const Rect r = ordered_rect(top, left, bottom, right);
  for (int col = r.left + 1; col < r.right; ++col) {
    put(r.top, col, chars[1]);
    put(r.bottom, col, chars[5]);
  }
  for (int row = r.top + 1; row < r.bottom; ++row) {
    put(row, r.right, chars[3]);
    put(row, r.left, chars[7]);
  }
  // When the rectangle is a single row or column, corners share cells and the later one stays: one
  // row ends up with the two bottom corners.
  put(r.top, r.left, chars[0]);
  put(r.top, r.right, chars[2]);
  put(r.bottom, r.right, chars[4]);
  put(r.bottom, r.left, chars[6]);
}

std::string Console::SAVESCREEN(int top, int left, int bottom, int right) const {
  const Rect r = screen_rect(top, left, bottom, right);
  std::string image;
  image.reserve(static_cast<std::size_t>(r.rows()) * static_cast<std::size_t>(r.cols()) * 2);
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      const Cell& cell = frame_.at(row, col);
      image.push_back(static_cast<char>(cell.ch));
      image.push_back(static_cast<char>(cell.attr));
    }
  }
  return image;
}

void Console::RESTSCREEN(int top, int left, int bottom, int right, const std::optional<std::string>& image) {
  if (!image) {
    return;
  }
  const Rect r = screen_rect(top, left, bottom, right);
  std::size_t next = 0;
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      // An image carries no dimensions, so a short one leaves the remaining cells untouched, and
      // one taken from a rectangle of another width flows into different columns.
      if (next + 1 >= image->size()) {
        return;  // a cell needs both of its bytes
      }
      frame_.at(row, col) =
          Cell{static_cast<std::uint8_t>((*image)[next]), static_cast<std::uint8_t>((*image)[next + 1])};
      next += 2;
    }
  }
}

int Console::SETCURSOR(int shape) { return std::exchange(frame_.cursor_shape, shape); }

void Console::line_feed() {
  // Also catches a cursor that SETPOS placed below the screen, bringing it back to row 24 after
  // the scroll.
  if (frame_.cursor_row >= kScreenRows - 1) {
    SCROLL(0, 0, kScreenRows - 1, kScreenCols - 1, 1);
    frame_.cursor_row = kScreenRows - 1;
  } else {
    ++frame_.cursor_row;
  }
}

void Console::wrap() {
  frame_.cursor_col = 0;
  line_feed();
}

void Console::QQOUT(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case kBell:
        ++frame_.bells;
        break;
      case kCarriageReturn:
        frame_.cursor_col = 0;
        break;
      case kLineFeed:
        line_feed();
        break;
      case kBackspace:
        if (frame_.cursor_col > 0) {
          --frame_.cursor_col;
        }
        break;
      default:
        // Positioned output may have left the cursor at column 80 or beyond, where put would drop
        // the byte.
        if (frame_.cursor_col >= kScreenCols) {
          wrap();
        }
        put(frame_.cursor_row, frame_.cursor_col, byte);
        // Wraps as soon as column 79 is filled, not at the next byte. Eighty bytes from (0, 0)
        // leave the cursor at (1, 0), so a following QOUT starts on row 2 and row 1 stays
        // untouched.
        if (++frame_.cursor_col >= kScreenCols) {
          wrap();
        }
        break;
    }
  }
}

void Console::QOUT(std::string_view text) {
  QQOUT("\r\n");
  QQOUT(text);
}

}  // namespace catalogo
