#include "platform/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "platform/common/cp437.h"
#include "platform/terminal/terminfo.h"

// Sections: colours (attribute byte -> SGR); the Painter, which writes cells over a model of
// what the terminal shows; scroll detection; render(), which paints with and without the best
// scroll and keeps the shorter output.

namespace catalogo {
namespace {

// ---- Colours ----------------------------------------------------------------------------

// Our colour numbers are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
int ansi_colour(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

bool is_bright_fg(std::uint8_t attr) { return (attr & 0x08) != 0; }

// How bright a colour (0 black … 15 bright white) looks: green counts most, blue least.
int brightness(int colour) {
  return ((colour & 1) != 0 ? 1 : 0) + ((colour & 4) != 0 ? 3 : 0) + ((colour & 2) != 0 ? 6 : 0) +
         ((colour & 8) != 0 ? 5 : 0);
}

// Without colours a cell is normal or reverse video, bright text in bold: reversed when its
// background is the brighter of its colours (black on white, the highlight), normal when its
// text is (white on blue, the screens' own cells). So the highlighted cell stays apart from
// the rows around it, whichever of the screen's colours they have.
bool is_reversed(std::uint8_t attr) { return brightness(attr >> 4) > brightness(attr & 0x0f); }

// The attribute as this terminal can show it: equal results look the same.
std::uint8_t visible_attr(std::uint8_t attr, const TerminalAbilities& a) {
  if (a.ansi_sgr && a.colors >= 16) return attr;
  if (a.ansi_sgr) return attr & 0x7f;  // 8 colours: a bright background is dropped
  return static_cast<std::uint8_t>((attr & 0x08) | (is_reversed(attr) ? 0x70 : 0));
}

std::string sgr_change(std::optional<std::uint8_t> from, std::uint8_t to, const TerminalAbilities& a) {
  if (from && visible_attr(*from, a) == visible_attr(to, a)) return {};
  if (!a.ansi_sgr) {
    std::string out = a.sgr0;
    if (is_bright_fg(to)) out += a.bold;
    if (is_reversed(to)) out += a.rev;
    return out;
  }
  const bool sixteen = a.colors >= 16;
  const int fg = (sixteen && is_bright_fg(to) ? 90 : 30) + ansi_colour(to & 7);
  const int bg = (sixteen && (to & 0x80) ? 100 : 40) + ansi_colour((to >> 4) & 7);
  // On 8 colours brightness is bold, which only a reset takes away.
  const bool reset = !from || (!sixteen && is_bright_fg(*from) && !is_bright_fg(to));
  std::string params;
  const auto add = [&params](int n) {
    if (!params.empty()) params.push_back(';');
    params += std::to_string(n);
  };
  if (reset) add(0);
  if (!sixteen && is_bright_fg(to) && (reset || !is_bright_fg(*from))) add(1);
  const std::uint8_t shown = from ? visible_attr(*from, a) : 0;
  const std::uint8_t wanted = visible_attr(to, a);
  if (reset || (shown & 0x0f) != (wanted & 0x0f)) add(fg);
  if (reset || (shown & 0xf0) != (wanted & 0xf0)) add(bg);
  return "\x1b[" + params + "m";
}

std::size_t glyph_size(std::uint8_t ch) {
  const char32_t cp = cp437::to_unicode(ch);
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
}

bool is_blank(const Cell& c) { return c.ch == ' ' || c.ch == 0x00; }

bool rows_equal(const Frame& a, int ra, const Frame& b, int rb) {
  return std::equal(a.cells.begin() + ra * kScreenCols, a.cells.begin() + (ra + 1) * kScreenCols,
                    b.cells.begin() + rb * kScreenCols);
}

// ---- The painter ------------------------------------------------------------------------

// Contents move up by `shift` rows within [top, bottom] (down when negative).
struct ScrollPlan {
  int top;
  int bottom;
  int shift;
};

class Painter {
 public:
  Painter(const Frame& last, const TerminalAbilities& a, Repaint repaint) : a_(a) {
    if (repaint == Repaint::kFull) {
      out_ = a_.sgr0 + a_.clear;
      cursor_ = {0, 0};
      return;
    }
    for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i] = last.cells[i];
  }

  // Moves rows on the terminal; false when the terminal cannot.
  bool scroll(const ScrollPlan& plan) {
    const int count = std::abs(plan.shift);
    const bool up = plan.shift > 0;
    if (!a_.csr.empty() && (up ? !a_.ind.empty() || !a_.indn.empty() : !a_.ri.empty() || !a_.rin.empty())) {
      out_ += expand(a_.csr, plan.top, plan.bottom);
      cursor_.reset();  // setting the region homes the cursor
      move_to(up ? plan.bottom : plan.top, 0);
      const std::string& one = up ? a_.ind : a_.ri;
      const std::string& many = up ? a_.indn : a_.rin;
      if (!many.empty() && (count > 1 || one.empty())) {
        out_ += expand(many, count);
      } else {
        for (int i = 0; i < count; ++i) out_ += one;
      }
      out_ += expand(a_.csr, 0, a_.lines - 1);
    } else if (!a_.dl.empty() && !a_.il.empty()) {
      // Delete and insert as many lines, so the rows below the region come back to their place.
      move_to(up ? plan.top : plan.bottom - count + 1, 0);
      out_ += expand(a_.dl, count);
      cursor_.reset();
      move_to(up ? plan.bottom - count + 1 : plan.top, 0);
      out_ += expand(a_.il, count);
    } else {
      return false;
    }
    cursor_.reset();
    move_rows(plan);
    return true;
  }

  void paint(const Frame& next) {
    for (int r = 0; r < kScreenRows; ++r) paint_row(r, next);
  }

  void place_cursor(const Frame& last, const Frame& next, Repaint repaint) {
    const bool visible = next.cursor_shape != kCursorNone;
    if (visible)
      move_to(std::clamp(next.cursor_row, 0, kScreenRows - 1), std::clamp(next.cursor_col, 0, kScreenCols - 1));
    if (repaint == Repaint::kFull || (last.cursor_shape != kCursorNone) != visible) {
      out_ += visible ? a_.cnorm + expand(a_.cursor_style, 4) : a_.civis;
    }
  }

  std::string take() { return std::move(out_); }

 private:
  struct Position {
    int row;
    int col;
  };

  const Cell* shown(int r, int c) const {
    const auto& s = shown_[r * kScreenCols + c];
    return s ? &*s : nullptr;
  }
  bool changed(const Frame& next, int r, int c) const {
    const Cell* s = shown(r, c);
    return s == nullptr || *s != next.at(r, c);
  }

  void move_rows(const ScrollPlan& plan) {
    const int count = std::abs(plan.shift);
    const auto row = [this](int r) { return shown_.begin() + r * kScreenCols; };
    if (plan.shift > 0) {
      std::copy(row(plan.top + count), row(plan.bottom + 1), row(plan.top));
      std::fill(row(plan.bottom - count + 1), row(plan.bottom + 1), std::nullopt);
    } else {
      std::copy_backward(row(plan.top), row(plan.bottom - count + 1), row(plan.bottom + 1));
      std::fill(row(plan.top), row(plan.top + count), std::nullopt);
    }
  }

  std::string move_sequence(int r, int c) const {
    std::string best = expand(a_.cup, r, c);
    if (!cursor_) return best;
    const auto consider = [&best](std::string s) {
      if (!s.empty() && s.size() < best.size()) best = std::move(s);
    };
    if (cursor_->row == r) {
      if (c > cursor_->col) consider(expand(a_.cuf, c - cursor_->col));
      consider(expand(a_.hpa, c));
      if (c == 0) consider("\r");
    } else if (r == cursor_->row + 1 && c == 0) {
      consider("\r\n");  // output processing is off: \n only goes down
    }
    return best;
  }

  void move_to(int r, int c) {
    if (cursor_ && cursor_->row == r && cursor_->col == c) return;
    out_ += move_sequence(r, c);
    cursor_ = Position{r, c};
  }

  void set_pen(std::uint8_t attr) {
    out_ += sgr_change(pen_, attr, a_);
    pen_ = attr;
  }

  void put(const Frame& next, int r, int c) {
    const Cell& cell = next.at(r, c);
    shown_[r * kScreenCols + c] = cell;
    if (a_.last_cell_scrolls && r == a_.lines - 1 && c == a_.columns - 1) return;
    set_pen(cell.attr);
    cp437::append_utf8(out_, cp437::to_unicode(cell.ch));
    // Past the last column the cursor waits to wrap or sticks, depending on the terminal.
    if (c + 1 < kScreenCols) {
      cursor_ = Position{r, c + 1};
    } else {
      cursor_.reset();
    }
  }

  // The run of cells equal to the blank at (r, c), and whether erasing it beats writing it.
  std::optional<int> erasable_run(const Frame& next, int r, int c) const {
    const Cell& blank = next.at(r, c);
    if (!a_.bce || !is_blank(blank)) return std::nullopt;
    int end = c;
    while (end < kScreenCols && is_blank(next.at(r, end)) && next.at(r, end).attr == blank.attr) ++end;
    const int n = end - c;
    const bool to_line_end = end == kScreenCols && a_.columns == kScreenCols && !a_.el.empty();
    bool more_after = false;
    for (int k = end; k < kScreenCols && !more_after; ++k) more_after = changed(next, r, k);
    std::size_t cost;
    if (to_line_end) {
      cost = a_.el.size();
    } else if (!a_.ech.empty()) {
      cost = expand(a_.ech, n).size() + (more_after ? move_sequence(r, end).size() : 0);
    } else {
      return std::nullopt;
    }
    if (cost >= static_cast<std::size_t>(n)) return std::nullopt;
    return n;
  }

  void erase(const Frame& next, int r, int c, int n) {
    set_pen(next.at(r, c).attr);
    const bool to_line_end = c + n == kScreenCols && a_.columns == kScreenCols && !a_.el.empty();
    out_ += to_line_end ? a_.el : expand(a_.ech, n);
    for (int k = c; k < c + n; ++k) shown_[r * kScreenCols + k] = next.at(r, k);
  }

  // The bytes that writing the unchanged cells [from, to) would cost; nothing when they need
  // a colour change (then moving over them is cheaper).
  std::optional<std::size_t> gap_cost(const Frame& next, int r, int from, int to) const {
    std::size_t bytes = 0;
    for (int k = from; k < to; ++k) {
      if (!pen_ || visible_attr(next.at(r, k).attr, a_) != visible_attr(*pen_, a_)) return std::nullopt;
      bytes += glyph_size(next.at(r, k).ch);
    }
    return bytes;
  }

  void paint_row(int r, const Frame& next) {
    int c = 0;
    while (c < kScreenCols) {
      if (!changed(next, r, c)) {
        ++c;
        continue;
      }
      if (cursor_ && cursor_->row == r && cursor_->col < c) {
        const auto gap = gap_cost(next, r, cursor_->col, c);
        if (gap && *gap <= move_sequence(r, c).size()) {
          for (int k = cursor_->col; k < c; ++k) put(next, r, k);
        }
      }
      move_to(r, c);
      if (const auto run = erasable_run(next, r, c)) {
        erase(next, r, c, *run);
        c += *run;
        continue;
      }
      put(next, r, c);
      ++c;
    }
  }

  const TerminalAbilities& a_;
  std::string out_;
  std::array<std::optional<Cell>, kScreenRows * kScreenCols> shown_{};
  std::optional<std::uint8_t> pen_;
  std::optional<Position> cursor_;
};

// ---- Scroll detection -------------------------------------------------------------------

// The block of rows that moved by the same shift and would otherwise be rewritten the most.
std::optional<ScrollPlan> find_scroll(const Frame& last, const Frame& next) {
  std::array<bool, kScreenRows> unchanged{};
  for (int r = 0; r < kScreenRows; ++r) unchanged[r] = rows_equal(next, r, last, r);
  std::optional<ScrollPlan> best;
  int best_gain = 0;
  for (int shift = -(kScreenRows - 1); shift < kScreenRows; ++shift) {
    if (shift == 0) continue;
    int run_start = -1;
    int gain = 0;
    for (int r = 0; r <= kScreenRows; ++r) {
      const int from = r + shift;
      const bool moved = r < kScreenRows && from >= 0 && from < kScreenRows && rows_equal(next, r, last, from);
      if (moved) {
        if (run_start < 0) {
          run_start = r;
          gain = 0;
        }
        if (!unchanged[r]) ++gain;
        continue;
      }
      if (run_start >= 0 && gain > best_gain) {
        best_gain = gain;
        const int run_end = r - 1;
        best =
            shift > 0 ? ScrollPlan{run_start, run_end + shift, shift} : ScrollPlan{run_start + shift, run_end, shift};
      }
      run_start = -1;
    }
  }
  return best;
}

}  // namespace

bool looks_alike(std::uint8_t a, std::uint8_t b, const TerminalAbilities& abilities) {
  return visible_attr(a, abilities) == visible_attr(b, abilities);
}

std::string render(const Frame& last, const Frame& next, const TerminalAbilities& abilities, Repaint repaint) {
  const auto paint = [&](const std::optional<ScrollPlan>& plan) -> std::optional<std::string> {
    Painter painter(last, abilities, repaint);
    if (plan && !painter.scroll(*plan)) return std::nullopt;
    painter.paint(next);
    painter.place_cursor(last, next, repaint);
    return painter.take();
  };
  std::string plain = *paint(std::nullopt);
  if (repaint == Repaint::kDiff) {
    if (const auto plan = find_scroll(last, next)) {
      if (auto scrolled = paint(plan); scrolled && scrolled->size() < plain.size()) return *std::move(scrolled);
    }
  }
  return plain;
}

}  // namespace catalogo
