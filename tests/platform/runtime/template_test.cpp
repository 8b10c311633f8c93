// Template expansion over the variables of the running routine and its callers.
#include "platform/runtime/template.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace catalogo {
namespace {

class TemplateTest : public testing::Test {
 protected:
  TemplateTest() {
    vars_.create("COLOR1", std::string("W+/B"));
    vars_.create("COLOR5", std::string("W+/BG"));
    vars_.create("COLOR6", std::string("W+/W"));
    vars_.create("COLOR9", std::string("W+/"));
    vars_.create("COLOR18", true);
    vars_.create("NUM", 5);
    vars_.create("NEST", std::string("&color5,&color9"));
    vars_.create("PART", std::string("&col"));
    vars_.create("AMP", std::string("&"));
    vars_.create("_A", std::string("under"));
    vars_.create("A_1", std::string("a1"));
    vars_.create("EMPTY", std::string());
    // The calculator's saved setting, in a routine called from the one above.
    calc_.emplace(vars_, "CALC2");
    vars_.create("COLO", std::string("W/N,N/W,N/N,N/N,N/W"));
  }

  Variables vars_;
  Variables::Activation main_{vars_, "MAIN"};
  std::optional<Variables::Activation> calc_;
};

struct Case {
  const char* text;
  const char* expected;
};

TEST_F(TemplateTest, Expands) {
  const Case cases[] = {
      {"&color5", "W+/BG"},
      {"&COLOR5", "W+/BG"},
      {"&Color5", "W+/BG"},
      {"&color6,&color9", "W+/W,W+/"},
      {"&colo", "W/N,N/W,N/N,N/N,N/W"},  // COLO itself, never a prefix of COLOR1
      {"&colo,&color1", "W/N,N/W,N/N,N/N,N/W,W+/B"},
      // A full stop directly after the name goes with the reference.
      {"&color5.", "W+/BG"},
      {"&color5.x", "W+/BGx"},
      {"&color5..", "W+/BG."},
      {"&nope.", "&nope."},
      // References inside a value expand too, and the search starts again at the inserted
      // text, so a name may run on past it.
      {"&nest", "W+/BG,W+/"},
      {"&part.or5", "W+/BG"},
      {"&amp&color1", "&W+/B"},
      // Unknown names and values that are not texts stay.
      {"&color55", "&color55"},
      {"&COLO5", "&COLO5"},
      {"&color18", "&color18"},
      {"&num,&color5", "&num,W+/BG"},
      {"&unknown&color5", "&unknownW+/BG"},
      // What is no name at all.
      {"&", "&"},
      {"a & b", "a & b"},
      {"&&color5", "&W+/BG"},
      {"&1color", "&1color"},
      {"&_", "&_"},
      {"&_.", "&_."},
      {"&_a", "under"},
      {"&a_1!", "a1!"},
      {"&empty.end", "end"},
      {"", ""},
      {"sin referencias", "sin referencias"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand_template(c.text, vars_), c.expected) << c.text;
  }
}

TEST_F(TemplateTest, TheInnermostVariableIsTheOneExpanded) {
  {
    Variables::Activation inner(vars_, "BNOMCTA");
    vars_.create("color5", std::string("R/N"));
    EXPECT_EQ(expand_template("&color5,&color1", vars_), "R/N,W+/B");
  }
  EXPECT_EQ(expand_template("&color5,&color1", vars_), "W+/BG,W+/B");
}

TEST_F(TemplateTest, ASelfReferenceStopsAfterTheBound) {
  vars_.create("X", std::string("&x"));
  EXPECT_EQ(expand_template("&x", vars_), "&x");
  // A value that grows at every turn: the bound leaves the last reference in place.
  vars_.create("Y", std::string("a&y"));
  EXPECT_EQ(expand_template("&y.", vars_), std::string(kMaxTemplateExpansions, 'a') + "&y");
  // Two references to each other.
  vars_.create("P", std::string("&q"));
  vars_.create("Q", std::string("&p"));
  // Each turn swaps the name; the bound stops it after an exact number of turns.
  EXPECT_EQ(expand_template("<&p>", vars_), kMaxTemplateExpansions % 2 == 0 ? "<&p>" : "<&q>");
}

}  // namespace
}  // namespace catalogo
