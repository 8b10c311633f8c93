// The account searches of the browse: BNUMCTA finds an account by its number, BNOMCTA goes
// to the first account whose description is equal to or follows a text. Each also decides
// the browse's order and row colours from then on. Both are modal dialogs over CATBROW's
// browser (the shared variable OBJTBROWSE, re-coloured through COL) and the current work
// area, the catalogue; they leave the screen, the colour setting and the cursor as found.
#pragma once

#include <functional>
#include <source_location>

#include "platform/browser/tbcolumn.h"
#include "platform/runtime.h"
#include "platform/store/work_area.h"

namespace catalogo {

// The browse's colour rules. In account-number order major accounts (SUBCUENTA "0000") get
// the pair 1, 2 and the others 5, 2; in description order every row gets 1, 2.
// REQUIRES: `catcue` outlives the rule.
std::function<ColorPair()> number_order_colours(const WorkArea& catcue);
std::function<ColorPair()> description_order_colours();

// Asks for the four segments of an account number ("0000" each). Esc changes nothing.
// Otherwise the browse goes to account-number order with its colours and the account is
// looked up exactly: found, a 600 Hz tone and the browse shows it; not found, a 130 Hz
// tone, "No Existe Cuenta" until a key, and the browse back on the account it was on.
void BNUMCTA(Runtime& rt, std::source_location from = std::source_location::current());

// Asks for up to 30 characters of description. Esc changes nothing. Otherwise the browse
// goes to description order in one colour and shows the first account whose folded
// description is equal to or follows the text (blanks included); past every description,
// the last accounts with the last one current.
void BNOMCTA(Runtime& rt, std::source_location from = std::source_location::current());

}  // namespace catalogo
