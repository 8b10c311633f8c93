/*
 * Puts an RFC and a month typed by a user into canonical form, and builds from them the file name
 * and the path to write.
 */
#include "interchange/sat_names.h"

#include <system_error>

namespace catalogo {

std::string sat_rfc(std::string rfc) {
  // The search resumes at the replaced spot, which now holds Ñ and cannot match again, so the loop
  // ends.
  for (auto at = rfc.find("\xC3\xB1"); at != std::string::npos; at = rfc.find("\xC3\xB1", at)) {
    rfc.replace(at, 2, "\xC3\x91");  // ñ → Ñ
  }
  for (char& c : rfc) {
    // The bytes of a multi-byte UTF-8 character lie outside a to z and stay intact.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return rfc;
}

std::string sat_month(std::string mes) {
  if (mes.size() == 1 && mes[0] >= '1' && mes[0] <= '9') mes.insert(0, "0");
  return mes;
}

bool is_month(const std::string& mes, int last_month) {
  if (mes.size() != 2 || mes.find_first_not_of("0123456789") != std::string::npos) return false;
  // "13" gives 1 * 10 + 3 = 13, accepted only when last_month is at least 13.
  const int month = (mes[0] - '0') * 10 + (mes[1] - '0');
  return month >= 1 && month <= last_month;
}

std::string sat_file_name(const std::string& rfc, const std::string& anio, const std::string& mes,
                          SatDocument document) {
  const char* kind = document == SatDocument::Catalogue ? "CT" : document == SatDocument::NormalBalance ? "BN" : "BC";
  return rfc + anio + mes + kind + ".xml";
}

std::filesystem::path sat_target(const std::filesystem::path& target, const std::string& file_name) {
  std::error_code error;
  if (std::filesystem::is_directory(target, error) || target.string().ends_with('/')) return target / file_name;
  return target;
}

}  // namespace catalogo
