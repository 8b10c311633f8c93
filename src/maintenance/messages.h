// The texts the maintenance dialogs share (code page 437).
#pragma once

#include <string_view>

#include "catalog/new_account.h"

namespace catalogo {

// The warning for an account whose record lock another user holds.
inline constexpr std::string_view kAccountInUse = kAccountLocked;
// The warnings for an account another user (or program) changed in what the dialog was to
// write, or deleted, while it was open.
inline constexpr std::string_view kAccountChanged = "Cuenta modificada por otro usuario";
inline constexpr std::string_view kAccountDeleted = "Cuenta borrada por otro usuario";
// The warning for a catalogue this user may read but not change (kReadOnlyCatalogue) is
// new_account.h's, where an add refused for want of the right gives it.

}  // namespace catalogo
