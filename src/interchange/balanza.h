// export --balanza: the SAT's trial balance (balanza de comprobación, schema 1.3,
// BalanzaComprobacion) as an XML file. One Ctas per visible account in account-number order,
// NumCta as the SAT catalogue writes it, and the month's four figures exactly as the table
// keeps them (stated in the account's nature, two decimals): month m gives INI m, CAR m,
// ABO m and the next month's INI (December's is INIAJU); month 13 is the adjustment period,
// INIAJU, CARAJU, ABOAJU and FINAJU. The file is written one account at a time through a
// FileReplacement, checked against the schema as a stream and moved onto its name only when
// it passes, so a refused or failed export leaves nothing. Relies on the SAT catalogue's argument rules and
// check's SAT part (a catalogue the SAT catalogue refuses gives no trial balance either).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/chart_check.h"
#include "interchange/sat_catalogue.h"
#include "platform/store/backend.h"

namespace catalogo {

struct BalanzaOptions {
  SatOptions sat;          // RFC, Mes ("01" … "13"), Anio
  std::string tipo = "N";  // TipoEnvio: "N" normal, "C" complementaria
  std::string fecha_mod;   // FechaModBal, "AAAA-MM-DD": needed by a complementaria, only by it
};

// What is wrong with the arguments; empty when they are right.
std::vector<Finding> balanza_argument_faults(const BalanzaOptions& options, RfcLeftOut left_out = RfcLeftOut::Fault);

// The period (0 ENE … 12 AJU) of a month "01" … "13". REQUIRES: a valid month.
int balanza_period(const std::string& mes);

struct BalanzaOutcome {
  std::vector<Finding> findings;  // why no file was written; empty on success
  std::int64_t accounts = 0;      // Ctas written
};

// Writes the trial balance to `path` after validating it against `schema_path`
// (BalanzaComprobacion_1_3.xsd). Argument faults and check's SAT findings come back as
// findings with no file. Throws ImportError when the schema cannot be read or the file
// written, FileWriteError when something stands at the temporary name, and ImportError when the document fails the
// schema for a reason the findings did not foresee; RuntimeError from the store.
BalanzaOutcome export_balanza(Connection& connection, const TableDef& table, const std::string& path,
                              const BalanzaOptions& options, const std::string& schema_path);

}  // namespace catalogo
