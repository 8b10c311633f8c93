#include "screen/palette.h"

#include <string>

namespace catalogo {

void fill_palette(Variables& variables) {
  static constexpr const char* kColours[] = {
      "W+/B",  "/W",    "B",    "W+/R",   "W+/BG", "W+/W",   "W+/R",  "W+/B",  "W+/", "W+/BR",
      "W+/GR", "W+*/W", "W+/W", "W+*/BG", "/W",    "W+*/BR", "W+*/R", nullptr, "W/B",
  };
  int number = 1;
  for (const char* colour : kColours) {
    const std::string name = "COLOR" + std::to_string(number++);
    // COLOR18 is a logical, not a colour; no screen names it.
    if (colour) {
      variables.create(name, std::string(colour));
    } else {
      variables.create(name, true);
    }
  }
}

}  // namespace catalogo
