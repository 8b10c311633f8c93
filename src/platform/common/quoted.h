// A value from outside (a file, a setting, the command line, the environment) as a message
// quotes it: in double quotes and cut short, since such a value may be megabytes long.
// Relies on the UTF-8 reader of cp437.h to cut between characters.
#pragma once

#include <string>
#include <string_view>

namespace catalogo {

// `text` in double quotes, cut after its first 40 characters ("..." after the closing quote
// then marks the cut).
std::string quoted_prefix(std::string_view text);

}  // namespace catalogo
