// The table browser: a rectangle of the console showing one record of the current work area
// per row and one column per value, with a highlighted current cell, moving through the
// table in its controlling order. It holds the values of its rows and reads the table only
// for rows marked for reading, coming into view or becoming current, so an idle pass costs
// no query. It moves the work area only through DBSKIP, DBGOTOP, DBGOBOTTOM and DBGOTO.
//
// Movements are asked for (UP, PAGEDOWN …) and carried out by the next FORCESTABLE, which
// also draws what changed and leaves the table on the current row's record. Each
// FORCESTABLE is one read-ahead of the work area (work_area.h), in which every movement first
// asks for the window of rows it needs: a movement costs a read or two, not one per record,
// and nothing it shows was read for an earlier pass.
//
// A record that the table no longer shows (marked as deleted, here or by another user) leaves
// the screen as soon as a movement finds it out: moving away from it as the current row, or
// stepping past it into the row that held it. Its row goes, the rows below move up and only
// the rows that come in at the bottom are read, so no row shows it and none shows an account
// twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/browser/tbcolumn.h"
#include "platform/console/console.h"
#include "platform/store/work_area.h"

namespace catalogo {

class TBrowse {
 public:
  // TBROWSEDB: a browser over the rectangle (edges included) whose data source is `area`.
  // COLORSPEC starts as the console's colour setting. REQUIRES: both outlive the browser.
  TBrowse(Console& console, WorkArea& area, int top, int left, int bottom, int right);

  std::string COLORSPEC;   // entries numbered from 1
  std::string HEADSEP;     // the line under the headings; "" for none
  std::string FOOTSEP;     // the line over the footings; "" for none
  std::string COLSEP;      // the separator of columns that set none
  bool HITTOP = false;     // the last movement found no record before the current one
  bool HITBOTTOM = false;  // … after it

  void ADDCOLUMN(TBColumn column);
  int COLCOUNT() const { return static_cast<int>(columns_.size()); }
  // REQUIRES: 1 <= n <= COLCOUNT().
  TBColumn GETCOLUMN(int n) const;
  // Puts a column at place n; the layout is made again at the next display.
  void SETCOLUMN(int n, TBColumn column);

  // Carries out the movements asked for, draws every row marked for drawing (reading those
  // marked for reading), leaves the table on the current row's record and draws the current
  // cell highlighted. The cursor is hidden while it draws.
  void FORCESTABLE();

  void UP();
  void DOWN();
  void PAGEUP();
  void PAGEDOWN();
  void GOTOP();
  void GOBOTTOM();

  // Marks the current row (every row) for reading and drawing. After REFRESHALL the record the
  // table then stands on becomes current and keeps the highlight's screen row, or moves up
  // when fewer records precede it; with the table at end of file, the last record becomes
  // current on the last page, as after GOBOTTOM.
  void REFRESHCURRENT();
  void REFRESHALL();
  // Lays the columns out again (widths measured on the current record), clears the
  // rectangle and reads every row again as after REFRESHALL.
  void CONFIGURE();

  // The current row, 1 … the number of data rows.
  int ROWPOS() const { return row_pos_; }

 private:
  enum class Move { Up, Down, PageUp, PageDown, Top, Bottom };
  // What each movement does and the window of rows it needs (tbrowse.cpp); rule() is its
  // one table.
  struct MoveRule;
  static const MoveRule& rule(Move move);
  // Asks the work area for the rows the movement needs from here.
  void need(Move move);

  struct Row {
    bool has_record = false;
    std::int64_t recno = 0;
    std::vector<std::string> cells;
    std::vector<ColorPair> colors;
    bool draw = true;  // marked for drawing
  };
  static Row blank_row() { return Row{false, 0, {}, {}, true}; }

  struct Placed {
    int column;  // index into columns_
    int x;       // screen column of the cell
    int width;
    int sep_x;  // screen column of the separator; -1 for none
    std::string sep;
  };

  // What dropping a current row that the table no longer shows did to the highlight.
  enum class Dropped { None, ToNext, ToPrevious };

  int data_rows() const { return static_cast<int>(rows_.size()); }
  void ask(Move move);
  void layout();
  std::int64_t skip(std::int64_t n);
  void read_row(int row);
  void fill_down(int from_row);
  int fill_up(int from_row);
  void place_current();
  void move_up();
  void move_down();
  void page_up();
  void page_down();
  void go_top();
  void go_bottom();
  void scroll_rows(int rows);
  // The row (from 1) holding that record, searching rows from..to; 0 when none does.
  int held_row(std::int64_t recno, int from, int to) const;
  // Takes `count` rows out from `first`: the rows below move up and the rows that come in at
  // the bottom are read, following the last record held (blank past the last record).
  void remove_rows(int first, int count);
  Dropped drop_hidden_current();
  void draw_row(int row, bool highlight);
  void draw_frame_rows();
  std::uint8_t entry_attr(int entry) const;
  ColorPair valid_pair(ColorPair pair) const;

  Console& console_;
  WorkArea& area_;
  int top_, left_, bottom_, right_;
  std::vector<TBColumn> columns_;

  bool configured_ = false;
  std::vector<Placed> placed_;
  int left_margin_ = 0;
  int heading_lines_ = 0;
  int footing_lines_ = 0;
  int data_top_ = 0;
  std::vector<std::uint8_t> entries_;

  std::vector<Row> rows_;
  int row_pos_ = 1;
  int highlighted_row_ = 0;  // the row drawn highlighted on screen; 0 for none
  std::vector<Move> pending_;
  bool refresh_all_ = true;
  bool refresh_current_ = false;
};

}  // namespace catalogo
