/*
 * Draws a framed box whose shadow lets the old text show through, by taking images of the cells
 * beside and below it before painting.
 */
#include "screen/sbox.h"

#include <string>

namespace catalogo {
namespace {

constexpr char kShadowAttr = 0x07;

// Attribute bytes stand at the odd indexes of an image.
void shade(std::string& image) {
  for (std::size_t i = 1; i < image.size(); i += 2) {
    image[i] = kShadowAttr;
  }
}

}  // namespace

void SBOX(Console& console, int top, int left, int bottom, int right, std::string_view colour) {
  const std::string saved_colour = console.SETCOLOR();
  // Both strips are taken before anything is drawn. They overlap at row bottom+1, but hold the
  // same old cells there, shaded alike, so either may be put back first.
  std::string right_strip = console.SAVESCREEN(top + 1, right + 1, bottom + 1, right + 2);
  std::string bottom_strip = console.SAVESCREEN(bottom + 1, left + 2, bottom + 1, right + 2);
  shade(right_strip);
  shade(bottom_strip);
  console.SETCOLOR(colour);
  console.SCROLL(top, left, bottom, right);
  console.SETPOS(top, left);
  console.DISPBOX(top, left, bottom, right, 2);
  console.RESTSCREEN(top + 1, right + 1, bottom + 1, right + 2, right_strip);
  console.RESTSCREEN(bottom + 1, left + 2, bottom + 1, right + 2, bottom_strip);
  console.SETCOLOR(saved_colour);
}

}  // namespace catalogo
