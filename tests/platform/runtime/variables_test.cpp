// Variables and the call chain: what a routine creates is seen by the routines it calls, the
// innermost name wins, names ignore case, and everything goes when the routine returns; a
// checked read of a missing variable is a run-time error for the handler; typed slots.
#include "platform/runtime/variables.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace catalogo {
namespace {

// Records what it is asked and answers Quit, as the default handler does when only Quit is
// offered; `chain` is the call chain at the moment of the error.
class QuittingHandler final : public ErrorHandler {
 public:
  explicit QuittingHandler(const Variables& vars) : vars_(vars) {}
  ErrorAction handle(const RuntimeError& error) override {
    seen.push_back(error.info());
    chain = vars_.call_chain();
    throw ProgramQuit(RuntimeError::first_line(error.info()));
  }
  std::vector<ErrorInfo> seen;
  std::vector<CallSite> chain;

 private:
  const Variables& vars_;
};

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

TEST(Variables, ValueReadsAndWritesTheVisibleVariable) {
  Variables vars;
  RethrowErrorHandler errors;
  Variables::Activation main_routine(vars, "MAIN");
  vars.create("FWORK", 1);
  {
    Variables::Activation inner(vars, "PANT");
    EXPECT_EQ(vars.value<int>("fwork", errors), 1);
    vars.value<int>("FWORK", errors) = 2;
  }
  EXPECT_EQ(*vars.get<int>("FWORK"), 2);
}

TEST(Variables, AFailedReadGoesToTheHandlerWithOnlyQuit) {
  struct Case {
    const char* what;
    bool create_as_text;  // else nothing of that name exists
    const char* first_line;
  };
  const Case cases[] = {
      {"missing", false, "Error VARIABLES/1  Variable does not exist: NOMEMP"},
      {"another type", true, "Error VARIABLES/2  Data type error: NOMEMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variables vars;
    QuittingHandler errors(vars);
    Variables::Activation main_routine(vars, "MAIN");
    if (c.create_as_text) vars.create("NOMEMP", std::string("Norvaldi"));
    Variables::Activation pant(vars, "PANT");
    EXPECT_THROW(vars.value<int>("nomemp", errors), ProgramQuit);
    ASSERT_EQ(errors.seen.size(), 1u);
    const ErrorInfo& info = errors.seen[0];
    EXPECT_EQ(info.kind, ErrorKind::Variable);
    EXPECT_EQ(RuntimeError::first_line(info), c.first_line);
    EXPECT_FALSE(info.can_retry);
    EXPECT_FALSE(info.can_default);
    EXPECT_NE(info.detail.english().find("NOMEMP"), std::string::npos) << info.detail.english();
    ASSERT_FALSE(errors.chain.empty());
    EXPECT_EQ(errors.chain[0].routine, "PANT");  // reported where the read failed
  }
}

TEST(Variables, AHandlerThatReturnsStillStopsTheRead) {
  // A handler breaking its contract (answering on an error that offers only Quit) must not
  // let the read go on with nothing to read.
  class Answering final : public ErrorHandler {
   public:
    ErrorAction handle(const RuntimeError&) override { return ErrorAction::Retry; }
  } errors;
  Variables vars;
  Variables::Activation routine(vars, "MAIN");
  EXPECT_THROW(vars.value<std::string>("CALIAS", errors), RuntimeError);
}

TEST(Variables, ASlotIsOneObjectSeenTypedByTheRoutinesCalled) {
  Variables vars;
  RethrowErrorHandler errors;
  Variables::Activation main_routine(vars, "MAIN");
  {
    Variables::Activation browse(vars, "CATBROW");
    auto& col = vars.create_slot<std::optional<std::string>>("COL");
    EXPECT_FALSE(col.has_value());
    for (int i = 0; i < 100; ++i) vars.create("V" + std::to_string(i), i);  // the slot stays put
    col = "CUENTA";
    {
      Variables::Activation search(vars, "BNUMCTA");
      auto& seen = vars.slot<std::optional<std::string>>("col", errors);
      EXPECT_EQ(&seen, &col);
      seen = "DESCRIPCIO";
    }
    EXPECT_EQ(col, "DESCRIPCIO");
    EXPECT_THROW(vars.slot<int>("COL", errors), RuntimeError);  // a slot of another type
  }
  EXPECT_THROW(vars.slot<std::optional<std::string>>("COL", errors), RuntimeError);  // gone with CATBROW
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
