#include "interchange/zip_file.h"

#include <zip.h>

#include <filesystem>

#include "interchange/import_source.h"

namespace catalogo {
namespace {

std::string zip_message(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string archive_message(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

}  // namespace

void write_zip(const std::string& zip_path, const std::string& file_path, const std::string& entry_name) {
  // ZIP_TRUNCATE: whatever stands at the name is never read. libzip writes the archive to a
  // temporary file of its own, created exclusively beside it, and renames it onto the name
  // (replacing a link there, never writing through it) only at zip_close.
  int code = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) throw ImportError(zip_path + ": cannot be written: " + zip_message(code));
  // A length of -1: the whole file.
  zip_source_t* source = zip_source_file(archive, file_path.c_str(), 0, -1);
  const bool added = source != nullptr && zip_file_add(archive, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
  if (source != nullptr && !added) zip_source_free(source);
  if (added && zip_close(archive) == 0) return;
  const std::string fault = archive_message(archive);
  zip_discard(archive);
  throw ImportError(zip_path + ": cannot be written: " + fault);
}

std::string zip_path_for(const std::string& file_path) {
  return std::filesystem::path(file_path).replace_extension(".zip").string();
}

}  // namespace catalogo
