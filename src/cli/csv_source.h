// Accounts from a CSV file: UTF-8 (a leading byte-order mark is passed over), a header row
// of field names, RFC 4180 quoting (fields may hold commas, quotes doubled, line breaks),
// LF or CRLF line ends; empty lines are passed over. An optional DELETED column of 0 or 1
// carries the deletion mark. Reads from a stream the caller owns.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "cli/import_source.h"

namespace catalogo {

class CsvSource final : public RecordSource {
 public:
  // Reads the header row. Throws ImportError when the file is empty, the header is
  // malformed, or it names a column twice.
  CsvSource(std::istream& in, std::string file_name);

  const std::vector<std::string>& columns() const override { return columns_; }
  bool next(SourceRecord& record) override;
  std::int64_t position() const override { return row_line_; }
  std::string place_at(std::int64_t position) const override;

 private:
  // One row of fields; false at the end of the input.
  bool read_row(std::vector<std::string>& fields);
  [[noreturn]] void fail(int line, const std::string& what) const;

  std::streambuf& in_;
  std::string file_name_;
  std::vector<std::string> columns_;
  int deleted_column_ = -1;
  int line_ = 1;      // the line being read
  int row_line_ = 0;  // the line the last row began on
  std::vector<std::string> row_;
};

}  // namespace catalogo
