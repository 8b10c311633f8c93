// The account catalogue table CATCUE: its fields and widths, the 40 balance fields, the SAT
// grouping code CODAGRUP (a field of the program's own, which older tables lack), the two
// orders, the level of an account, the classification values of major accounts and the
// prefix comparison of texts that the program's "=" is. Relies only on the table definition
// types of the store.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/store/table_def.h"

namespace catalogo {

// The definition every store builds the table from: "CATCUE", order 1 NUMCUENTA (the four
// segments, 16 characters, unique among visible accounts), order 2 NOMCTA (the description, folded to one case).
const TableDef& catcue_table();

// The answers of the edit dialog's two questions, kept with the classification of a major
// account. INFLA, one character: "S" (inflation component), "N" (not), blank when the question
// was not asked (types Resultado and Orden), a third state a logical field could not hold.
// CALCUL, one digit: 1 average balance, 2 daily balance, 0 when the question was not asked.
// Both are optional fields: a table made without them still opens and reads them blank or 0.
inline constexpr std::string_view kInfla = "INFLA";
inline constexpr std::string_view kCalcul = "CALCUL";
inline constexpr std::string_view kInflaYes = "S";
inline constexpr std::string_view kInflaNo = "N";
inline constexpr std::string_view kInflaNotAsked = " ";
inline constexpr int kCalculNotAsked = 0;
inline constexpr int kCalculAverage = 1;
inline constexpr int kCalculDaily = 2;

inline constexpr int kOrderNumcuenta = 1;
inline constexpr int kOrderNomcta = 2;

// The values, in field order, of an account numbered `number` (the four segments joined, 16
// characters) with the description and type given, every other text blank, every number zero
// and the edit answers not asked. For loading accounts by hand.
std::vector<FieldValue> account_values(std::string_view number, std::string_view description,
                                       std::string_view tipo = "");

// The 40 balance fields in table order: INI, CAR, ABO of ENE … DIC and AJU, then FINAJU.
std::span<const std::string_view> balance_fields();

// The segment value of a level that is not used.
inline constexpr std::string_view kUnusedSegment = "0000";

enum class AccountLevel { Major, Subaccount, SubSubaccount, Auxiliary };

// The level of an account: the first of SUBCUENTA, SSUBCUENTA, AUXILIAR that holds "0000"
// (a major account when SUBCUENTA does; an auxiliary one when none does).
AccountLevel account_level(std::string_view subcuenta, std::string_view ssubcuenta, std::string_view auxiliar);

// Text comparison as the program's "=": true when `left` begins with `right` (the right
// one's length deciding); a left text shorter than the right one is never equal to it.
bool texts_equal(std::string_view left, std::string_view right);

// The types of a major account and the subtypes each allows, in the order offered.
struct AccountType {
  std::string_view name;
  std::span<const std::string_view> subtypes;
};
std::span<const AccountType> account_types();
// "Deudora", "Acreedora".
std::span<const std::string_view> account_natures();

// The type a stored TIPO (blank-padded) counts as, by the prefix comparison; nullptr when
// it matches none.
const AccountType* stored_type(std::string_view tipo);

}  // namespace catalogo
