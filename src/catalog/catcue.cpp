/*
 * Builds the single CATCUE definition on first use and answers questions about its values: blank
 * records, account levels, types and natures. Field order holds it together: make_catcue lists the
 * four number segments first, and account_values walks that same list so that a value lands at its
 * field's position. The classification lists are constant arrays handed out as spans, so the views
 * callers hold stay valid for the whole run.
 */
#include "catalog/catcue.h"

#include <string>

namespace catalogo {
namespace {

// Three names per period and FINAJU last, the layout Balances::index counts by: MAR (period 2)
// starts at 6, AJU (period 12) at 36, and FINAJU at 39 is where the final of AJU falls.
constexpr std::string_view kBalances[] = {
    "INIENE", "CARENE", "ABOENE", "INIFEB", "CARFEB", "ABOFEB", "INIMAR", "CARMAR", "ABOMAR", "INIABR",
    "CARABR", "ABOABR", "INIMAY", "CARMAY", "ABOMAY", "INIJUN", "CARJUN", "ABOJUN", "INIJUL", "CARJUL",
    "ABOJUL", "INIAGO", "CARAGO", "ABOAGO", "INISEP", "CARSEP", "ABOSEP", "INIOCT", "CAROCT", "ABOOCT",
    "ININOV", "CARNOV", "ABONOV", "INIDIC", "CARDIC", "ABODIC", "INIAJU", "CARAJU", "ABOAJU", "FINAJU",
};

// Room for amounts larger than the screens show (they mark those with asterisks).
constexpr int kBalanceDigits = 15;
constexpr int kBalanceDecimals = 2;
constexpr int kCodagrupWidth = 12;

constexpr std::string_view kActivo[] = {"Fijo", "Circulante", "Diferido"};
constexpr std::string_view kPasivo[] = {"Fijo", "Circulante"};
constexpr std::string_view kNinguno[] = {"Ninguno"};
constexpr std::string_view kResultado[] = {"Ingreso", "Costo", "Gasto", "Otros", "ISR / PTU"};

constexpr AccountType kTypes[] = {
    {"Activo", kActivo}, {"Pasivo", kPasivo}, {"Capital", kNinguno}, {"Resultado", kResultado}, {"Orden", kNinguno},
};

constexpr std::string_view kNatures[] = {"Deudora", "Acreedora"};

TableDef make_catcue() {
  TableDef table;
  table.name = "CATCUE";
  auto text = [&table](std::string name, int width) {
    table.fields.push_back(FieldDef{std::move(name), FieldType::Character, width, 0});
  };
  // The segments must stay at positions 0 to 3: account_values stores them by position, not by
  // name. AccountGenerator::fill appends its eight texts in this same order.
  text("CUENTA", 4);
  text("SUBCUENTA", 4);
  text("SSUBCUENTA", 4);
  text("AUXILIAR", 4);
  text("DESCRIPCIO", 30);
  text("TIPO", 10);
  text("SUBTIPO", 10);
  text("NATURALEZA", 10);
  for (auto name : kBalances) {
    table.fields.push_back(FieldDef{std::string(name), FieldType::Numeric, kBalanceDigits, kBalanceDecimals});
  }
  // The edit dialog's two answers, fields of the program's own (optional: a table made
  // without them still opens, and the dialog then stores the classification alone).
  table.fields.push_back(FieldDef{std::string(kInfla), FieldType::Character, 1, 0, true});
  table.fields.push_back(FieldDef{std::string(kCalcul), FieldType::Numeric, 1, 0, true});
  // The program's own: the account's SAT grouping code. Tables made before it lack it.
  table.fields.push_back(FieldDef{"CODAGRUP", FieldType::Character, kCodagrupWidth, 0, true});
  table.orders.push_back(OrderDef{"NUMCUENTA", {"CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR"}, false, true});
  table.orders.push_back(OrderDef{"NOMCTA", {"DESCRIPCIO"}, true});
  return table;
}

}  // namespace

const TableDef& catcue_table() {
  // Built once, at the first call; later calls return the same object, so references to it or its
  // fields remain valid.
  static const TableDef table = make_catcue();
  return table;
}

std::vector<FieldValue> account_values(std::string_view number, std::string_view description, std::string_view tipo) {
  const TableDef& table = catcue_table();
  std::vector<FieldValue> values;
  // One value per field, so positions in `values` and `table.fields` agree. Numbers take the
  // field's own decimals: a balance starts as 0 with two.
  for (const FieldDef& field : table.fields) {
    if (field.type == FieldType::Numeric) {
      values.emplace_back(Decimal(0, field.decimals));
    } else {
      values.emplace_back(std::string(field.width, ' '));
    }
  }
  // "1101000100000000" gives "1101", "0001", "0000", "0000". A number shorter than 12 characters
  // makes substr throw std::out_of_range.
  for (int segment = 0; segment < 4; ++segment) {
    values[static_cast<std::size_t>(segment)] = std::string(number.substr(static_cast<std::size_t>(segment) * 4, 4));
  }
  values[static_cast<std::size_t>(table.field_index("DESCRIPCIO"))] = std::string(description);
  values[static_cast<std::size_t>(table.field_index("TIPO"))] = std::string(tipo);
  return values;
}

std::span<const std::string_view> balance_fields() { return kBalances; }

AccountLevel account_level(std::string_view subcuenta, std::string_view ssubcuenta, std::string_view auxiliar) {
  // The first "0000" decides and later segments are not looked at, so "0000", "0005", "0000" still
  // counts as Major.
  if (subcuenta == kUnusedSegment) return AccountLevel::Major;
  if (ssubcuenta == kUnusedSegment) return AccountLevel::Subaccount;
  if (auxiliar == kUnusedSegment) return AccountLevel::SubSubaccount;
  return AccountLevel::Auxiliary;
}

// The order of arguments matters: a padded "Activo    " equals "Activo", but not the other way
// round. An empty `right` equals everything.
bool texts_equal(std::string_view left, std::string_view right) { return left.starts_with(right); }

std::span<const AccountType> account_types() { return kTypes; }

std::span<const std::string_view> account_natures() { return kNatures; }

const AccountType* stored_type(std::string_view tipo) {
  for (const auto& type : kTypes) {
    if (texts_equal(tipo, type.name)) return &type;
  }
  return nullptr;
}

}  // namespace catalogo
