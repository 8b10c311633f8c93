// The table layer's settings, shared by every work area: hidden deleted records (on for the
// whole run of the program), soft seek, and the driver settings that start-up makes.
#pragma once

#include <string>

namespace catalogo {

struct StoreSettings {
  bool hide_deleted = false;  // on: every movement and seek passes over marked records
  bool soft_seek = false;
  std::string default_driver;  // the driver a table open names when it names none
  int server_type = 0;         // which server kinds a connection may reach
  int table_type = 2;          // the table type of an open made without a connection
  bool rights_check = true;    // kept as set; the stores always apply the database's own rights
};

}  // namespace catalogo
