// Bad-file fuzzing of catalogo import and update: sound files (the demo catalogue as CSV, as
// exported to DBF, and a sheet of changes) mutated by a seeded mutator (bytes flipped, set to
// the formats' own delimiters, inserted, cut, ranges repeated into large files, headers
// changed) and fed to the real program, one process per file. Each run must end by itself
// within its time with exit 0 (the file was sound after all) or 1 with a message on
// standard error naming the file, and, when refused, nothing in the database changed;
// never a signal or a sanitizer's report. The same seed always gives the same files.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace catalogo::testing {

struct BadFileOptions {
  std::uint64_t seed = 1;
  std::int64_t files = 100;                    // files of each kind
  std::optional<std::chrono::seconds> length;  // or as many as fit in this time
  std::chrono::seconds limit{60};              // the longest one run may take
  long memory_limit_kb = 1024 * 1024;          // the most one run may hold
};

struct BadFileResult {
  std::int64_t tried = 0;
  std::int64_t refused = 0;          // of them, refused with a message
  std::int64_t placed = 0;           // of the refusals, naming a line or a record
  long peak_kb = 0;                  // the most memory one run held
  std::int64_t peak_file_bytes = 0;  // the size of that run's file
  std::int64_t largest_file_bytes = 0;
  long largest_file_peak_kb = 0;  // the memory the run on the largest file held
  std::string failure;            // "" when every run held; else the file kept and why
};

// REQUIRES: program is the catalogo executable.
BadFileResult run_bad_files(const std::string& program, const BadFileOptions& options);

}  // namespace catalogo::testing
