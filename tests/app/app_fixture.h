// Helpers for the routines' tests: the shared variables MAIN creates, and the frame read back
// as text.
#pragma once

#include <string>

#include "calculator/calc2.h"
#include "platform/console/frame.h"
#include "platform/runtime/variables.h"
#include "screen/palette.h"
#include "support/catalogue_fixture.h"
#include "support/frame_text.h"

namespace catalogo::testing {

// MAIN's shared variables, in an activation that lives as long as the object.
struct MainVariables {
  explicit MainVariables(TestRuntime& runtime, Date fwork = {2008, 5, 21}) : activation(runtime.variables, "MAIN") {
    fill_palette(runtime.variables);
    create_calculator_state(runtime.variables);
    runtime.variables.create("NOMEMP", std::string("Norvaldi, S.A. de C.V."));
    runtime.variables.create("FWORK", fwork);
    runtime.variables.create("CALIAS", std::string("CATCUE"));
  }
  Variables::Activation activation;
};

}  // namespace catalogo::testing
