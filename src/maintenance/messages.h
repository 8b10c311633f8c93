// The texts the maintenance dialogs share (code page 437).
#pragma once

#include <string_view>

#include "catalog/new_account.h"

namespace catalogo {

// The warning for an account whose record lock another user holds.
inline constexpr std::string_view kAccountInUse = kAccountLocked;

}  // namespace catalogo
