// The texts the maintenance dialogs share (code page 437).
#pragma once

#include <string_view>

namespace catalogo {

// The warning for an account whose record lock another user holds.
inline constexpr std::string_view kAccountInUse = "Cuenta en uso por otro usuario";

}  // namespace catalogo
