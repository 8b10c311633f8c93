/*
 * Gives CATBROW its reaction to each key as data: the loop looks up a code with find_browse_key
 * and acts on the fields set in the row it gets. The table is constant, so rows can be pointed to
 * for the whole run.
 */
#include "app/browse_keys.h"

#include <algorithm>

#include "calculator/calc2.h"
#include "maintenance/altacat.h"
#include "maintenance/bajacat.h"
#include "maintenance/modicat.h"
#include "maintenance/search.h"
#include "platform/terminal/key_codes.h"

namespace catalogo {
namespace {

// Fields left out keep their defaults, so a row without flags, such as F2, causes no refresh by
// the loop when its dialog returns.
constexpr BrowseKey kBrowseKeys[] = {
    {.code = key::kEsc, .leaves = true},
    {.code = key::kUp, .move = &TBrowse::UP},
    {.code = key::kDown, .move = &TBrowse::DOWN},
    {.code = key::kPgUp, .move = &TBrowse::PAGEUP},
    {.code = key::kPgDn, .move = &TBrowse::PAGEDOWN},
    {.code = key::kCtrlPgUp, .move = &TBrowse::GOTOP},
    {.code = key::kCtrlPgDn, .move = &TBrowse::GOBOTTOM},
    {.code = key::kEnter, .dialog = &MODICAT, .refresh_after = true},
    {.code = key::kDel, .dialog = &BAJACAT, .refresh_after = true},
    {.code = key::kIns, .dialog = &ALTACAT, .regrows = true},
    {.code = key::kF2, .dialog = &BNUMCTA},
    {.code = key::kF3, .dialog = &BNOMCTA},
    {.code = key::kF10, .dialog = &open_calculator},
};

}  // namespace

void open_calculator(Runtime& rt, std::source_location from) { CALC2(rt, {}, from); }

std::span<const BrowseKey> browse_keys() { return kBrowseKeys; }

const BrowseKey* find_browse_key(int code) {
  // The first match wins, so a second row with the same code would never be reached.
  const auto* row = std::find_if(std::begin(kBrowseKeys), std::end(kBrowseKeys),
                                 [code](const BrowseKey& k) { return k.code == code; });
  return row == std::end(kBrowseKeys) ? nullptr : row;
}

}  // namespace catalogo
