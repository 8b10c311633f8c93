// The work of the subcommands, apart from the command line: init (the table, then the demo
// catalogue or generated accounts) and import (a DBF or CSV file, in one transaction).
// Failures are exceptions (ImportError for a file, RuntimeError from the store) that the
// command line turns into one message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "interchange/import_source.h"
#include "platform/store/backend.h"

namespace catalogo {

struct LoadSummary {
  std::int64_t records = 0;
  std::int64_t deleted = 0;         // of them, carrying the deletion mark
  std::int64_t transliterated = 0;  // letters written as their nearest code page 437 one
};

// Opens the database, creating it when missing (the store's own errors propagate).
using Connect = std::function<std::unique_ptr<Connection>()>;

struct InitOptions {
  bool demo = false;                     // load the demo catalogue
  std::optional<std::int64_t> generate;  // load that many synthetic accounts
  bool sat_template = false;             // load the starting chart of the SAT's grouping codes
  std::optional<std::string> company;    // the company's name, code page 437 (checked: company_name_fault)
  std::optional<std::string> rfc;        // its RFC (checked: is_rfc)
};

// Creates the table with its orders and the company table when missing, and keeps the
// company's name and RFC given. Loading the demo, generated accounts or the SAT chart refuses
// a table that already holds any (ImportError).
LoadSummary init_catalogue(const Connect& connect, const TableDef& table, const InitOptions& options);

struct ImportOptions {
  bool append = false;           // add to a table that holds accounts, numbered after them
  std::optional<int> code_page;  // DBF only: overrides the table's language-driver byte
  bool windows_1252 = false;     // CSV only: the file is Windows-1252 text, not UTF-8
  bool transliterate = false;    // letters code page 437 lacks become their nearest one
};

// Reads the file (.dbf or .csv by its extension, any case) and loads it in one transaction,
// creating the table when missing; its header is checked before the database is opened.
// Without `append` a table that holds accounts is refused and the file's order becomes the
// record numbers. Nothing is loaded when any record fails.
LoadSummary import_file(const Connect& connect, const TableDef& table, const std::string& path,
                        const ImportOptions& options);

// Where a data file of the program is (`name` relative to the data folder): the project's
// data folder, else the installed one beside the executable (<prefix>/share/catalogo).
// Throws ImportError ("<what> is not installed …") when neither has it.
std::string data_file_path(const std::filesystem::path& name, const std::string& what);

// The demo catalogue, demo-catalogo.csv.
std::string demo_catalogue_path();
// The starting chart of init --template sat, sat/plantilla-sat.txt.
std::string sat_template_path();

// The folder of the running executable; empty when the system does not say.
std::filesystem::path executable_folder();

}  // namespace catalogo
