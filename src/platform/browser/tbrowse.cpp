// The browser, in the order of this file:
//   configuration   ADDCOLUMN, GETCOLUMN, SETCOLUMN, the movement requests (UP … GOBOTTOM),
//                   the refresh flags; layout() and the frame's rows (draw_frame_rows)
//   reading rows    skip, read_row, fill_down, fill_up, place_current
//   moving rows     scroll_rows, held_row, remove_rows, drop_hidden_current
//   movements       move_up, move_down, page_up, page_down, go_top, go_bottom
//   drawing         draw_row
//   a pass          rule() (the one table of the movements: step and window), need() (the
//                   one place that asks the work area for a window) and FORCESTABLE
//                   itself, which opens the read-ahead, runs the pending movements and
//                   draws what changed
#include "platform/browser/tbrowse.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/console/color_setting.h"
#include "platform/console/hidden_cursor.h"

namespace catalogo {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string fitted(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

}  // namespace

TBrowse::TBrowse(Console& console, WorkArea& area, int top, int left, int bottom, int right)
    : COLORSPEC(console.SETCOLOR()),
      console_(console),
      area_(area),
      top_(top),
      left_(left),
      bottom_(bottom),
      right_(right) {}

void TBrowse::ADDCOLUMN(TBColumn column) {
  HITTOP = HITBOTTOM = false;
  columns_.push_back(std::move(column));
  configured_ = false;
}

TBColumn TBrowse::GETCOLUMN(int n) const { return columns_.at(static_cast<std::size_t>(n - 1)); }

void TBrowse::SETCOLUMN(int n, TBColumn column) {
  HITTOP = HITBOTTOM = false;
  columns_.at(static_cast<std::size_t>(n - 1)) = std::move(column);
  configured_ = false;
}

void TBrowse::ask(Move move) {
  HITTOP = HITBOTTOM = false;
  pending_.push_back(move);
}

void TBrowse::UP() { ask(Move::Up); }
void TBrowse::DOWN() { ask(Move::Down); }
void TBrowse::PAGEUP() { ask(Move::PageUp); }
void TBrowse::PAGEDOWN() { ask(Move::PageDown); }
void TBrowse::GOTOP() { ask(Move::Top); }
void TBrowse::GOBOTTOM() { ask(Move::Bottom); }

void TBrowse::REFRESHCURRENT() { refresh_current_ = true; }
void TBrowse::REFRESHALL() { refresh_all_ = true; }
void TBrowse::CONFIGURE() { configured_ = false; }

std::uint8_t TBrowse::entry_attr(int entry) const {
  if (entry >= 1 && entry <= static_cast<int>(entries_.size())) return entries_[entry - 1];
  return entries_.empty() ? console_.standard_attr() : entries_.front();
}

ColorPair TBrowse::valid_pair(ColorPair pair) const {
  const int count = static_cast<int>(entries_.size());
  auto valid = [count](int entry) { return entry >= 1 && entry <= count; };
  return valid(pair.normal) && valid(pair.highlighted) ? pair : ColorPair{};
}

void TBrowse::layout() {
  entries_.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = COLORSPEC.find(',', start);
    entries_.push_back(ColorSetting::parse_entry(std::string_view(COLORSPEC).substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  heading_lines_ = footing_lines_ = 0;
  for (const auto& column : columns_) {
    heading_lines_ = std::max(heading_lines_, static_cast<int>(split_lines(column.HEADING).size()));
    footing_lines_ = std::max(footing_lines_, static_cast<int>(split_lines(column.FOOTING).size()));
  }
  data_top_ = top_ + heading_lines_ + (HEADSEP.empty() ? 0 : 1);
  const int data_bottom = bottom_ - footing_lines_ - (FOOTSEP.empty() ? 0 : 1);
  const int row_count = std::max(0, data_bottom - data_top_ + 1);

  // Widths, measured on the record the table stands on now.
  const int available = right_ - left_ + 1;
  placed_.clear();
  int used = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const auto& column = columns_[i];
    int width = column.BLOCK ? static_cast<int>(column.BLOCK().size()) : 0;
    for (const auto& line : split_lines(column.HEADING)) width = std::max(width, static_cast<int>(line.size()));
    for (const auto& line : split_lines(column.FOOTING)) width = std::max(width, static_cast<int>(line.size()));
    width = std::min(width, available);
    const std::string sep = placed_.empty() ? "" : column.COLSEP.value_or(COLSEP);
    if (used + static_cast<int>(sep.size()) + width > available) break;
    placed_.push_back({static_cast<int>(i), used + static_cast<int>(sep.size()), width, sep.empty() ? -1 : used, sep});
    used += static_cast<int>(sep.size()) + width;
  }
  left_margin_ = (available - used) / 2;
  for (auto& p : placed_) {
    p.x += left_ + left_margin_;
    if (p.sep_x >= 0) p.sep_x += left_ + left_margin_;
  }

  rows_.assign(static_cast<std::size_t>(row_count), Row{});
  row_pos_ = std::clamp(row_pos_, 1, std::max(1, row_count));
  highlighted_row_ = 0;
  configured_ = true;
  refresh_all_ = true;
  draw_frame_rows();
}

// The rectangle cleared in entry 1, with the heading and footing lines and their separators.
void TBrowse::draw_frame_rows() {
  const std::uint8_t attr = entry_attr(1);
  const std::string blank(static_cast<std::size_t>(right_ - left_ + 1), ' ');
  for (int row = top_; row <= bottom_; ++row) console_.write_at(row, left_, blank, attr);

  auto text_row = [&](int row, const std::string& (*pick)(const TBColumn&), int line) {
    for (const auto& p : placed_) {
      const auto lines = split_lines(pick(columns_[static_cast<std::size_t>(p.column)]));
      const std::string text = line < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line)] : "";
      console_.write_at(row, p.x, fitted(text, p.width), attr);
    }
  };
  auto rule_row = [&](int row, const std::string& rule) {
    if (placed_.empty() || rule.empty()) return;
    const int from = placed_.front().x;
    const int to = placed_.back().x + placed_.back().width;
    std::string line;
    while (static_cast<int>(line.size()) < to - from) line += rule;
    console_.write_at(row, from, line.substr(0, static_cast<std::size_t>(to - from)), attr);
  };
  for (int line = 0; line < heading_lines_; ++line) {
    text_row(
        top_ + line, [](const TBColumn& c) -> const std::string& { return c.HEADING; }, line);
  }
  if (!HEADSEP.empty()) rule_row(top_ + heading_lines_, HEADSEP);
  const int footing_top = bottom_ - footing_lines_ + 1;
  if (!FOOTSEP.empty()) rule_row(footing_top - 1, FOOTSEP);
  for (int line = 0; line < footing_lines_; ++line) {
    text_row(
        footing_top + line, [](const TBColumn& c) -> const std::string& { return c.FOOTING; }, line);
  }
}

// Moves one record at a time, never stopping at end of file; returns the records passed.
std::int64_t TBrowse::skip(std::int64_t n) {
  if (n == 0) {
    area_.DBSKIP(0);
    return 0;
  }
  std::int64_t passed = 0;
  const std::int64_t goal = n < 0 ? -n : n;
  while (passed < goal) {
    if (n > 0) {
      area_.DBSKIP(1);
      if (area_.EOF_()) {
        area_.DBSKIP(-1);
        break;
      }
    } else {
      area_.DBSKIP(-1);
      if (area_.BOF()) break;
    }
    ++passed;
  }
  return passed;
}

void TBrowse::read_row(int row) {
  Row& r = rows_[static_cast<std::size_t>(row - 1)];
  r.has_record = !area_.EOF_();
  r.recno = area_.RECNO();
  r.cells.clear();
  r.colors.clear();
  for (const auto& column : columns_) {
    r.cells.push_back(column.BLOCK ? column.BLOCK() : std::string());
    r.colors.push_back(valid_pair(column.COLORBLOCK ? column.COLORBLOCK() : ColorPair{}));
  }
  r.draw = true;
}

// Reads the rows from `from_row` down, starting on the record the table stands on; rows past
// the last record become blank.
void TBrowse::fill_down(int from_row) {
  for (int row = from_row; row <= data_rows(); ++row) {
    read_row(row);
    if (row < data_rows() && skip(1) == 0) {
      for (int rest = row + 1; rest <= data_rows(); ++rest) rows_[static_cast<std::size_t>(rest - 1)] = blank_row();
      break;
    }
  }
}

// Reads the rows from `from_row` up, starting on the record the table stands on. When the
// first record comes before the top row, the rows read move up to start on the top row and
// the rows below them become blank; returns by how many rows they moved.
int TBrowse::fill_up(int from_row) {
  int row = from_row;
  for (;; --row) {
    read_row(row);
    if (row == 1 || skip(-1) == 0) break;
  }
  const int shift = row - 1;
  if (shift > 0) {
    std::rotate(rows_.begin(), rows_.begin() + shift, rows_.end());
    for (int r = data_rows() - shift + 1; r <= data_rows(); ++r) rows_[static_cast<std::size_t>(r - 1)] = blank_row();
    for (auto& r : rows_) r.draw = true;
  }
  return shift;
}

// The record the table stands on becomes current on the highlight's row, with the records
// before it above; fewer of them than rows above move it up. At end of file (a soft seek past
// every key) the last page is shown as GOBOTTOM shows it, so no end-of-file row is current.
void TBrowse::place_current() {
  if (area_.EOF_()) {
    go_bottom();
    return;
  }
  // The rows above it, and below it as many as a page needs when fewer precede it.
  area_.read_window({WorkArea::Window::Anchor::Current, row_pos_ - 1, data_rows() - 1});
  skip(0);
  row_pos_ = static_cast<int>(skip(-(row_pos_ - 1))) + 1;
  fill_down(1);
}

void TBrowse::scroll_rows(int rows) {
  const int data_bottom = data_top_ + data_rows() - 1;
  console_.SCROLL(data_top_, left_, data_bottom, right_, rows);
  if (rows > 0) {
    std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end());
    rows_.back() = Row{};
    highlighted_row_ = highlighted_row_ > 1 ? highlighted_row_ - 1 : 0;
  } else {
    std::rotate(rows_.rbegin(), rows_.rbegin() + 1, rows_.rend());
    rows_.front() = Row{};
    highlighted_row_ = highlighted_row_ > 0 && highlighted_row_ < data_rows() ? highlighted_row_ + 1 : 0;
  }
}

int TBrowse::held_row(std::int64_t recno, int from, int to) const {
  for (int row = from; row <= to; ++row) {
    const Row& r = rows_[static_cast<std::size_t>(row - 1)];
    if (r.has_record && r.recno == recno) return row;
  }
  return 0;
}

void TBrowse::remove_rows(int first, int count) {
  const auto at = rows_.begin() + (first - 1);
  rows_.erase(at, at + count);
  if (!rows_.empty() && rows_.back().has_record) {
    // The rows coming in at the bottom follow the last one held.
    area_.DBGOTO(rows_.back().recno);
    area_.read_window({WorkArea::Window::Anchor::Current, 0, count});
  }
  for (int i = 0; i < count; ++i) {
    const bool follows = !rows_.empty() && rows_.back().has_record;
    if (follows) area_.DBGOTO(rows_.back().recno);
    rows_.push_back(blank_row());
    if (follows && skip(1) == 1) read_row(data_rows());
  }
  for (int row = first; row <= data_rows(); ++row) rows_[static_cast<std::size_t>(row - 1)].draw = true;
  if (highlighted_row_ >= first + count) {
    highlighted_row_ -= count;
  } else if (highlighted_row_ >= first) {
    highlighted_row_ = 0;
  }
}

// The current row's record is no longer shown by the table: its row goes, and the record after
// it becomes current on the same row, or, past the last record, the one before it.
TBrowse::Dropped TBrowse::drop_hidden_current() {
  remove_rows(row_pos_, 1);
  if (rows_[static_cast<std::size_t>(row_pos_ - 1)].has_record) {
    area_.DBGOTO(rows_[static_cast<std::size_t>(row_pos_ - 1)].recno);
    read_row(row_pos_);
    return Dropped::ToNext;
  }
  if (row_pos_ > 1) {
    --row_pos_;
    area_.DBGOTO(rows_[static_cast<std::size_t>(row_pos_ - 1)].recno);
    read_row(row_pos_);
  } else {
    go_bottom();  // none of the rows holds a record: the ones before it, if any, come back
  }
  return Dropped::ToPrevious;
}

void TBrowse::move_up() {
  need(Move::Up);
  if (skip(-1) == 0) {
    HITTOP = true;
    return;
  }
  if (row_pos_ > 1) {
    // Rows between the record reached and the current one hold records no longer shown.
    const std::int64_t reached = area_.RECNO();
    if (const int row = held_row(reached, 1, row_pos_ - 2); row > 0) {
      remove_rows(row + 1, row_pos_ - 1 - row);
      area_.DBGOTO(reached);
      row_pos_ = row;
    } else {
      --row_pos_;
    }
  } else {
    scroll_rows(-1);
  }
  read_row(row_pos_);
}

void TBrowse::move_down() {
  need(Move::Down);
  if (skip(1) == 0) {
    HITBOTTOM = true;
    return;
  }
  if (row_pos_ < data_rows()) {
    // Rows between the current one and the record reached hold records no longer shown.
    const std::int64_t reached = area_.RECNO();
    if (const int row = held_row(reached, row_pos_ + 2, data_rows()); row > 0) {
      remove_rows(row_pos_ + 1, row - row_pos_ - 1);
      area_.DBGOTO(reached);
    }
    ++row_pos_;
  } else {
    scroll_rows(1);
  }
  read_row(row_pos_);
}

void TBrowse::page_up() {
  const std::int64_t goal = row_pos_ - 1 + data_rows();
  need(Move::PageUp);
  const std::int64_t passed = skip(-goal);
  if (passed == 0) {
    HITTOP = true;
    return;
  }
  if (passed < goal && passed <= row_pos_ - 1) {  // the first record was on the screen
    row_pos_ -= static_cast<int>(passed);
    read_row(row_pos_);
    return;
  }
  // All passed: the record reached heads the page. Some passed: the first record does, and
  // the page read is the first.
  if (passed < goal) need(Move::Top);
  fill_down(1);
}

void TBrowse::page_down() {
  const std::int64_t goal = data_rows() - row_pos_ + data_rows();
  need(Move::PageDown);
  const std::int64_t passed = skip(goal);
  if (passed == 0) {
    HITBOTTOM = true;
    return;
  }
  if (passed < goal && passed <= data_rows() - row_pos_) {  // the last record was on the screen
    row_pos_ += static_cast<int>(passed);
    read_row(row_pos_);
    return;
  }
  // All passed: the record reached ends the page. Some passed: the last record does, and the
  // page read is the last.
  if (passed < goal) need(Move::Bottom);
  row_pos_ = std::max(1, row_pos_ - fill_up(data_rows()));
}

void TBrowse::go_top() {
  need(Move::Top);
  row_pos_ = 1;
  area_.DBGOTOP();
  if (area_.EOF_()) {
    for (auto& r : rows_) r = blank_row();
    return;
  }
  fill_down(1);
}

void TBrowse::go_bottom() {
  need(Move::Bottom);
  area_.DBGOBOTTOM();
  if (area_.EOF_()) {
    for (auto& r : rows_) r = blank_row();
    row_pos_ = 1;
    return;
  }
  row_pos_ = data_rows() - fill_up(data_rows());
}

void TBrowse::draw_row(int row, bool highlight) {
  Row& r = rows_[static_cast<std::size_t>(row - 1)];
  const int y = data_top_ + row - 1;
  const std::uint8_t attr1 = entry_attr(1);
  if (left_margin_ > 0) console_.write_at(y, left_, std::string(static_cast<std::size_t>(left_margin_), ' '), attr1);
  int end = left_ + left_margin_;
  for (std::size_t i = 0; i < placed_.size(); ++i) {
    const Placed& p = placed_[i];
    if (p.sep_x >= 0) console_.write_at(y, p.sep_x, p.sep, attr1);
    const auto column = static_cast<std::size_t>(p.column);
    if (r.has_record) {
      const ColorPair pair = r.colors[column];
      const bool lit = highlight && p.column == 0;
      console_.write_at(y, p.x, fitted(r.cells[column], p.width), entry_attr(lit ? pair.highlighted : pair.normal));
    } else {
      const bool lit = highlight && p.column == 0;
      console_.write_at(y, p.x, std::string(static_cast<std::size_t>(p.width), ' '), entry_attr(lit ? 2 : 1));
    }
    end = p.x + p.width;
  }
  if (end <= right_) console_.write_at(y, end, std::string(static_cast<std::size_t>(right_ - end + 1), ' '), attr1);
  r.draw = false;
}

// What a movement does and the window of rows it needs, on a page of `rows` rows with the
// highlight on `row`: a step or a page from the current record (itself included, so that the
// row left is read again with them), or the first or last page.
struct TBrowse::MoveRule {
  void (TBrowse::*step)();
  WorkArea::Window (*window)(int row, int rows);
};

const TBrowse::MoveRule& TBrowse::rule(Move move) {
  using Anchor = WorkArea::Window::Anchor;
  // In the order of Move. A page is as far as the skip goes.
  static constexpr std::array<MoveRule, 6> kRules = {{
      {&TBrowse::move_up,
       [](int, int) {
         return WorkArea::Window{Anchor::Current, 1, 0};
       }},
      {&TBrowse::move_down,
       [](int, int) {
         return WorkArea::Window{Anchor::Current, 0, 1};
       }},
      {&TBrowse::page_up,
       [](int row, int rows) {
         return WorkArea::Window{Anchor::Current, row - 1 + rows, 0};
       }},
      {&TBrowse::page_down,
       [](int row, int rows) {
         return WorkArea::Window{Anchor::Current, 0, rows - row + rows};
       }},
      {&TBrowse::go_top,
       [](int, int rows) {
         return WorkArea::Window{Anchor::First, 0, rows - 1};
       }},
      {&TBrowse::go_bottom,
       [](int, int rows) {
         return WorkArea::Window{Anchor::Last, rows - 1, 0};
       }},
  }};
  return kRules.at(static_cast<std::size_t>(move));
}

void TBrowse::need(Move move) { area_.read_window(rule(move).window(row_pos_, data_rows())); }

void TBrowse::FORCESTABLE() {
  HiddenCursor hidden(console_);
  if (!configured_) layout();
  if (data_rows() == 0) {
    pending_.clear();
    return;
  }
  // What this pass reads, it reads for itself: the windows its movements ask for end with it.
  WorkArea::ReadAhead ahead(area_);
  // The first movement's window, asked for first, holds the row left when it starts from it.
  if (!pending_.empty() && !refresh_all_) need(pending_.front());
  if (refresh_current_ && !refresh_all_) {
    skip(0);  // reads the record from the table again
    read_row(row_pos_);
  }
  refresh_current_ = false;
  if (refresh_all_) {
    place_current();
    refresh_all_ = false;
  }
  Dropped dropped = Dropped::None;
  const Row& leaving = rows_[static_cast<std::size_t>(row_pos_ - 1)];
  if (!pending_.empty() && leaving.has_record && area_.RECNO() == leaving.recno && area_.hidden()) {
    dropped = drop_hidden_current();
  }
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Move move = pending_[i];
    // Dropping the row already took the highlight to the next record, or to the one before.
    if (i == 0 &&
        ((dropped != Dropped::None && move == Move::Down) || (dropped == Dropped::ToPrevious && move == Move::Up))) {
      continue;
    }
    (this->*rule(move).step)();
  }
  pending_.clear();

  // Rows that changed and the row that lost the highlight; the current row is drawn below.
  for (int row = 1; row <= data_rows(); ++row) {
    if (row == row_pos_) continue;
    Row& r = rows_[static_cast<std::size_t>(row - 1)];
    if (r.draw || row == highlighted_row_) draw_row(row, false);
  }
  const Row& current = rows_[static_cast<std::size_t>(row_pos_ - 1)];
  if (current.has_record && area_.RECNO() != current.recno) area_.DBGOTO(current.recno);
  draw_row(row_pos_, true);
  highlighted_row_ = row_pos_;
}

}  // namespace catalogo
