// A value quoted in a message: whole when short, cut after 40 characters (not bytes, and never
// inside a character) when long.
#include "platform/common/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace catalogo {
namespace {

TEST(QuotedPrefix, QuotesShortValuesWholeAndCutsLongOnes) {
  const std::string forty(40, 'x');
  std::string n_tildes;
  for (int i = 0; i < 41; ++i) n_tildes += "\u00d1";
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", "\"\""},
      {"host", "\"host\""},
      {forty, "\"" + forty + "\""},
      {forty + "y", "\"" + forty + "\"..."},
      {std::string(100'000, 'x'), "\"" + forty + "\"..."},
      // Ñ is two bytes: forty of them, then the cut.
      {n_tildes, "\"" + n_tildes.substr(0, 80) + "\"..."},
      {std::string(39, 'x') + "\u00d1", "\"" + std::string(39, 'x') + "\u00d1\""},
      // A byte that is not UTF-8 counts as one character.
      {std::string(41, '\xff'), "\"" + std::string(40, '\xff') + "\"..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 50));
    EXPECT_EQ(quoted_prefix(c.text), c.quoted);
  }
}

}  // namespace
}  // namespace catalogo
