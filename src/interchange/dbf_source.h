// Accounts from a legacy DBF table (version bytes 0x03, 0x30, 0x83, 0xF5). Every count and
// length is taken from the header and checked against the file's size before a record is
// read; character values are turned from the table's code page (its language-driver byte,
// or the one the caller names) into UTF-8; numeric values are handed on as the text the file
// holds (a 0x30 table's binary integers and currency amounts as their exact decimal text),
// never through a binary float. Memo files are not read.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "interchange/import_source.h"

namespace catalogo {

struct DbfField {
  std::string name;  // upper case
  char type = 'C';
  int length = 0;
  int decimals = 0;
  int offset = 0;  // within the record, after the deletion flag
};

// The code page a language-driver byte names: 0 and bytes it does not know give 437.
// Throws ImportError (naming `file_name`) for a byte that names a code page other than
// 437, 850 or 1252.
int code_page_of_language_driver(std::uint8_t byte, const std::string& file_name);

class DbfSource final : public RecordSource {
 public:
  // Reads and checks the header from a seekable stream the caller owns. `code_page`, when
  // given, overrides the language-driver byte. Throws ImportError for a file that is not
  // such a table, or whose counts and lengths do not fit its size.
  DbfSource(std::istream& in, std::string file_name, std::optional<int> code_page = std::nullopt);

  const std::vector<std::string>& columns() const override { return columns_; }
  bool next(SourceRecord& record) override;
  std::int64_t position() const override { return read_; }
  std::string place_at(std::int64_t position) const override;

  const std::vector<DbfField>& fields() const { return fields_; }
  std::uint32_t record_count() const { return record_count_; }
  int code_page() const { return code_page_; }

 private:
  // The constructor's steps, in order: the stream's size; the header, whose fixed part sets
  // the counts and the code page; its field descriptors (returning the bytes the fields take
  // in a record), each admitted or refused by its type; the counts against the file's size.
  std::int64_t stream_size();
  std::string read_header(std::int64_t size, std::optional<int> code_page);
  std::uint32_t read_fields(const std::string& header);
  void admit(const DbfField& field, std::uint8_t version);
  void check_extent(std::uint32_t header_length, std::uint32_t field_bytes, std::int64_t size);
  [[noreturn]] void fail(const std::string& what) const;

  std::istream& in_;
  std::string file_name_;
  std::vector<DbfField> fields_;  // the table's own, system columns left out
  std::vector<std::string> columns_;
  int code_page_ = 437;
  std::uint32_t record_count_ = 0;
  std::uint32_t record_length_ = 0;
  std::uint32_t read_ = 0;  // records read so far
  std::string buffer_;
};

}  // namespace catalogo
