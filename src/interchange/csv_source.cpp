/*
 * Parses CSV straight from the stream's buffer, looking one byte ahead, so a row is held in memory
 * but never the whole file. The constructor reads the header, which also settles the separator;
 * each call of next then reads one row and matches it to the header by position. The value readers
 * leave the byte that ended a value unconsumed, and read_row decides from it whether another value
 * follows or the line ends. line_ moves on with every line feed consumed, while row_line_ stays at
 * the row's start for messages and position.
 */
#include "interchange/csv_source.h"

#include <strings.h>

#include "interchange/messages.h"
#include "platform/common/code_pages.h"
#include "platform/common/cp437.h"
#include "platform/common/quoted.h"

namespace catalogo {
namespace {

constexpr int kEnd = std::char_traits<char>::eof();
constexpr const char* kNotUtf8 = "not UTF-8 text (give --encoding 1252 for a file saved as Windows-1252)";
// A chart-of-accounts row is a few hundred bytes: past these a file is not one, and reading
// stops there, so that memory stays flat whatever the file holds.
constexpr std::size_t kMaxValueBytes = 1024;
constexpr std::size_t kMaxRowBytes = 16 * 1024;

bool is_well_formed_utf8(std::string_view text) {
  while (!text.empty()) {
    auto step = cp437::decode_utf8(text);
    // A lone invalid byte decodes as U+FFFD of length 1; a real U+FFFD takes three bytes.
    if (step.length == 0 || (step.code_point == 0xFFFD && step.length == 1)) return false;
    text.remove_prefix(step.length);
  }
  return true;
}

// Strips blanks only, not tabs. The second search cannot fail once the first has found a
// character.
std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

CsvSource::CsvSource(std::istream& in, std::string file_name, CsvEncoding encoding)
    : in_(*in.rdbuf()), file_name_(std::move(file_name)), encoding_(encoding) {
  // The first byte is only peeked at, so a file without the mark loses nothing. A short file may
  // give fewer than three bytes; the resize keeps just those read for the comparison.
  if (encoding_ == CsvEncoding::Utf8 && in_.sgetc() == 0xEF) {
    std::string bom(3, '\0');
    bom.resize(static_cast<std::size_t>(in_.sgetn(bom.data(), 3)));
    if (bom != "\xEF\xBB\xBF") fail(1, tr(kNotUtf8));
  }
  std::vector<std::string> header;
  if (!read_row(header))
    throw ImportError(file_name_ + ": " + tr("empty file (a header row of field names is required)"));
  // A header of one column shows no separator. Fixing the comma here keeps a later row from
  // choosing: "a;b" is then one value.
  if (separator_ == 0) separator_ = ',';
  std::vector<std::string> names;
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string name = trimmed(header[i]);
    if (name.empty()) fail(row_line_, tr("column {1} has no name", {std::to_string(i + 1)}));
    // Names are compared without regard to case, and DELETED is among them, so a second deletion
    // column is refused too.
    for (const auto& seen : names) {
      if (strcasecmp(seen.c_str(), name.c_str()) == 0)
        fail(row_line_, tr("column {1} appears twice", {quoted_prefix(name)}));
    }
    names.push_back(name);
    if (strcasecmp(name.c_str(), "DELETED") == 0) {
      deleted_column_ = static_cast<int>(i);
    } else {
      columns_.push_back(name);
    }
  }
}

bool CsvSource::next(SourceRecord& record) {
  if (!read_row(row_)) return false;
  std::size_t width = columns_.size() + (deleted_column_ >= 0 ? 1 : 0);
  if (row_.size() != width) {
    const auto values = static_cast<std::int64_t>(row_.size());
    fail(row_line_, tr_count("{1} value where the header names {2}", "{1} values where the header names {2}", values,
                             {std::to_string(values), std::to_string(width)}));
  }
  record.values.clear();
  record.deleted = false;
  for (std::size_t i = 0; i < row_.size(); ++i) {
    // Without a DELETED column the index is -1, which matches no position, and every value is
    // passed on.
    if (static_cast<int>(i) != deleted_column_) {
      record.values.push_back(std::move(row_[i]));
      continue;
    }
    std::string mark = trimmed(row_[i]);
    if (mark != "0" && mark != "1") fail(row_line_, "DELETED is " + quoted_prefix(mark) + ", not 0 or 1");
    record.deleted = mark == "1";
  }
  return true;
}

std::string CsvSource::place_at(std::int64_t position) const {
  return file_name_ + ", line " + std::to_string(position);
}

void CsvSource::fail(int line, const std::string& what) const {
  throw ImportError(tr("{1}, line {2}: {3}", {file_name_, std::to_string(line), what}));
}

// Not a pure test: the first call that sees a comma or semicolon fixes the separator. Quoted text
// does not pass through here, so the header "a,b";c with its first name quoted chooses the
// semicolon.
bool CsvSource::separates(int c) {
  if (separator_ == 0 && (c == ',' || c == ';')) separator_ = c;
  return c == separator_;
}

bool CsvSource::read_row(std::vector<std::string>& fields) {
  fields.clear();
  if (!skip_empty_lines()) return false;
  // Set after the empty lines are passed over, so that messages name the line where the row really
  // starts.
  row_line_ = line_;
  row_bytes_ = 0;
  for (;;) {
    std::string field;
    const int after = in_.sgetc() == '"' ? read_quoted(field) : read_unquoted(field);
    fields.push_back(decoded(std::move(field)));
    // A separator always leads to one more value, so "a," gives two, the second empty.
    if (after != separator_) {
      end_line(after);
      return true;
    }
    count_row_byte();
    in_.sbumpc();
  }
}

// `c` is the byte peeked at the current position. A CR is consumed but its LF is left in place, so
// callers consume one byte for either kind of line end.
int CsvSource::crlf_as_lf(int c) {
  if (c != '\r') return c;
  if (in_.snextc() != '\n') fail(line_, tr("a carriage return without a line feed"));
  return '\n';
}

bool CsvSource::skip_empty_lines() {
  for (;;) {
    const int c = crlf_as_lf(in_.sgetc());
    if (c == kEnd) return false;
    if (c != '\n') return true;
    in_.sbumpc();
    ++line_;
  }
}

// A doubled quote is kept as one, so "a""b" gives a"b. Line breaks inside the quotes are kept and
// counted in line_; a quote never closed is reported at the line where it opened, not at the end
// of the file.
int CsvSource::read_quoted(std::string& field) {
  const int opened = line_;
  in_.sbumpc();
  for (;;) {
    const int c = in_.sbumpc();
    if (c == kEnd) fail(opened, tr("a quoted value is never closed"));
    if (c == '"') {
      if (in_.sgetc() != '"') break;
      in_.sbumpc();
    } else if (c == '\n') {
      ++line_;
    }
    keep(field, c, opened);
  }
  const int c = in_.sgetc();
  if (!separates(c) && c != '\n' && c != '\r' && c != kEnd) fail(line_, tr("a character after a closing quote"));
  return c;
}

int CsvSource::read_unquoted(std::string& field) {
  int c = in_.sgetc();
  while (!separates(c) && c != '\n' && c != '\r' && c != kEnd) {
    if (c == '"') fail(line_, tr("a quote inside an unquoted value (quote the whole value)"));
    keep(field, c, 0);
    in_.sbumpc();
    c = in_.sgetc();
  }
  return c;
}

void CsvSource::keep(std::string& field, int c, int quote_line) {
  // Tested before the byte is added: a value of exactly 1024 bytes passes and the next byte is
  // refused.
  if (field.size() == kMaxValueBytes) {
    const std::string bound = std::to_string(kMaxValueBytes);
    if (quote_line == 0) fail(line_, tr("a value longer than {1} bytes", {bound}));
    fail(quote_line, tr("a value longer than {1} bytes (is its quote never closed?)", {bound}));
  }
  count_row_byte();
  field.push_back(static_cast<char>(c));
}

// Counts kept bytes and separators, so a row of nothing but empty values is bounded as well.
void CsvSource::count_row_byte() {
  if (++row_bytes_ > kMaxRowBytes) fail(row_line_, tr("a row longer than {1} bytes", {std::to_string(kMaxRowBytes)}));
}

// Works on the whole value, since a multibyte character cannot be judged by single bytes. The
// length limits have by then been applied to the file's bytes, not to the converted text.
std::string CsvSource::decoded(std::string field) const {
  if (encoding_ == CsvEncoding::Windows1252) return code_pages::to_utf8(1252, field);
  if (!is_well_formed_utf8(field)) fail(line_, tr(kNotUtf8));
  return field;
}

void CsvSource::end_line(int c) {
  // A last row may end without a line feed; the end of input is then left for the next read_row to
  // find.
  if (crlf_as_lf(c) != '\n') return;
  in_.sbumpc();
  ++line_;
}

}  // namespace catalogo
