/*
 * Turns a "CODE;DESCRIPTION" list into catalogue records, one account for each call of
 * SatTemplate::next. A line's code is checked against the grouping-code list, turned into an
 * account number by template_number and, for a major account, classified by template_class. The
 * reader remembers the last major code, so the list must give each major account before its
 * subaccounts. A faulty line throws with the source and line number.
 */
#include "catalog/sat_template.h"

#include <algorithm>

#include "catalog/catcue.h"
#include "catalog/grouping_codes.h"
#include "platform/common/cp437.h"
#include "platform/common/quoted.h"

namespace catalogo {
namespace {

// Empty text is refused explicitly, since all_of is true for an empty range.
bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::array<std::string, 4> template_number(std::string_view code) {
  const std::string_view major = code.substr(0, code.find('.'));
  const bool sub = major.size() < code.size();
  const std::string_view subcode = sub ? code.substr(major.size() + 1) : std::string_view();
  // `sub` is true as soon as a dot appears, so "101." is refused for its empty subcode, and
  // "101.01.01" because its subcode is five characters long.
  if (major.size() != 3 || !digits(major) || (sub && (subcode.size() != 2 || !digits(subcode)))) {
    throw TemplateError(msg("{1} is not a major grouping code or a first-level one", {quoted_prefix(code)}));
  }
  std::array<std::string, 4> number;
  number.fill(std::string(kUnusedSegment));
  // "601.84" gives "6" + "1" + "01" = 6101 and subaccount 0084; the two lower segments stay
  // unused.
  number[0] = std::string(1, major[0]) + "1" + std::string(major.substr(1));
  if (sub) number[1] = "00" + std::string(subcode);
  return number;
}

TemplateClass template_class(std::string_view major_code) {
  // The code must start with three digits, or stoi may throw its own exception; next() calls this
  // only after template_number has accepted the code.
  const int code = std::stoi(std::string(major_code.substr(0, 3)));
  switch (code / 100) {
    // The bounds are inclusive and tested in rising order: 121 is Circulante, 122 to 172 Fijo, 173
    // and up Diferido. The nature is decided apart from them, so 171 is Fijo yet Acreedora.
    case 1: {
      return {"Activo",
              code <= 121   ? "Circulante"
              : code <= 172 ? "Fijo"
                            : "Diferido",
              is_contra_asset_code(major_code) ? "Acreedora" : "Deudora"};
    }
    case 2:
      return {"Pasivo", code <= 218 ? "Circulante" : "Fijo", "Acreedora"};
    case 3:
      return {"Capital", "Ninguno", "Acreedora"};
    case 4:
      // Within a group the nature can turn for single codes: 402 here, 503 among the costs, 702
      // and 704 below.
      return {"Resultado", "Ingreso", code == 402 ? "Deudora" : "Acreedora"};
    case 5:
      return {"Resultado", "Costo", code == 503 ? "Acreedora" : "Deudora"};
    case 6:
      if (code == 607 || code == 610 || code == 611) return {"Resultado", "ISR / PTU", "Deudora"};
      return {"Resultado", code == 608 || code == 609 ? "Otros" : "Gasto", "Deudora"};
    case 7:
      return {"Resultado", "Otros", code == 702 || code == 704 ? "Acreedora" : "Deudora"};
    default:
      return {"Orden", "Ninguno", "Deudora"};
  }
}

SatTemplate::SatTemplate(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

bool SatTemplate::next(NewRecord& record) {
  std::string line;
  while (std::getline(in_, line)) {
    ++line_;
    // getline leaves the carriage return of a CRLF line, which would otherwise end up in the
    // description.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    auto fault = [&](const Message& what) {
      return TemplateError(msg("{1}, line {2}", {source_, std::to_string(line_)}) + Message(": ") + what);
    };
    const auto semicolon = line.find(';');
    if (semicolon == std::string::npos) throw fault(msg("not CODE;DESCRIPTION"));
    const std::string code = line.substr(0, semicolon);
    if (!is_grouping_code(code)) throw fault(msg("{1} is not a SAT grouping code", {code}));
    std::array<std::string, 4> number;
    try {
      number = template_number(code);
    } catch (const TemplateError& error) {
      // template_number knows nothing of the list, so its message is thrown again with the source
      // and line added.
      throw fault(error.message());
    }
    const bool major = number[1] == kUnusedSegment;
    if (major) {
      // Set only by a major account, so 101.01 and 101.02 may both follow 101, while 102.01 is
      // refused until 102 has been read.
      major_ = code;
    } else if (code.substr(0, 3) != major_) {
      throw fault(msg("{1} does not follow its major account {2}", {code, code.substr(0, 3)}));
    }
    bool lossy = false;
    // Converted before the length is measured: code page 437 takes one byte a character, so size()
    // can be compared with the field's width, which the UTF-8 length could exceed.
    const std::string description = cp437::from_utf8(line.substr(semicolon + 1), &lossy);
    const TableDef& table = catcue_table();
    const int field = table.field_index("DESCRIPCIO");
    if (lossy || description.empty() ||
        description.size() > static_cast<std::size_t>(table.fields[static_cast<std::size_t>(field)].width)) {
      throw fault(msg("the description is empty, too long or not code page 437 text"));
    }
    // A subaccount gets blank classification fields, as only major accounts are classified.
    const TemplateClass kind = major ? template_class(code) : TemplateClass{};
    // Counted only for a line that gives an account, so comments and empty lines leave no gaps in
    // the record numbers.
    record.recno = ++recno_;
    record.deleted = false;
    record.values = account_values(number[0] + number[1] + number[2] + number[3], description, kind.tipo);
    for (auto [name, value] : {std::pair{"SUBTIPO", kind.subtipo}, std::pair{"NATURALEZA", kind.naturaleza},
                               std::pair{"CODAGRUP", std::string_view(code)}}) {
      record.values.at(static_cast<std::size_t>(table.field_index(name))) = std::string(value);
    }
    return true;
  }
  return false;
}

}  // namespace catalogo
