// One column of the table browser: its heading and footing, the rule that computes its value
// from the current record, the separator drawn to its left and the rule that picks its
// colours for each row. A plain value: the browser holds copies, GETCOLUMN hands one out and
// SETCOLUMN puts one back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace catalogo {

// Colour-setting entry numbers (1 …) of the browser: the cell's normal colour and its
// colour when highlighted.
struct ColorPair {
  int normal = 1;
  int highlighted = 2;
  friend bool operator==(const ColorPair&, const ColorPair&) = default;
};

struct TBColumn {
  // TBCOLUMNNEW: a heading (lines separated by ";", "" for none) and the value rule, which
  // runs with the table on the row's record.
  TBColumn(std::string heading, std::function<std::string()> block)
      : HEADING(std::move(heading)), BLOCK(std::move(block)) {}

  std::string HEADING;
  std::string FOOTING;
  std::function<std::string()> BLOCK;
  // The separator to the column's left; unset, the browser's COLSEP is used.
  std::optional<std::string> COLSEP;
  // Runs with the table on the row's record; unset, every row gets the pair 1, 2.
  std::function<ColorPair()> COLORBLOCK;
};

}  // namespace catalogo
