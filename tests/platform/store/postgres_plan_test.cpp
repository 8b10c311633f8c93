// Every statement the server store reads records with runs, as the prepared (generic) plan
// the store's sessions end up with, on an index: no sequential scan and no sort, so that no
// movement, seek or fetch reads the table or holds it in memory.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/store/postgres/schema.h"
#include "platform/store/postgres_fixture.h"

namespace catalogo::pg_test {
namespace {

struct Planned {
  std::string what;
  std::string sql;
  std::string arguments;  // the EXECUTE's argument list
};

// The "Node Type"s and "Index Name"s of a JSON plan.
std::multiset<std::string> values_of(const std::string& plan, const char* name) {
  std::multiset<std::string> found;
  const std::regex pattern(std::string("\"") + name + "\": \"([^\"]+)\"");
  for (auto it = std::sregex_iterator(plan.begin(), plan.end(), pattern); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

class PgPlanTest : public PgTest {};

TEST_F(PgPlanTest, EveryReadIsAnIndexScanWithoutSortInItsGenericPlan) {
  auto connection = connect();
  connection->create_table(table_);
  // Enough rows, one in ten marked, for the planner to tell an index from a scan.
  std::vector<NewRecord> records;
  for (int n = 1; n <= 20000; ++n) {
    records.push_back(account(n, "", n % 10 == 0));
  }
  load(*connection, records);
  sql_->run("ANALYZE catcue");
  sql_->run("SET plan_cache_mode = force_generic_plan");

  const postgres::Schema statements(table_);
  std::vector<Planned> planned;
  const char* move_names[] = {"first", "last", "next",    "previous", "seek",
                              "head",  "tail", "forward", "backward", "window"};
  for (int order = 0; order <= 2; ++order) {
    for (auto visibility : {Visibility::VisibleOnly, Visibility::All}) {
      for (auto move : {postgres::Move::First, postgres::Move::Last, postgres::Move::Next, postgres::Move::Previous,
                        postgres::Move::Seek, postgres::Move::Head, postgres::Move::Tail, postgres::Move::Forward,
                        postgres::Move::Backward, postgres::Move::Window}) {
        if (order == 0 && move == postgres::Move::Seek) {
          continue;
        }
        std::string arguments;
        if (move == postgres::Move::Next || move == postgres::Move::Previous) {
          arguments = order == 0 ? "(5000)" : "('CUENTA 5000', 5000)";
        }
        if (move == postgres::Move::Seek) {
          arguments = "('cuenta 77')";
        }
        // A run of a page and a half: the generic plan must not guess a share of the table.
        if (move == postgres::Move::Head || move == postgres::Move::Tail) {
          arguments = "(35)";
        }
        if (move == postgres::Move::Forward || move == postgres::Move::Backward) {
          arguments = order == 0 ? "(5000, 35)" : "('CUENTA 5000', 5000, 35)";
        }
        // A browse's window: the rows above a record and a page below it.
        if (move == postgres::Move::Window) {
          arguments = order == 0 ? "(5000, 8, 17)" : "('CUENTA 5000', 5000, 8, 17)";
        }
        planned.push_back({std::string(move_names[static_cast<int>(move)]) + " in order " + std::to_string(order) +
                               (visibility == Visibility::All ? ", all rows" : ", visible rows"),
                           statements.move_sql(move, order, visibility), arguments});
      }
    }
    planned.push_back({"fetch in order " + std::to_string(order), statements.fetch_sql(order), "(5000)"});
    for (auto visibility : {Visibility::VisibleOnly, Visibility::All}) {
      // The record by its key (marked or not), the one after it on the index of its rows.
      planned.push_back({std::string("fetch with the next ") + (visibility == Visibility::All ? "row" : "visible row") +
                             " in order " + std::to_string(order),
                         statements.fetch_with_next_sql(order, visibility), "(5000)"});
    }
  }

  int serial = 0;
  for (const auto& statement : planned) {
    SCOPED_TRACE(statement.what + ": " + statement.sql);
    const std::string name = "planned_" + std::to_string(++serial);
    sql_->run("PREPARE " + name + " AS " + statement.sql);
    const std::string plan = sql_->value("EXPLAIN (FORMAT JSON) EXECUTE " + name + statement.arguments);
    const auto nodes = values_of(plan, "Node Type");
    EXPECT_EQ(nodes.count("Seq Scan"), 0u) << plan;
    EXPECT_EQ(nodes.count("Sort") + nodes.count("Incremental Sort"), 0u) << plan;
    EXPECT_EQ(nodes.count("Bitmap Heap Scan"), 0u) << plan;
    EXPECT_GE(nodes.count("Index Scan") + nodes.count("Index Only Scan"), 1u) << plan;
    // Reads of visible rows keep to the indexes that leave marked rows out.
    if (statement.what.ends_with("visible rows")) {
      for (const auto& index : values_of(plan, "Index Name")) {
        EXPECT_NE(index.find("_live_"), std::string::npos) << plan;
      }
    }
  }
}

}  // namespace
}  // namespace catalogo::pg_test
