// Helpers for the routines' tests: the shared variables MAIN creates, and cells read back as
// text and attributes so that failures print what the screen shows.
#pragma once

#include <string>

#include "platform/console/frame.h"
#include "platform/runtime/variables.h"
#include "screen/palette.h"
#include "support/catalogue_fixture.h"

namespace catalogo::testing {

// Character bytes of `length` cells from (row, col).
inline std::string cells_text(const Frame& frame, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length; ++c) out.push_back(static_cast<char>(frame.at(row, c).ch));
  return out;
}

// True when every cell from (row, col) for `length` cells has the attribute.
inline bool all_attr(const Frame& frame, int row, int col, int length, std::uint8_t attr) {
  for (int c = col; c < col + length; ++c) {
    if (frame.at(row, c).attr != attr) return false;
  }
  return true;
}

// MAIN's shared variables, in an activation that lives as long as the object.
struct MainVariables {
  explicit MainVariables(TestRuntime& runtime, Date fwork = {2008, 5, 21})
      : activation(runtime.variables, "MAIN") {
    fill_palette(runtime.variables);
    runtime.variables.create("NOMEMP", std::string("Norvaldi, S.A. de C.V."));
    runtime.variables.create("FWORK", fwork);
    runtime.variables.create("CALIAS", std::string("CATCUE"));
  }
  Variables::Activation activation;
};

}  // namespace catalogo::testing
