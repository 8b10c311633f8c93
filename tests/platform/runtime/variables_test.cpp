// Variables and the call chain: what a routine creates is seen by the routines it calls, the
// innermost name wins, names ignore case, and everything goes when the routine returns.
#include "platform/runtime/variables.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace catalogo {
namespace {

TEST(Variables, CallersVariablesAreVisibleUntilTheyReturn) {
  Variables vars;
  Variables::Activation main_routine(vars, "MAIN");
  vars.create("NOMEMP", std::string("EMPRESA"));
  {
    Variables::Activation browse(vars, "CATBROW");
    vars.create("col", 3);
    ASSERT_NE(vars.get<std::string>("nomemp"), nullptr);
    EXPECT_EQ(*vars.get<std::string>("nomemp"), "EMPRESA");
    {
      Variables::Activation search(vars, "BNUMCTA");
      ASSERT_NE(vars.get<int>("COL"), nullptr);
      EXPECT_EQ(*vars.get<int>("Col"), 3);
    }
    EXPECT_NE(vars.find("COL"), nullptr);
  }
  EXPECT_EQ(vars.find("COL"), nullptr);
  EXPECT_NE(vars.find("NOMEMP"), nullptr);
}

TEST(Variables, InnermostNameWins) {
  Variables vars;
  Variables::Activation outer(vars, "MAIN");
  vars.create("COLOR5", std::string("W+/BG"));
  {
    Variables::Activation inner(vars, "CALC2");
    vars.create("color5", std::string("R/N"));
    EXPECT_EQ(*vars.get<std::string>("COLOR5"), "R/N");
  }
  EXPECT_EQ(*vars.get<std::string>("COLOR5"), "W+/BG");
}

TEST(Variables, CreateReplacesInTheSameRoutine) {
  Variables vars;
  Variables::Activation routine(vars, "MAIN");
  vars.create("x", 1);
  vars.create("X", std::string("uno"));
  EXPECT_EQ(vars.get<int>("x"), nullptr);  // another type now
  EXPECT_EQ(*vars.get<std::string>("x"), "uno");
}

TEST(Variables, AssignChangesTheVisibleOneOrCreatesInTheRunningRoutine) {
  Variables vars;
  Variables::Activation outer(vars, "MAIN");
  vars.create("FWORK", 1);
  {
    Variables::Activation inner(vars, "MODICAT");
    vars.assign("fwork", 2);  // the caller's variable
    vars.assign("NUEVA", 7);  // none visible: the running routine's
    EXPECT_EQ(*vars.get<int>("NUEVA"), 7);
  }
  EXPECT_EQ(*vars.get<int>("FWORK"), 2);
  EXPECT_EQ(vars.find("NUEVA"), nullptr);
}

TEST(Variables, GetOfAnotherTypeOrAnUnknownNameIsNull) {
  Variables vars;
  Variables::Activation routine(vars, "MAIN");
  vars.create("COLOR18", true);
  EXPECT_EQ(vars.get<std::string>("COLOR18"), nullptr);
  ASSERT_NE(vars.get<bool>("COLOR18"), nullptr);
  EXPECT_TRUE(*vars.get<bool>("COLOR18"));
  EXPECT_EQ(vars.find("COLOR1"), nullptr);
  const Variables& view = vars;
  EXPECT_NE(view.find("color18"), nullptr);
  EXPECT_EQ(view.get<int>("color18"), nullptr);
}

TEST(Variables, CreatingWithNoRoutineRunningThrows) {
  Variables vars;
  EXPECT_THROW(vars.create("X", 1), std::logic_error);
  EXPECT_THROW(vars.assign("X", 1), std::logic_error);
  EXPECT_EQ(vars.find("X"), nullptr);
}

TEST(Variables, CallChainListsTheRunningRoutineFirst) {
  Variables vars;
  EXPECT_TRUE(vars.call_chain().empty());
  Variables::Activation main_routine(vars, "MAIN");
  const int main_line = __LINE__ - 1;
  {
    Variables::Activation browse(vars, "CATBROW");
    const int browse_line = __LINE__ - 1;
    const auto chain = vars.call_chain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].routine, "CATBROW");
    EXPECT_EQ(chain[0].line, browse_line);
    EXPECT_EQ(chain[1].routine, "MAIN");
    EXPECT_EQ(chain[1].line, main_line);
    EXPECT_NE(chain[0].module.find("variables_test.cpp"), std::string::npos);
  }
  ASSERT_EQ(vars.call_chain().size(), 1u);
  EXPECT_EQ(vars.call_chain()[0].routine, "MAIN");
}

}  // namespace
}  // namespace catalogo
