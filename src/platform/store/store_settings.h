// The table layer's settings, shared by every work area: hidden deleted records (on for the
// whole run of the program) and soft seek.
#pragma once

namespace catalogo {

struct StoreSettings {
  bool hide_deleted = false;  // on: every movement and seek passes over marked records
  bool soft_seek = false;
};

}  // namespace catalogo
