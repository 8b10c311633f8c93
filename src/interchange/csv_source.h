// Accounts from a CSV file: UTF-8 (a leading byte-order mark is passed over) or Windows-1252,
// a header row of field names, RFC 4180 quoting (fields may hold separators, quotes doubled,
// line breaks), LF or CRLF line ends; empty lines are passed over. The separator is a comma,
// or a semicolon when the header's first separator is one (what spreadsheets save in
// Spanish locales). An optional DELETED column of 0 or 1 carries the deletion mark. Reads
// from a stream the caller owns.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "interchange/import_source.h"

namespace catalogo {

enum class CsvEncoding { Utf8, Windows1252 };

class CsvSource final : public RecordSource {
 public:
  // Reads the header row. Throws ImportError when the file is empty, the header is
  // malformed, or it names a column twice.
  CsvSource(std::istream& in, std::string file_name, CsvEncoding encoding = CsvEncoding::Utf8);

  const std::vector<std::string>& columns() const override { return columns_; }
  // Whether the header names a DELETED column.
  bool has_deletion_column() const { return deleted_column_ >= 0; }
  bool next(SourceRecord& record) override;
  std::int64_t position() const override { return row_line_; }
  std::string place_at(std::int64_t position) const override;
  // A semicolon-separated sheet comes from a locale that writes "1500,50".
  bool decimal_comma() const override { return separator_ == ';'; }

 private:
  // One row of fields; false at the end of the input.
  bool read_row(std::vector<std::string>& fields);
  // Whether `c` separates values; the header's first comma or semicolon decides which does.
  bool separates(int c);
  [[noreturn]] void fail(int line, const std::string& what) const;

  std::streambuf& in_;
  std::string file_name_;
  CsvEncoding encoding_;
  int separator_ = 0;  // 0 until the header shows one
  std::vector<std::string> columns_;
  int deleted_column_ = -1;
  int line_ = 1;      // the line being read
  int row_line_ = 0;  // the line the last row began on
  std::vector<std::string> row_;
};

}  // namespace catalogo
