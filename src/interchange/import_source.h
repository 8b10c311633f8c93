// What import reads accounts from: a file of named columns (a DBF table or a CSV file)
// giving one record at a time, so that a file of millions of accounts never sits in memory.
// Each source checks its own format; RecordMapper (record_mapper.h) checks the values.
#pragma once

#include <strings.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace catalogo {

// A file that cannot be imported; the message names the file and, where there is one, the
// record or line.
class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SourceRecord {
  std::vector<std::string> values;  // UTF-8, one per column; character values as the file holds them
  bool deleted = false;             // the record's deletion mark
};

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The columns' names as the file spells them; the deletion mark is not one of them.
  virtual const std::vector<std::string>& columns() const = 0;
  // Reads the next record into `record`; false at the end. Throws ImportError naming the
  // record or line when the file is malformed there.
  virtual bool next(SourceRecord& record) = 0;
  // Where the record last read stands: its line (CSV) or record (DBF) number.
  virtual std::int64_t position() const = 0;
  // "accounts.csv, line 12": a position for messages.
  virtual std::string place_at(std::int64_t position) const = 0;
  std::string place() const { return place_at(position()); }
  // Whether numbers may come with a decimal comma (a sheet saved in a semicolon locale).
  virtual bool decimal_comma() const { return false; }
};

// Whether the file's name ends in `extension` (".csv"), without regard to case.
inline bool has_extension(const std::string& path, const char* extension) {
  auto dot = path.rfind('.');
  return dot != std::string::npos && strcasecmp(path.c_str() + dot, extension) == 0;
}

}  // namespace catalogo
