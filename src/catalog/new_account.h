// The rules for adding an account to the catalogue and for taking an account's deletion mark
// off, in one place for the Ins dialog and the add and undelete commands: a number held by a
// visible account, a level below a missing parent, a segment used after an unused ("0000")
// one, a blank description and, for a major account, a classification the edit dialog would
// not offer are refused with the system's own message (code page 437); a new account takes
// its SAT grouping code from its nearest upper account that has one. Relies on the work
// area (seeks in NUMCUENTA order, the store's checked append, record locks).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/catcue.h"
#include "platform/common/message.h"
#include "platform/store/work_area.h"

namespace catalogo {

inline constexpr std::string_view kAccountExists = "La cuenta ya existe";
inline constexpr std::string_view kNoMajorAccount = "No existe la cuenta de mayor";
inline constexpr std::string_view kNoSubaccount = "No existe la subcuenta";
inline constexpr std::string_view kNoSubSubaccount = "No existe la sub-subcuenta";
inline constexpr std::string_view kLevelAfterUnused = "No se permite un nivel despu\x82s de 0000";
inline constexpr std::string_view kBlankDescription = "Falta la descripci\xA2n";
inline constexpr std::string_view kBadNumber = "N\xA3mero de cuenta no v\xA0lido";
inline constexpr std::string_view kBadClassification = "Tipo, subtipo o naturaleza no v\xA0lidos";
inline constexpr std::string_view kBadGroupingCode =
    "C\xA2"
    "digo agrupador no v\xA0lido";
inline constexpr std::string_view kNoDeletedAccount = "No hay cuenta borrada con ese n\xA3mero";
inline constexpr std::string_view kNotDeleted = "La cuenta no est\xA0 borrada";
// An account whose record lock another user holds.
inline constexpr std::string_view kAccountLocked = "Cuenta en uso por otro usuario";
// A catalogue this user may read but not change, or not add to.
inline constexpr std::string_view kReadOnlyCatalogue = "Cat\xA0logo s\xA2lo de consulta";

struct NewAccount {
  std::array<std::string, 4> segments;  // four digits each
  std::string description;              // code page 437, up to 30 characters
  // A major account's classification, trimmed; blank for the lower levels.
  std::string tipo, subtipo, naturaleza;
  std::string infla = std::string(kInflaNotAsked);  // the edit dialog's answers
  int calcul = kCalculNotAsked;
  std::optional<std::string> codagrup;  // nullopt: taken from the nearest upper account
};

// Why the number alone cannot be an account (digits, CUENTA "0000", a segment after an unused
// one); nullopt when it can.
std::optional<std::string_view> number_fault(const std::array<std::string, 4>& segments);

// What stands against an account of this number and description, the classification aside
// (what the Ins dialog checks before it asks for one): the number's form, a blank
// description, a visible account holding the number, a missing upper account (the highest
// missing level's message); nullopt when none does. The area is left on the record it was
// on, in its order. REQUIRES: the area hides deleted records.
std::optional<std::string_view> unclassified_fault(WorkArea& area, const std::array<std::string, 4>& segments,
                                                   std::string_view description);

// What is wrong with the classification given (kBadClassification's refusal), in the command
// line's words: what a major account lacks, a value the lists do not offer, a classification
// given to a lower level; nullopt when nothing is.
std::optional<Message> classification_problem(const NewAccount& account);

// What adding the account gave: added (the new record current, in the area's order), refused
// with `refusal` (kReadOnlyCatalogue: the database refused this user's add, under the area's
// OwnRefusals), or the store's failure let pass by the error handler (nothing added).
struct AddOutcome {
  bool added = false;
  std::optional<std::string_view> refusal;
};

// Checks every rule above and adds the account in one write. A refused or failed add leaves
// the area on the record it was on, in its order. REQUIRES: the area hides deleted records.
AddOutcome add_account(WorkArea& area, const NewAccount& account);

// Takes the deletion mark off the most recent deleted account with that number, under its
// record lock: refused when a visible account holds the number (kNotDeleted), when none is
// deleted (kNoDeletedAccount), or another user holds its lock (kAccountLocked). REQUIRES: the
// area shows deleted records.
AddOutcome undelete_account(WorkArea& area, const std::array<std::string, 4>& segments);

}  // namespace catalogo
