/*
 * Writes a table's records to a file through one of two writers, chosen by the file's extension.
 * export_table settles which fields exist, builds the writer, feeds it each scanned record, then
 * lets it finish and commits the file. A writer puts out its header as it is constructed, so the
 * field list must be complete by then. Both writers work from the same list of field indexes,
 * which keeps the header and the records in the same column order.
 */
#include "interchange/export.h"

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "interchange/import_source.h"
#include "platform/common/cp437.h"
#include "platform/common/file_replacement.h"

namespace catalogo {
namespace {

constexpr std::uint8_t kCp437Driver = 0x01;
constexpr std::uint8_t kFieldsEnd = 0x0D;
constexpr char kFileEnd = 0x1A;
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;

std::string without_trailing_blanks(std::string text) {
  // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One format's writing of records; the caller walks the table.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  virtual void record(const StoredRecord& record) = 0;
  // After the last record: counts and end marks.
  virtual void finish(std::int64_t records) = 0;
};

class CsvWriter final : public TableWriter {
 public:
  CsvWriter(std::ostream& out, const TableDef& table, std::vector<std::size_t> fields)
      : out_(out), table_(table), fields_(std::move(fields)) {
    // Each name takes a comma after it because DELETED always closes the row; record() follows the
    // same pattern.
    for (auto i : fields_) out_ << table_.fields[i].name << ',';
    out_ << "DELETED\n";
  }

  // A record's line is made whole, then written at once.
  void record(const StoredRecord& record) override {
    line_.clear();
    for (auto i : fields_) {
      if (const auto* text = std::get_if<std::string>(&record.values[i])) {
        add_text(cp437::to_utf8(without_trailing_blanks(*text)));
      } else {
        line_ += std::get<Decimal>(record.values[i]).to_string();
      }
      line_ += ',';
    }
    line_ += record.deleted ? "1\n" : "0\n";
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }

  void finish(std::int64_t) override {}

 private:
  void add_text(const std::string& text) {
    // Only a comma, a quote or a line break forces quotes, and inner quotes are doubled: 5" pipe
    // is written as "5"" pipe".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
      line_ += text;
      return;
    }
    line_ += '"';
    for (char c : text) {
      line_ += c;
      if (c == '"') line_ += '"';
    }
    line_ += '"';
  }

  std::ostream& out_;
  const TableDef& table_;
  std::vector<std::size_t> fields_;
  std::string line_;
};

class DbfWriter final : public TableWriter {
 public:
  DbfWriter(std::ostream& out, const TableDef& table, std::vector<std::size_t> fields, const Date& today)
      : out_(out), table_(table), fields_(std::move(fields)) {
    for (auto i : fields_) {
      const FieldDef& field = table_.fields[i];
      // A number's text takes its sign and its point besides the digits.
      lengths_.push_back(field.type == FieldType::Character ? field.width : field.width + field.decimals + 2);
      record_length_ += lengths_.back();
    }
    // Three fields give 32 + 3 * 32 + 1 = 129 bytes, the last one being the mark that ends the
    // descriptors.
    header_length_ = kHeaderSize + kDescriptorSize * static_cast<int>(fields_.size()) + 1;
    // Filled with zeros, so the record count at bytes 4 to 7 stays zero until finish() writes it.
    std::string header(static_cast<std::size_t>(header_length_), '\0');
    header[0] = 0x03;
    // The year is kept in one byte as years since 1900: 2024 is stored as 124.
    header[1] = static_cast<char>(today.year - 1900);
    header[2] = static_cast<char>(today.month);
    header[3] = static_cast<char>(today.day);
    put_little_endian(header, 8, 2, static_cast<std::uint32_t>(header_length_));
    put_little_endian(header, 10, 2, static_cast<std::uint32_t>(record_length_));
    header[29] = static_cast<char>(kCp437Driver);
    for (std::size_t n = 0; n < fields_.size(); ++n) {
      const FieldDef& field = table_.fields[fields_[n]];
      const std::size_t at = kHeaderSize + kDescriptorSize * n;
      // Replaces as many bytes as the name has, so the header keeps its length and the rest of the
      // name's space stays zero. The name must end before the type byte at offset 11.
      header.replace(at, field.name.size(), field.name);
      header[at + 11] = field.type == FieldType::Character ? 'C' : 'N';
      // The length has a single byte here, so it must not exceed 255.
      header[at + 16] = static_cast<char>(lengths_[n]);
      header[at + 17] = static_cast<char>(field.decimals);
    }
    header.back() = static_cast<char>(kFieldsEnd);
    out_ << header;
  }

  void record(const StoredRecord& record) override {
    std::string bytes(1, record.deleted ? '*' : ' ');
    for (std::size_t n = 0; n < fields_.size(); ++n) {
      const auto length = static_cast<std::size_t>(lengths_[n]);
      const FieldValue& field_value = record.values[fields_[n]];
      if (const auto* text = std::get_if<std::string>(&field_value)) {
        // The bytes go out unconverted, unlike in the CSV, since the header declares code page
        // 437. Cutting or padding to the declared length keeps the next field at its offset.
        std::string value = text->substr(0, length);
        value.resize(length, ' ');
        bytes += value;
      } else {
        std::string value = std::get<Decimal>(field_value).to_string();
        // Numbers are right-aligned: "-12.50" in 14 characters gets 8 blanks before it. The min
        // keeps the unsigned subtraction from wrapping.
        bytes += std::string(length - std::min(length, value.size()), ' ') + value;
      }
    }
    out_ << bytes;
  }

  void finish(std::int64_t records) override {
    // The end mark goes first, while the stream still stands after the last record; the count is
    // known only now and needs a seek back to byte 4, so the stream must be seekable.
    out_ << kFileEnd;
    std::string count(4, '\0');
    put_little_endian(count, 0, 4, static_cast<std::uint32_t>(records));
    out_.seekp(4);
    out_ << count;
  }

 private:
  static void put_little_endian(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
    // Lowest byte first: 321 (0x0141) in two bytes becomes 0x41, 0x01.
    for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  }

  std::ostream& out_;
  const TableDef& table_;
  std::vector<std::size_t> fields_;
  std::vector<int> lengths_;
  int record_length_ = 1;  // the deletion flag
  int header_length_ = 0;
};

}  // namespace

ExportSummary export_table(Connection& connection, const TableDef& table, const std::string& path, const Date& today) {
  const bool dbf = has_extension(path, ".dbf");
  // Refused before the table or the file is opened, so a wrong extension leaves nothing behind.
  if (!dbf && !has_extension(path, ".csv")) throw ImportError(path + ": export writes .csv and .dbf files");
  auto store = connection.open_table(table);
  FileReplacement file(path);
  std::ostream& out = file.stream();
  // A field of the program's own that the table lacks is left out of the file.
  std::vector<std::size_t> fields;
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    // Indexes into table.fields, which the writers also use on record.values.
    if (store->has_field(static_cast<int>(i))) fields.push_back(i);
  }
  ExportSummary summary;
  std::unique_ptr<TableWriter> writer;
  if (dbf) {
    writer = std::make_unique<DbfWriter>(out, table, fields, today);
  } else {
    writer = std::make_unique<CsvWriter>(out, table, fields);
  }
  store->scan(0, Visibility::All, [&](const StoredRecord& record) {
    writer->record(record);
    ++summary.records;
    if (record.deleted) ++summary.deleted;
  });
  writer->finish(summary.records);
  // Comes after finish(), which still changes the header; an exception earlier skips it.
  file.commit();
  return summary;
}

}  // namespace catalogo
