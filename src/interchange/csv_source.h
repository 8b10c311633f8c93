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
  // One row of fields; false at the end of the input. Its steps: the empty lines before it
  // passed over; each value read, quoted or not, up to the byte after it, and decoded; the
  // row's line end taken.
  bool read_row(std::vector<std::string>& fields);
  bool skip_empty_lines();
  int read_quoted(std::string& field);    // from the opening quote; returns the byte after the closing one
  int read_unquoted(std::string& field);  // returns the byte that ends it
  // Keeps one byte of the value; `quote_line` is the line its opening quote stands on, 0
  // for a value without quotes. Values and rows have a longest length.
  void keep(std::string& field, int c, int quote_line);
  void count_row_byte();
  std::string decoded(std::string field) const;  // UTF-8, checked or converted from 1252
  int crlf_as_lf(int c);                         // a CR (with its LF) read as one LF
  void end_line(int c);
  // Whether `c` separates values; the header's first comma or semicolon decides which does.
  bool separates(int c);
  [[noreturn]] void fail(int line, const std::string& what) const;

  std::streambuf& in_;
  std::string file_name_;
  CsvEncoding encoding_;
  int separator_ = 0;  // 0 until the header shows one
  std::vector<std::string> columns_;
  int deleted_column_ = -1;
  int line_ = 1;               // the line being read
  int row_line_ = 0;           // the line the last row began on
  std::size_t row_bytes_ = 0;  // of the row being read
  std::vector<std::string> row_;
};

}  // namespace catalogo
