// What each step of the browse's dialogs costs the store: the searches (F2, F3), the edit
// (Enter: its open, the description's and the classification's saves) and the deletion
// (Del: its question, " Sí "), each counted as the statements that reach the store and, on
// the server, as the round trips a latency proxy sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/catbrow.h"
#include "maintenance/browse_chart.h"
#include "platform/store/connect/open_connection.h"
#include "platform/terminal/key_codes.h"
#include "support/key_script.h"
#include "support/latency_proxy.h"
#include "support/recording_store.h"

namespace catalogo {
namespace {

using testing::case_on_store;
using testing::chart;
using testing::downs;
using testing::Keys;
using testing::OnStore;
using testing::typed;
using testing::operator+;

// CATBROW with the keys given, through a store that writes down its statements and, on the
// server, through a latency proxy (no delay) that counts the round trips.
struct CostRun {
  CostRun(const Keys& keys, testing::Store store, testing::LatencyProxy* proxy)
      : catalogue(chart(), store), runtime(false, [this, proxy](ConnectionSettings settings, bool create) {
          if (proxy) settings.database = testing::LatencyProxy::uri_through(settings.database, proxy->port());
          return std::make_unique<testing::RecordingConnection>(open_connection(settings, create), statements);
        }) {
    runtime.open(catalogue);
    for (const int k : keys) runtime.terminal.key(k);
    try {
      CATBROW(runtime.rt);
    } catch (const ScriptExhausted&) {
    }
  }
  testing::TempCatalogue catalogue;
  std::vector<std::string> statements;
  testing::TestRuntime runtime;
  testing::MainVariables shared{runtime};
};

// A dialog step: the keys to where it starts, its last key, and the statements (and round
// trips) that key costs.
struct CostCase {
  const char* name;
  Keys before;
  int last;
  int statements;
};

std::ostream& operator<<(std::ostream& out, const CostCase& c) { return out << c.name; }

class DialogCost : public OnStore<CostCase> {};

// Every statement used once first, as the server's session prepares each on its first use:
// a search of each kind, the jumps to both ends, an edit of a description (the last
// account, Bancos, becomes Zancos), a classification (CAJA becomes Orden|Ninguno|Deudora) and
// a deletion (of Zancos); then back to the top.
const Keys& warm() {
  static const Keys keys =
      Keys{key::kF3} + typed("cuenta 2") + Keys{key::kEnter, key::kF2} + typed("1010000000000000") + Keys{key::kF2} +
      Keys(4, key::kEnter) + Keys{'x', key::kCtrlPgDn, key::kCtrlPgUp} + Keys{key::kCtrlPgDn, key::kEnter} +
      typed("Z") + Keys{key::kEnter, key::kUp, key::kUp, key::kEnter, key::kEnter, key::kEnd} + Keys(3, key::kEnter) +
      Keys{key::kDown, key::kDown, key::kDel, key::kEnter} + Keys{key::kCtrlPgUp};
  return keys;
}

// The step's cost is what the run with its last key costs beyond the same run without it.
TEST_P(DialogCost, AStepCostsItsStatements) {
  const CostCase& c = param();
  std::unique_ptr<testing::LatencyProxy> proxy;
  if (store() == testing::Store::Server) {
    proxy = std::make_unique<testing::LatencyProxy>(
        testing::LatencyProxy::upstream_of(std::getenv("CATALOGO_TEST_PG_URI")), std::chrono::microseconds(0));
  }
  const std::uint64_t start = proxy ? proxy->round_trips() : 0;
  const CostRun without(warm() + c.before, store(), proxy.get());
  const std::uint64_t between = proxy ? proxy->round_trips() : 0;
  const CostRun with(warm() + c.before + Keys{c.last}, store(), proxy.get());
  const std::uint64_t end = proxy ? proxy->round_trips() : 0;
  ASSERT_GE(with.statements.size(), without.statements.size());
  const std::vector<std::string> step(with.statements.begin() + static_cast<std::ptrdiff_t>(without.statements.size()),
                                      with.statements.end());
  EXPECT_EQ(static_cast<int>(step.size()), c.statements) << ::testing::PrintToString(step);
  if (proxy) {
    EXPECT_EQ(static_cast<std::int64_t>(end - between) - static_cast<std::int64_t>(between - start), c.statements)
        << "round trips";
  }
}

// The searches. Found: the account and the rows the browse redraws around it in one read
// (and, when the redraw meets the end of the table, the record count of its end of file, as
// Down on the last account reads it); a miss in one; the key after a miss, nothing having
// moved, none. After a search in the other order the browse is redrawn in the new one (the
// current account's key in it, and the rows around it).
INSTANTIATE_TEST_SUITE_P(
    Searches, DialogCost,
    ::testing::Combine(
        ::testing::Values(
            CostCase{"F2Found", downs(3) + Keys{key::kF2} + typed("101000000000000"), '0', 1},
            CostCase{"F2FoundNearTheEnd", downs(3) + Keys{key::kF2} + typed("110100010000000"), '0', 2},
            CostCase{"F2Miss", downs(3) + Keys{key::kF2} + Keys(3, key::kEnter), key::kEnter, 1},
            CostCase{"F2KeyAfterAMiss", downs(3) + Keys{key::kF2} + Keys(4, key::kEnter), 'x', 0},
            CostCase{"F3Found", downs(3) + Keys{key::kF3} + typed("cuenta 1"), key::kEnter, 1},
            CostCase{"F2FoundAfterF3",
                     Keys{key::kF3} + typed("cuenta 1") + Keys{key::kEnter, key::kF2} + typed("100500000000000"), '0',
                     1},
            CostCase{"F2KeyAfterAMissAfterF3",
                     Keys{key::kF3} + typed("cuenta 1") + Keys{key::kEnter, key::kF2} + Keys(4, key::kEnter), 'x', 2}),
        testing::each_store()),
    case_on_store<CostCase>);

// The edit. Enter locks the account and reads it in one; a save takes the lock (kept from
// the open), writes, reads the account back and lets the lock go in one, and the browse's
// row is redrawn from what it read back. With nothing to save the lock is let go and the
// row read again. The lists wait without the lock; their choice is saved in one.
const Keys kSubaccount = {key::kCtrlPgDn};  // 1101-0001, Caja chica, the last account after the warm-up
const Keys kMajor = downs(3);               // 1004, Cuenta 4, blank classification
INSTANTIATE_TEST_SUITE_P(
    Edit, DialogCost,
    ::testing::Combine(
        ::testing::Values(
            CostCase{"Open", kMajor, key::kEnter, 1},
            CostCase{"DescriptionSaved", kSubaccount + Keys{key::kEnter} + typed("X"), key::kEnter, 1},
            CostCase{"DescriptionOfAMajorSaved", kMajor + Keys{key::kEnter} + typed("X"), key::kEnter, 1},
            CostCase{"DescriptionUnchanged", kSubaccount + Keys{key::kEnter}, key::kEnter, 2},
            CostCase{"DescriptionLeftWithEsc", kSubaccount + Keys{key::kEnter} + typed("X"), key::kEsc, 2},
            CostCase{"DescriptionUnchangedBeforeTheLists", kMajor + Keys{key::kEnter}, key::kEnter, 1},
            CostCase{"ClassificationSaved",
                     kMajor + Keys{key::kEnter, key::kEnter, key::kEnd, key::kEnter, key::kEnter}, key::kEnter, 1},
            CostCase{"ClassificationSavedAfterTheQuestion", kMajor + Keys(5, key::kEnter), 'N', 1},
            CostCase{"ListsLeftWithEsc", kMajor + Keys{key::kEnter, key::kEnter}, key::kEsc, 1}),
        testing::each_store()),
    case_on_store<CostCase>);

// The deletion. Del reads the account and the one after it (the subordinate and the
// movement checks) in one, in whatever order the browse was; " Sí " takes the lock, marks the
// account while it and the one after it are as the question read them, reads them back and
// lets the lock go in one, and the browse's row is redrawn from what it read back. " No "
// leaves everything as it is: the row is read again.
const Keys kDeletable = downs(2);                          // 1003, Cuenta 3
const Keys kWithSubaccounts = {key::kCtrlPgDn, key::kUp};  // 1101, CAJA
INSTANTIATE_TEST_SUITE_P(
    Deletion, DialogCost,
    ::testing::Combine(::testing::Values(CostCase{"Question", kDeletable, key::kDel, 1},
                                         CostCase{"QuestionInDescriptionOrder",
                                                  Keys{key::kF3} + typed("cuenta 1") + Keys{key::kEnter}, key::kDel, 1},
                                         CostCase{"Refused", kWithSubaccounts, key::kDel, 1},
                                         CostCase{"Si", kDeletable + Keys{key::kDel}, key::kEnter, 1},
                                         CostCase{"No", kDeletable + Keys{key::kDel}, 'N', 1}),
                       testing::each_store()),
    case_on_store<CostCase>);

}  // namespace
}  // namespace catalogo
