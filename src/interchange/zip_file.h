// The .zip the SAT's portal takes: one file stored inside under its own name, deflated, with
// libzip, which writes it beside its name and moves it there only when complete.
#pragma once

#include <string>

namespace catalogo {

// Writes `zip_path` holding the file at `file_path` as the entry `entry_name`. Throws
// ImportError naming the zip when it cannot be written.
void write_zip(const std::string& zip_path, const std::string& file_path, const std::string& entry_name);

// The zip beside a file: its name with ".zip" for its extension ("x/A202601BN.zip").
std::string zip_path_for(const std::string& file_path);

}  // namespace catalogo
