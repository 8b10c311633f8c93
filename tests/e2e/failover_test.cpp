// A server that fails over: a primary with a synchronous standby of the test's own
// (scripts/pg-test-pair.sh), the database setting naming both (target_session_attrs=
// read-write). Two sessions are at work when the primary stops: a Retry before the standby
// is promoted says the connection is still lost and may be tried again; meanwhile export
// reads from the standby (read_database); once it is promoted, Retry goes on there, an edit
// open through the failover is saved there once, and the edit saved before it is there too.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <vterm.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/own_server.h"
#include "e2e/program_fixture.h"
#include "support/catalogue_fixture.h"

namespace catalogo::e2e {
namespace {

using testing::Store;
using testing::TempCatalogue;

bool box_shown(const VtScreen& screen) {
  const std::string all = screen.dump();
  return all.find("Connection lost") != std::string::npos && all.find("Retry") != std::string::npos;
}

// The connections the standby has taken so far, as its log tells them.
int standby_connections(const OwnServer& pair) {
  std::ifstream log(pair.folder() + "/standby/server.log");
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("connection authorized") != std::string::npos) ++count;
  }
  return count;
}

// Waits, for a bounded time, until the standby has taken more connections than `before`.
bool standby_tried(const OwnServer& pair, int before, PtyProgram& program) {
  return program.wait_for([&](const VtScreen&) { return standby_connections(pair) > before; });
}

// The description and revision of account 1001-0001 as the server that takes writes has it.
std::vector<std::string> stored(const std::string& uri) {
  PGconn* conn = PQconnectdb(uri.c_str());
  PGresult* result =
      PQexec(conn, "SELECT rtrim(descripcio), revision FROM catcue WHERE cuenta = '1001' AND subcuenta = '0001'");
  std::vector<std::string> row;
  if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
    row = {PQgetvalue(result, 0, 0), PQgetvalue(result, 0, 1)};
  }
  PQclear(result);
  PQfinish(conn);
  return row;
}

TEST(Failover, RetryGoesOnOnThePromotedStandbyAndNothingSavedIsLost) {
  if (!testing::server_available()) GTEST_SKIP() << "no test server (make test starts one)";
  OwnServer pair("pg-test-pair.sh");
  ASSERT_TRUE(pair.started());
  std::vector<testing::Account> accounts = testing::numbered_majors(3);
  accounts.insert(accounts.begin() + 1,
                  testing::Account{"1001", "0001", "0000", "0000", "Caja chica", "", "", "", false, {}});
  Folder folder;
  TempCatalogue catalogue(accounts, Store::Server);
  const std::string database = catalogue.settings().database;
  auto browser = start(folder.path(), {"--database", database});
  auto editor = start(folder.path(), {"--database", database});
  for (PtyProgram* program : {browser.get(), editor.get()}) {
    ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write(" ");
    ASSERT_TRUE(program->wait_for_text(7, "1001-0000-0000-0000")) << program->screen().dump();
  }

  // An edit saved before the failover: acknowledged, so on the standby as well.
  editor->press_key(VTERM_KEY_DOWN);
  editor->press_key(VTERM_KEY_ENTER);
  ASSERT_TRUE(editor->wait_for_text(11, "Descripci\u00f3n :")) << editor->screen().dump();
  editor->write("Fondo fijo");
  editor->press_key(VTERM_KEY_ENTER);
  ASSERT_TRUE(editor->wait_for([](const VtScreen& s) {
    return s.dump().find("Fondo fijo") != std::string::npos && s.dump().find("Descripci\u00f3n :") == std::string::npos;
  })) << editor->screen().dump();
  ASSERT_EQ(stored(database), (std::vector<std::string>{"Fondo fijo", "1"}));

  // An edit open, its lock taken, when the primary stops.
  editor->press_key(VTERM_KEY_ENTER);
  ASSERT_TRUE(editor->wait_for_text(11, "Descripci\u00f3n :")) << editor->screen().dump();
  ASSERT_TRUE(pair.control("halt"));

  // No server takes writes yet: Retry finds the standby still read-only and shows the box again.
  browser->press_key(VTERM_KEY_DOWN);
  ASSERT_TRUE(browser->wait_for(box_shown)) << browser->screen().dump();
  const int before = standby_connections(pair);
  browser->write("r");
  ASSERT_TRUE(standby_tried(pair, before, *browser));
  ASSERT_TRUE(browser->wait_for(box_shown)) << browser->screen().dump();

  // Read-only work goes on from the standby meanwhile (read_database); the database itself,
  // which must take writes, has no server.
  std::string reading = database;
  reading.replace(reading.find("target_session_attrs=read-write"), 31, "target_session_attrs=prefer-standby");
  const std::string csv = (folder.path() / "catalogo.csv").string();
  const PipeRun refused = run_without_terminal({kProgram, "--database", database, "export", csv}, {}, 60s);
  EXPECT_EQ(refused.status, ExitStatus::exit_code(1)) << refused.err;
  const PipeRun exported =
      run_without_terminal({kProgram, "--database", database, "--read-database", reading, "export", csv}, {}, 60s);
  ASSERT_EQ(exported.status, ExitStatus::exit_code(0)) << exported.err;
  std::ifstream in(csv);
  std::stringstream rows;
  rows << in.rdbuf();
  EXPECT_NE(rows.str().find("Fondo fijo"), std::string::npos) << rows.str();

  // Promoted, the standby takes the next Retry, and the browse goes on there.
  ASSERT_TRUE(pair.control("promote"));
  browser->write("r");
  ASSERT_TRUE(browser->wait_for([](const VtScreen& s) { return !box_shown(s); })) << browser->screen().dump();
  browser->press_key(VTERM_KEY_DOWN);
  ASSERT_TRUE(
      browser->wait_for([](const VtScreen& s) { return s.dump().find("Connection lost") == std::string::npos; }));

  // The edit open through the failover: its save meets the loss; after Retry it takes its
  // lock again on the new primary, finds the record as it read it, and is saved there, once.
  editor->write("Bancos MXN");
  editor->press_key(VTERM_KEY_ENTER);
  ASSERT_TRUE(editor->wait_for(box_shown)) << editor->screen().dump();
  editor->write("r");
  ASSERT_TRUE(editor->wait_for([](const VtScreen& s) {
    return s.dump().find("Bancos MXN") != std::string::npos &&
           s.dump().find("Descripci\u00f3n :") == std::string::npos && !box_shown(s);
  })) << editor->screen().dump();
  EXPECT_EQ(stored(database), (std::vector<std::string>{"Bancos MXN", "2"}));

  for (PtyProgram* program : {browser.get(), editor.get()}) {
    program->write("\x1b");
    const auto status = program->wait_exit();
    ASSERT_TRUE(status) << program->screen().dump();
    EXPECT_EQ(*status, ExitStatus::exit_code(0));
  }
}

}  // namespace
}  // namespace catalogo::e2e
