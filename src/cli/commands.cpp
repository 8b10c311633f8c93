/*
 * Prepares a catalogue database and fills its account table from a file, a chart or a generator.
 * Both entry points reject bad options before calling `connect`, then create the table and, unless
 * appending, insist that it is empty before loading. Each kind of input is reduced to a callback
 * that fills one record and returns false at the end, and the connection's `load` pulls records
 * through it. CSV and DBF rows also pass through a mapper and a duplicate check on the way.
 * Failures leave as exceptions, so a summary is returned only when the work completed.
 */
#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "catalog/generate.h"
#include "catalog/sat_template.h"
#include "interchange/csv_source.h"
#include "interchange/dbf_source.h"
#include "interchange/duplicate_accounts.h"
#include "interchange/messages.h"
#include "interchange/record_mapper.h"

namespace catalogo {
namespace {

// Picks the reader by extension alone; the content is not examined. The source keeps reading from
// `in`, so the caller must keep that stream alive as long as the source.
std::unique_ptr<RecordSource> open_source(std::istream& in, const std::string& path, const ImportOptions& options) {
  if (has_extension(path, ".dbf")) {
    if (options.windows_1252)
      throw ImportError(path + ": " + tr("--encoding is for CSV files; a DBF table takes --codepage"));
    return std::make_unique<DbfSource>(in, path, options.code_page);
  }
  if (has_extension(path, ".csv")) {
    return std::make_unique<CsvSource>(in, path, options.windows_1252 ? CsvEncoding::Windows1252 : CsvEncoding::Utf8);
  }
  throw ImportError(path + ": " + tr("import reads .dbf and .csv files"));
}

std::ifstream open_file(const std::string& path) {
  // Binary mode hands the bytes over untranslated, which DBF data needs and which leaves line ends
  // to the CSV reader.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImportError(path + ": " + tr("cannot be opened: {1}", {std::strerror(errno)}));
  return in;
}

// `hint` is appended directly to the message, so it has to bring its own leading punctuation, as
// in "; give --append to add to them".
void require_empty(Connection& connection, const TableDef& table, const std::string& hint) {
  if (auto held = connection.row_count(table); held > 0) {
    throw ImportError(tr_count("the table {1} already holds {2} account", "the table {1} already holds {2} accounts",
                               held, {table.name, std::to_string(held)}) +
                      hint);
  }
}

// Loads the records `next` gives in one transaction, counting them and the deleted ones.
LoadSummary load_counted(Connection& connection, const TableDef& table, const std::function<bool(NewRecord&)>& next) {
  LoadSummary summary;
  connection.load(table, [&](NewRecord& record) {
    // The end of the input returns before the counters move. Five records with two marked deleted
    // give records 5 and deleted 2, since a deleted record counts in both.
    if (!next(record)) return false;
    ++summary.records;
    if (record.deleted) ++summary.deleted;
    return true;
  });
  return summary;
}

// Loads every record of `source`, numbered in its order or, appending, after the last one;
// an account number the table or the file already has fails the load.
LoadSummary load_source(Connection& connection, const TableDef& table, RecordSource& source, const RecordMapper& mapper,
                        bool append) {
  // Without `append` the table is empty; the open table is read and closed at once.
  DuplicateAccounts duplicates(table, append ? connection.open_table(table).get() : nullptr);
  SourceRecord in;
  std::int64_t read = 0;
  std::int64_t transliterated = 0;
  auto summary = load_counted(connection, table, [&](NewRecord& out) {
    if (!source.next(in)) return false;
    // Mapping comes first because the duplicate check reads the account from the filled `out`. If
    // either step throws, `read` is not advanced and the exception leaves through `load`.
    transliterated += mapper.map(in, source.place(), out);
    duplicates.admit(out, source);
    ++read;
    // Without `append` the third record gets number 3. With it, 0 leaves the numbering to the
    // store.
    out.recno = append ? 0 : read;
    return true;
  });
  summary.transliterated = transliterated;
  return summary;
}

}  // namespace

LoadSummary init_catalogue(const Connect& connect, const TableDef& table, const InitOptions& options) {
  // Each chosen option adds 1, so demo together with the template gives 2 and is refused, while
  // none at all gives 0 and passes.
  if (static_cast<int>(options.demo) + static_cast<int>(options.generate.has_value()) +
          static_cast<int>(options.sat_template) >
      1) {
    throw ImportError(tr("init takes one of --demo, --generate and --template"));
  }
  if (options.generate && (*options.generate < 1 || *options.generate > AccountGenerator::max_count())) {
    throw ImportError(tr("--generate takes 1 to {1} accounts", {std::to_string(AccountGenerator::max_count())}));
  }
  auto connection = connect();
  connection->create_table(table);
  connection->create_company_table();
  // Runs before the emptiness check, so the company's details can be set on a catalogue that
  // already holds accounts.
  if (options.company || options.rfc) connection->write_company(options.company, options.rfc);
  if (!options.demo && !options.generate && !options.sat_template) return {};
  require_empty(*connection, table, tr("; init loads accounts only into an empty table"));
  if (options.sat_template) {
    const std::string path = sat_template_path();
    auto in = open_file(path);
    SatTemplate chart(in, path);
    try {
      // The chart is read while the load runs, so a fault in a later line surfaces here, out of
      // `load_counted`, and is turned into the ImportError callers expect.
      return load_counted(*connection, table, [&](NewRecord& record) { return chart.next(record); });
    } catch (const TemplateError& fault) {
      throw ImportError(tr(fault.message()));
    }
  }
  if (options.generate) {
    AccountGenerator generator(*options.generate);
    return load_counted(*connection, table, [&](NewRecord& record) { return generator.next(record); });
  }
  const std::string path = demo_catalogue_path();
  auto in = open_file(path);
  CsvSource source(in, path);
  const RecordMapper mapper(table, source.columns(), path, {false, source.decimal_comma()});
  return load_source(*connection, table, source, mapper, false);
}

LoadSummary import_file(const Connect& connect, const TableDef& table, const std::string& path,
                        const ImportOptions& options) {
  // Declared before `source`, so it is destroyed after the reader that refers to it.
  auto in = open_file(path);
  auto source = open_source(in, path, options);
  const RecordMapper mapper(table, source->columns(), path, {options.transliterate, source->decimal_comma()});
  auto connection = connect();
  connection->create_table(table);
  // The table must exist before its rows can be counted, hence the creation just above.
  if (!options.append) require_empty(*connection, table, tr("; give --append to add to them"));
  return load_source(*connection, table, *source, mapper, options.append);
}

std::string data_file_path(const std::filesystem::path& name, const std::string& what) {
  // An installed program reads its own files, even where the source tree it was built from
  // is still there.
  std::vector<std::filesystem::path> candidates;
  if (auto folder = executable_folder(); !folder.empty()) {
    candidates.push_back(folder / CATALOGO_INSTALLED_DATA_DIR / name);
  }
  candidates.emplace_back(std::filesystem::path(CATALOGO_DATA_DIR) / name);
  for (const auto& candidate : candidates) {
    std::error_code error;
    // The error code overload does not throw, so a candidate that is missing or cannot be examined
    // simply gives way to the next.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  std::string tried;
  for (const auto& candidate : candidates) tried += (tried.empty() ? "" : ", ") + candidate.string();
  throw ImportError(tr("{1} is not installed (looked for {2})", {what, tried}));
}

std::filesystem::path executable_folder() {
  std::error_code error;
  // This link exists on Linux; where it cannot be read, the empty path makes `data_file_path` skip
  // the installed folder.
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

std::string demo_catalogue_path() { return data_file_path("demo-catalogo.csv", "the demo catalogue"); }

std::string sat_template_path() { return data_file_path("sat/plantilla-sat.txt", "the SAT starting chart"); }

}  // namespace catalogo
