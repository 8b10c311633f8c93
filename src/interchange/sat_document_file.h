#pragma once

// The file of a SAT document written in one pass beside the chart check: its schema and its
// temporary file are had before the check starts, though what keeps either from being had is
// told only after the check's findings; every byte the file is given is checked against the
// schema as it is written; the file takes its name only when the whole document passed.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "catalog/chart_check.h"
#include "interchange/import_source.h"
#include "interchange/sat_schema.h"
#include "platform/common/file_replacement.h"

namespace catalogo {

class SatDocumentFile {
 public:
  SatDocumentFile(const std::string& schema_path, const std::string& path);

  // Whether the document is set out at all: both the schema and the file were had.
  bool ready() const { return stream_.has_value(); }
  // REQUIRES: ready().
  FileReplacement& file() { return *file_; }
  SchemaStream& stream() { return *stream_; }

  // After a check with no SAT finding, the document closed: throws what kept the schema or
  // the file from being had; a document of no account is the finding returned, and nothing
  // is kept; a document its schema refuses throws `refusal(fault)`; otherwise the file takes
  // its name.
  std::optional<Finding> finish(std::int64_t accounts, const std::function<ImportError(const std::string&)>& refusal);

 private:
  std::optional<SatSchema> schema_;
  std::optional<FileReplacement> file_;
  std::exception_ptr unready_;
  std::optional<SchemaStream> stream_;
};

}  // namespace catalogo
