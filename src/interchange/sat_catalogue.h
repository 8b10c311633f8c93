// export --sat: the chart of accounts of the SAT's electronic accounting (schema 1.3,
// CatalogoCuentas) as an XML file, written an account at a time beside its final name and
// checked against the schema with libxml2 before it is moved there. Every visible account gives one Ctas in
// account-number order; a lower level takes its major account's nature and, when it has no grouping code of its own,
// the nearest upper level's. Bad arguments, or a catalogue with findings of check's SAT part, give those findings and
// no file.
#pragma once

#include <string>
#include <vector>

#include "catalog/chart_check.h"
#include "platform/store/backend.h"

namespace catalogo {

struct SatOptions {
  std::string rfc;   // the taxpayer's RFC: 12 or 13 characters of the SAT's pattern
  std::string mes;   // "01" … "12"
  std::string anio;  // "2015" … "2099"
};

struct SatOutcome {
  std::vector<Finding> findings;  // why no file was written; empty on success
  std::int64_t accounts = 0;      // Ctas written
};

// Whether an RFC left empty is a fault, or the company's kept one that the command takes (and
// checks) before it writes.
enum class RfcLeftOut { Fault, Company };

// What is wrong with the arguments, the month going up to `last_month` (13, the adjustment
// period, for the trial balance); empty when they are right.
std::vector<Finding> sat_argument_faults(const SatOptions& options, int last_month = 12,
                                         RfcLeftOut left_out = RfcLeftOut::Fault);

// Writes the catalogue to `path` (beside it first, moved there when complete and valid
// against `schema_path`: CatalogoCuentas_1_3.xsd, with the file it imports beside it).
// Throws ImportError when the schema cannot be read, and when the document fails the schema
// for a reason the findings did not foresee; FileWriteError when the file cannot be written
// or moved into place.
SatOutcome export_sat_catalogue(Connection& connection, const TableDef& table, const std::string& path,
                                const SatOptions& options, const std::string& schema_path);

}  // namespace catalogo
