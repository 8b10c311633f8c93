#include "interchange/sat_document_file.h"

#include "interchange/messages.h"

namespace catalogo {

SatDocumentFile::SatDocumentFile(const std::string& schema_path, const std::string& path) {
  try {
    schema_.emplace(schema_path);
    file_.emplace(path);
  } catch (...) {
    unready_ = std::current_exception();
    return;
  }
  stream_.emplace(*schema_);
}

std::optional<Finding> SatDocumentFile::finish(std::int64_t accounts,
                                               const std::function<ImportError(const std::string&)>& refusal) {
  if (unready_) std::rethrow_exception(unready_);
  if (accounts == 0) return Finding{"", msg("the catalogue holds no visible account"), false, true};
  // What the SAT receives is what passed: the check read the bytes the file was given.
  if (auto fault = stream_->finish()) throw refusal(*fault);
  file_->commit();
  return std::nullopt;
}

}  // namespace catalogo
