/*
 * Reads a DBF table in two stages: the constructor proves that the header, the field descriptors
 * and the file's size agree, and next then reads fixed-length records one after another. What the
 * first stage establishes, such as field offsets, binary widths and the record length, is used by
 * the second without further tests. Fields are cut from one reused buffer and turned into text
 * according to their type. read_ counts the records begun and so serves as position, as end test
 * and as the sign to fail that the header is behind.
 */
#include "interchange/dbf_source.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "interchange/messages.h"
#include "platform/common/code_pages.h"
#include "platform/common/decimal.h"

namespace catalogo {
namespace {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kBacklinkSize = 263;  // the database-container path that follows a 0x30 table's fields
// Stands where the next descriptor would begin and ends the list.
constexpr std::uint8_t kFieldsEnd = 0x0D;
constexpr std::uint8_t kFileEnd = 0x1A;
constexpr std::uint8_t kSystemColumn = 0x01;  // a descriptor flag: hidden columns such as _NullFlags

// The language-driver bytes of the tables met in practice, with the code page each names.
constexpr std::array<std::pair<std::uint8_t, int>, 57> kLanguageDrivers = {{
    {0x01, 437},  {0x02, 850}, {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},
    {0x0D, 437},  {0x0E, 850}, {0x0F, 437},  {0x10, 850},   {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},
    {0x15, 437},  {0x16, 850}, {0x17, 865},  {0x18, 437},   {0x19, 437},  {0x1A, 850},  {0x1B, 437},  {0x1C, 863},
    {0x1D, 850},  {0x1F, 852}, {0x22, 852},  {0x23, 852},   {0x24, 860},  {0x25, 850},  {0x26, 866},  {0x37, 850},
    {0x40, 852},  {0x4D, 936}, {0x4E, 949},  {0x4F, 950},   {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252},
    {0x64, 852},  {0x65, 866}, {0x66, 865},  {0x67, 861},   {0x6A, 737},  {0x6B, 857},  {0x78, 950},  {0x79, 949},
    {0x7A, 936},  {0x7B, 932}, {0x7C, 874},  {0x7D, 1255},  {0x7E, 1256}, {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254},
    {0xCB, 1253},
}};

// Goes from the last byte to the first, each step shifting the value up: bytes 2C 01 give 0x01,
// then 0x012C, which is 300. The caller sees to it that at + size lies within the text.
std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::string hex_byte(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Code page conversion has already made padding NULs blanks.
std::string without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return without_trailing_blanks(text);
}

// The decimal text of a 0x30 table's binary numbers: 'I' a 32-bit integer, 'Y' a currency
// amount (a 64-bit count of ten-thousandths); both little-endian and exact.
std::string binary_number_text(char type, std::string_view raw) {
  // REQUIRES at most 8 bytes, which admit ensures. An 'I' field goes through 32 bits to regain its
  // sign: FF FF FF FF gives -1, not 4294967295. A 'Y' field holding 10000 has four decimals, so
  // the amount is 1.
  std::uint64_t bits = 0;
  for (std::size_t i = raw.size(); i-- > 0;) bits = bits << 8 | static_cast<std::uint8_t>(raw[i]);
  if (type == 'I') return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
  return Decimal(static_cast<std::int64_t>(bits), 4).to_string();
}

// The name, type and size a field descriptor at `at` gives (its offset is the caller's).
DbfField descriptor_at(const std::string& header, std::uint32_t at) {
  // REQUIRES a whole descriptor at `at`; read_fields tests that first. A name that fills all 11
  // bytes has no NUL, and find's npos then keeps the full width.
  DbfField field;
  std::string_view name(header.data() + at, 11);
  name = name.substr(0, name.find('\0'));
  for (char c : name) field.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(header[at + 11])));
  field.length = static_cast<std::uint8_t>(header[at + 16]);
  field.decimals = static_cast<std::uint8_t>(header[at + 17]);
  // Character fields longer than 255 keep the high byte of their length in the decimals.
  if (field.type == 'C') {
    // Length byte 44 with decimals byte 1 means 44 + 256 = 300 characters. The decimals are then
    // cleared, as they were part of the length.
    field.length += field.decimals * 256;
    field.decimals = 0;
  }
  return field;
}

}  // namespace

int code_page_of_language_driver(std::uint8_t byte, const std::string& file_name) {
  // A listed byte ends the search either way: its code page is returned if it can be converted,
  // else the file is refused rather than read with wrong letters. 0x03 gives 1252, while 0xC8
  // names 1250 and is refused.
  for (const auto& [driver, code_page] : kLanguageDrivers) {
    if (driver != byte) continue;
    if (code_pages::supported(code_page)) return code_page;
    throw ImportError(file_name + ": " +
                      tr("its language-driver byte {1} names code page {2}, which import does not read; give "
                         "--codepage 437, 850 or 1252",
                         {hex_byte(byte), std::to_string(code_page)}));
  }
  return 437;
}

// The order matters: read_header needs the size to bound its allocation, read_fields needs the
// complete header, and check_extent needs the field bytes. The last one may move the stream to the
// end mark, hence the seek to the first record after it.
DbfSource::DbfSource(std::istream& in, std::string file_name, std::optional<int> code_page)
    : in_(in), file_name_(std::move(file_name)) {
  const std::int64_t size = stream_size();
  const std::string header = read_header(size, code_page);
  const std::uint32_t field_bytes = read_fields(header);
  check_extent(static_cast<std::uint32_t>(header.size()), field_bytes, size);
  in_.seekg(static_cast<std::streamoff>(header.size()));
  buffer_.resize(record_length_);
}

std::int64_t DbfSource::stream_size() {
  in_.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which the size test refuses along with files shorter than the fixed
  // header.
  const auto size = static_cast<std::int64_t>(in_.tellg());
  in_.seekg(0);
  if (!in_ || size < kHeaderSize) fail(tr("too short to be a DBF table"));
  return size;
}

std::string DbfSource::read_header(std::int64_t size, std::optional<int> code_page) {
  std::string header(kHeaderSize, '\0');
  in_.read(header.data(), kHeaderSize);
  const auto version = static_cast<std::uint8_t>(header[0]);
  if (version != 0x03 && version != 0x30 && version != 0x83 && version != 0xF5) {
    fail(tr("not a DBF table that import reads (version byte {1})", {hex_byte(version)}));
  }
  record_count_ = little_endian(header, 4, 4);
  const std::uint32_t header_length = little_endian(header, 8, 2);
  record_length_ = little_endian(header, 10, 2);
  // A code page given by the caller means the language-driver byte is not looked up at all, so a
  // table whose byte would be refused can still be read.
  code_page_ = code_page ? *code_page : code_page_of_language_driver(static_cast<std::uint8_t>(header[29]), file_name_);

  // The least header is the 32 fixed bytes and the end mark. Both bounds must hold before the
  // resize: a smaller length would cut the fixed part and make the subtraction below wrap around.
  if (header_length < kHeaderSize + 1 || header_length > size) {
    fail(tr("header length {1} does not fit a file of {2} bytes",
            {std::to_string(header_length), std::to_string(size)}));
  }
  header.resize(header_length);
  // The rest is added behind the fixed part, so that positions in `header` equal positions in the
  // file.
  in_.read(header.data() + kHeaderSize, header_length - kHeaderSize);
  if (!in_) fail(tr("cannot read its header"));
  return header;
}

std::uint32_t DbfSource::read_fields(const std::string& header) {
  const auto version = static_cast<std::uint8_t>(header[0]);
  const auto header_length = static_cast<std::uint32_t>(header.size());
  std::uint32_t at = kHeaderSize;
  int offset = 0;
  while (at < header_length && static_cast<std::uint8_t>(header[at]) != kFieldsEnd) {
    // A descriptor must lie wholly within the header before descriptor_at reads from it.
    if (at + kDescriptorSize > header_length) fail(tr("its field descriptors run past the header"));
    DbfField field = descriptor_at(header, at);
    field.offset = offset;
    // The flag is honoured in 0x30 tables only.
    const bool system_column = version == 0x30 && (static_cast<std::uint8_t>(header[at + 18]) & kSystemColumn);
    if (field.name.empty() || field.length == 0) {
      fail(tr("field descriptor {1} has no name or no length", {std::to_string(fields_.size() + 1)}));
    }
    // Hidden columns take room in the record though they are not handed on, so the offset grows
    // for them too. A field of 10 bytes, a hidden one of 1 and one of 12 start at 0, 10 and 11 and
    // return 23.
    offset += field.length;
    if (!system_column) admit(field, version);
    at += kDescriptorSize;
  }
  // The loop ends at the mark or at the header's end; only the latter brings `at` this far.
  if (at >= header_length) fail(tr("its field descriptors have no end mark within the header"));
  if (fields_.empty()) fail(tr("it has no fields"));
  // `at` is the end mark's position and the path follows it. With one field the mark is at 64, so
  // the header needs at least 64 + 1 + 263 = 328 bytes.
  if (version == 0x30 && at + 1 + kBacklinkSize > header_length) fail(tr("its header is too short for its fields"));
  return static_cast<std::uint32_t>(offset);
}

// Fills fields_ and columns_ together, so that both keep the same order. 'I' and 'Y' count as
// numbers in a 0x30 table only; other types, memo fields among them, refuse the whole table
// instead of being dropped.
void DbfSource::admit(const DbfField& field, std::uint8_t version) {
  const bool binary_number = version == 0x30 && (field.type == 'I' || field.type == 'Y');
  if (field.type != 'C' && field.type != 'N' && field.type != 'F' && !binary_number) {
    fail(tr("field {1} has type {2}, not character or numeric", {field.name, std::string(1, field.type)}));
  }
  // The width must be exact, because binary_number_text takes the bytes as they come and does not
  // test their number.
  if (binary_number && field.length != (field.type == 'I' ? 4 : 8)) {
    fail(tr("field {1} of type {2} has length {3}",
            {field.name, std::string(1, field.type), std::to_string(field.length)}));
  }
  fields_.push_back(field);
  columns_.push_back(field.name);
}

void DbfSource::check_extent(std::uint32_t header_length, std::uint32_t field_bytes, std::int64_t size) {
  // The extra byte is the deletion flag that begins each record.
  if (record_length_ != field_bytes + 1) {
    fail(tr("its record length {1} does not match its fields ({2} bytes)",
            {std::to_string(record_length_), std::to_string(field_bytes + 1)}));
  }
  // Computed in 64 bits, as a 32-bit count times the record length could wrap and seem to fit.
  const std::int64_t data_end = header_length + std::int64_t{record_count_} * record_length_;
  std::int64_t end_mark = 0;
  // The end mark is optional but nothing else may follow the records. A 97-byte header with 10
  // records of 50 bytes ends at 597: a file of 597 bytes passes, one of 598 only if its last byte
  // is 0x1A.
  if (size == data_end + 1) {
    in_.seekg(data_end);
    end_mark = in_.get() == kFileEnd ? 1 : 0;
  }
  if (data_end + end_mark != size) {
    fail(tr("its header counts {1} records of {2} bytes, which does not fit a file of {3} bytes",
            {std::to_string(record_count_), std::to_string(record_length_), std::to_string(size)}));
  }
}

bool DbfSource::next(SourceRecord& record) {
  if (read_ == record_count_) return false;
  // Counted before the read, so that a failure names the record being read, with the first as 1.
  ++read_;
  if (!in_.read(buffer_.data(), record_length_)) fail(tr("cannot be read"));
  const char flag = buffer_[0];
  if (flag != ' ' && flag != '*') fail(tr("its deletion flag is {1}", {hex_byte(static_cast<std::uint8_t>(flag))}));
  record.deleted = flag == '*';
  record.values.clear();
  for (const auto& field : fields_) {
    // The 1 steps over the deletion flag, which field offsets leave out.
    const std::string_view raw = std::string_view(buffer_).substr(1 + field.offset, field.length);
    // Binary numbers must bypass the code page: conversion would change their bytes.
    if (field.type == 'I' || field.type == 'Y') {
      record.values.push_back(binary_number_text(field.type, raw));
    } else {
      std::string text = code_pages::to_utf8(code_page_, raw);
      // Leading blanks belong to a character value and are kept. Numbers lose them on both sides:
      // "   12.50" gives "12.50", and an all-blank number gives an empty text, not 0.
      record.values.push_back(field.type == 'C' ? without_trailing_blanks(text) : trimmed(text));
    }
  }
  return true;
}

std::string DbfSource::place_at(std::int64_t position) const {
  return tr("{1}, record {2}", {file_name_, std::to_string(position)});
}

void DbfSource::fail(const std::string& what) const {
  // While the header is read no record has been counted and the file's name alone is given; later
  // messages also carry the record's place.
  throw ImportError(read_ == 0 ? file_name_ + ": " + what : place() + ": " + what);
}

}  // namespace catalogo
