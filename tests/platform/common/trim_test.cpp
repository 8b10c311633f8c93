// Blank trimming: only blanks go, from the end (RTRIM) or from both ends (ALLTRIM).
#include "platform/common/trim.h"

#include <gtest/gtest.h>

namespace catalogo {
namespace {

TEST(Trim, DropsBlanksOnlyFromTheEndsAsked) {
  struct Case {
    const char* text;
    const char* rtrim;
    const char* alltrim;
  };
  for (const Case& c :
       {Case{" ISR / PTU  ", " ISR / PTU", "ISR / PTU"}, Case{"  Deudora   ", "  Deudora", "Deudora"}, Case{"", "", ""},
        Case{"    ", "", ""}, Case{"a", "a", "a"}, Case{"\t tab\t ", "\t tab\t", "\t tab\t"}}) {
    EXPECT_EQ(RTRIM(c.text), c.rtrim) << '"' << c.text << '"';
    EXPECT_EQ(ALLTRIM(c.text), c.alltrim) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace catalogo
