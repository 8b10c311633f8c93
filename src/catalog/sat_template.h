// The starting chart of "catalogo init --template sat": the SAT's grouping codes as a
// Mexican company's chart, one account per line of a "CODE;DESCRIPTION" list (UTF-8, "#"
// comments). A three-digit code is a major account, numbered as accountants number them:
// the code's first digit, then 1, then its last two ("101" Caja is 1101, "201" Proveedores
// 2101); a code's first-level subcode ("101.01") is its subaccount 1101-0001. Each account
// carries its code in CODAGRUP; major accounts are classified by the SAT group (100s Activo,
// circulante up to 121, fijo up to 172, diferido beyond; 200s Pasivo, circulante up to 218;
// 300s Capital; 400s to 700s Resultado; 800s Orden), contra accounts (estimations,
// depreciation and amortization) with a credit nature. Relies on the catalogue's definition
// and the SAT's list.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "platform/common/message.h"
#include "platform/store/backend.h"

namespace catalogo {

// A code or a line of the list that is not an account of the starting chart.
class TemplateError : public MessageError {
 public:
  using MessageError::MessageError;
};

// The account number of a major code ("101") or a first-level subcode ("101.01"); throws
// TemplateError for anything else.
std::array<std::string, 4> template_number(std::string_view code);

// TIPO, SUBTIPO, NATURALEZA of the major account of a three-digit code.
struct TemplateClass {
  std::string_view tipo, subtipo, naturaleza;
};
TemplateClass template_class(std::string_view major_code);

class SatTemplate {
 public:
  // `source` names the list in messages.
  SatTemplate(std::istream& in, std::string source);

  // The next account, with record number 1, 2, …; false at the end of the list. Throws
  // TemplateError naming the line for a code not on the SAT's list or not of these
  // two forms, a description longer than the field or with a letter code page 437 lacks, or
  // a subaccount whose major account is not the one before it.
  bool next(NewRecord& record);

 private:
  std::istream& in_;
  std::string source_;
  int line_ = 0;
  std::int64_t recno_ = 0;
  std::string major_;  // the code of the last major account given
};

}  // namespace catalogo
