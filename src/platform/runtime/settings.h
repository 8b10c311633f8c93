// The program-wide settings of the run-time that outlive any one routine: what SET changes
// and every later routine sees (the entry fields' insert mode, the number display's fixed
// decimals). One instance lives for the whole run, in the Runtime every routine is handed;
// the table layer's own settings (hidden deleted records, soft seek) live in the Workspace.
#pragma once

namespace catalogo {

struct Settings {
  bool insert_mode = false;  // entry fields insert instead of overwriting (Ins switches it)
  bool fixed = false;        // numbers shown with a fixed number of decimals
  int decimals = 2;          // decimals shown when `fixed` is on
};

}  // namespace catalogo
