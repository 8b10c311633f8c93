// A save on the server that loses its connection, on a server of the test's own reached
// through the latency proxy: the edit's description written before the link was cut (its
// answer lost), with the server stopped before it was written, and changed by another program
// while the server was down; the deletion's " Sí " with the server stopped. Each time the
// connection-lost box offers Retry, and Retry ends where the record as stored says: saved once,
// saved now, or the user told another changed it. Never a box with Quit alone.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <vterm.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "e2e/own_server.h"
#include "e2e/program_fixture.h"
#include "support/catalogue_fixture.h"
#include "support/latency_proxy.h"

namespace catalogo::e2e {
namespace {

using testing::Store;
using testing::TempCatalogue;

constexpr const char* kChanged = "Cuenta modificada por otro usuario";

bool box_shown(const VtScreen& screen) {
  const std::string all = screen.dump();
  return all.find("Connection lost") != std::string::npos && all.find("Retry") != std::string::npos;
}

// The first column of the first row `query` gives on account 1001, as the server holds it.
std::string stored(const std::string& uri, const std::string& query) {
  PGconn* conn = PQconnectdb(uri.c_str());
  PGresult* result = PQexec(conn, (query + " FROM catcue WHERE cuenta = '1001' AND subcuenta = '0000'").c_str());
  std::string value =
      PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 ? PQgetvalue(result, 0, 0) : "(no row)";
  PQclear(result);
  PQfinish(conn);
  return value;
}

// The program on a catalogue of 30 major accounts of the own server, through the proxy.
struct ProxiedBrowse {
  ProxiedBrowse()
      : catalogue(testing::numbered_majors(30), Store::Server),
        proxy(testing::LatencyProxy::upstream_of(catalogue.settings().database), std::chrono::microseconds(0)) {
    program = start(folder.path(),
                    {"--database", testing::LatencyProxy::uri_through(catalogue.settings().database, proxy.port())});
  }
  ::testing::AssertionResult at_browse() {
    if (!program->wait_for_text(1, "Conectado con ADS remoto", 20s)) return ::testing::AssertionFailure() << "no start";
    program->write(" ");
    if (!program->wait_for_text(7, "1001-0000-0000-0000")) return ::testing::AssertionFailure() << "no browse";
    return ::testing::AssertionSuccess();
  }
  std::string stored(const std::string& query) const { return e2e::stored(catalogue.settings().database, query); }

  Folder folder;
  TempCatalogue catalogue;
  testing::LatencyProxy proxy;
  std::unique_ptr<PtyProgram> program;
};

struct LostSave {
  const char* name;
  bool halt;              // the server stopped before the save, started again for Retry; else the link cut after it
  const char* meanwhile;  // a change another program makes before Retry ("" none)
  bool told_changed;      // the user is told another user changed the account
  const char* description;
  int revisions;  // the record's revisions since the edit opened
};
void PrintTo(const LostSave& c, std::ostream* out) { *out << c.name; }

class LostEditSave : public ::testing::TestWithParam<LostSave> {};

TEST_P(LostEditSave, RetryEndsAsTheStoredRecordSays) {
  if (!testing::server_available()) GTEST_SKIP() << "no test server (make test starts one)";
  const LostSave& c = GetParam();
  OwnServer server;
  ASSERT_TRUE(server.started());
  ProxiedBrowse browse;
  ASSERT_TRUE(browse.at_browse()) << browse.program->screen().dump();
  PtyProgram& program = *browse.program;
  const int before = std::stoi(browse.stored("SELECT revision"));

  program.write("\r");
  ASSERT_TRUE(program.wait_for_text(11, "Descripci\u00f3n :")) << program.screen().dump();
  program.write("Acreedores");
  ASSERT_TRUE(program.wait_for_text(11, "Acreedores")) << program.screen().dump();
  if (c.halt) {
    ASSERT_TRUE(server.control("halt"));
  } else {
    browse.proxy.cut_after_next_reply();
  }
  program.write("\r");
  ASSERT_TRUE(program.wait_for(box_shown)) << program.screen().dump();
  if (c.halt) ASSERT_TRUE(server.control("resume"));
  if (*c.meanwhile) {
    PGconn* conn = PQconnectdb(browse.catalogue.settings().database.c_str());
    PGresult* result =
        PQexec(conn, (std::string(c.meanwhile) + " WHERE cuenta = '1001' AND subcuenta = '0000'").c_str());
    ASSERT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
  }
  program.write("r");
  if (c.told_changed) {
    ASSERT_TRUE(program.wait_for_text(11, kChanged)) << program.screen().dump();
    program.write("\r");
  } else {
    // Saved: a major account's classification follows; Esc leaves it as it is.
    ASSERT_TRUE(program.wait_for_text(14, "Tipo")) << program.screen().dump();
    program.write("\x1b");
  }
  ASSERT_TRUE(program.wait_for_text(7, c.description)) << program.screen().dump();
  EXPECT_EQ(browse.stored("SELECT rtrim(descripcio)"), c.description);
  EXPECT_EQ(std::stoi(browse.stored("SELECT revision")), before + c.revisions) << "written once";
  program.write("\x1b");
  const auto status = program.wait_exit();
  ASSERT_TRUE(status) << program.screen().dump();
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostEditSave,
                         ::testing::Values(LostSave{"LandedBeforeTheLoss", false, "", false, "Acreedores", 1},
                                           LostSave{"NotLanded", true, "", false, "Acreedores", 1},
                                           LostSave{"ABalancePostedMeanwhile", true,
                                                    "UPDATE catcue SET carene = carene + 1", false, "Acreedores", 2},
                                           LostSave{"ChangedByAnotherMeanwhile", true,
                                                    "UPDATE catcue SET descripcio = 'Otra'", true, "Otra", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LostDeletion, TheYesAfterTheServerStoppedMarksTheAccountOnRetry) {
  if (!testing::server_available()) GTEST_SKIP() << "no test server (make test starts one)";
  OwnServer server;
  ASSERT_TRUE(server.started());
  ProxiedBrowse browse;
  ASSERT_TRUE(browse.at_browse()) << browse.program->screen().dump();
  PtyProgram& program = *browse.program;

  program.press_key(VTERM_KEY_DEL);
  ASSERT_TRUE(program.wait_for_text(16, "Cuenta :Cuenta 1")) << program.screen().dump();
  ASSERT_TRUE(server.control("halt"));
  program.write("s");
  ASSERT_TRUE(program.wait_for(box_shown)) << program.screen().dump();
  ASSERT_TRUE(server.control("resume"));
  program.write("r");
  ASSERT_TRUE(program.wait_for_text(5, "< Borrada >")) << program.screen().dump();
  EXPECT_EQ(browse.stored("SELECT deleted::text"), "true");
  program.write("\x1b");
  const auto status = program.wait_exit();
  ASSERT_TRUE(status) << program.screen().dump();
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
}

}  // namespace
}  // namespace catalogo::e2e
