// The one transliteration table: the letters code page 437 lacks lose their mark, the
// typographic dashes, quotes, ellipsis and non-breaking space that spreadsheets put in become
// their plain forms, and nothing else is touched.
#include "platform/common/code_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "platform/common/cp437.h"

namespace catalogo {
namespace {

TEST(NearestCp437Form, WritesEachCharacterAsItsPlainForm) {
  const struct {
    char32_t code_point;
    std::optional<std::string_view> form;
  } cases[] = {
      {0x2013, "-"},           // – en dash
      {0x2014, "-"},           // — em dash
      {0x2018, "'"},           // ‘
      {0x2019, "'"},           // ’
      {0x201C, "\""},          // “
      {0x201D, "\""},          // ”
      {0x2026, "..."},         // …
      {0x00A0, " "},           // non-breaking space (code page 437 holds it, as a blank that is not one)
      {0x00C1, "A"},           // Á
      {0x00D3, "O"},           // Ó
      {0x00CD, "I"},           // Í
      {0x0161, "s"},           // š
      {0x00E9, std::nullopt},  // é: code page 437 has it
      {0x00D1, std::nullopt},  // Ñ: likewise
      {0x20AC, std::nullopt},  // €: no plain form
      {0x201E, std::nullopt},  // „: not among the quotes a Spanish sheet carries
      {U'A', std::nullopt},   {U'-', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code_point));
    EXPECT_EQ(code_pages::nearest_cp437_form(c.code_point), c.form);
  }
}

// Whatever a character becomes is printable ASCII, so code page 437 holds it as it is.
TEST(NearestCp437Form, EveryFormIsPlainAscii) {
  for (char32_t code_point = 0x80; code_point < 0x3000; ++code_point) {
    const auto form = code_pages::nearest_cp437_form(code_point);
    if (!form) continue;
    SCOPED_TRACE(static_cast<unsigned>(code_point));
    EXPECT_FALSE(form->empty());
    for (const char c : *form) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
    // Only the non-breaking space has a form of its own in code page 437 too.
    EXPECT_EQ(cp437::from_unicode(code_point).has_value(), code_point == 0x00A0);
  }
}

}  // namespace
}  // namespace catalogo
