// Many companies on one server through the command line: init makes each company's schema,
// companies lists those the user may read (schema, name, RFC, accounts), a user without
// rights on a company is told so naming it, a company that is not there is named too,
// history, exports and the SAT files stay in their company, and the embedded store refuses a
// company setting (there a company is a file). Skipped without the test server, but for the
// embedded store's case.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "cli/command_line_run.h"
#include "support/catalogue_fixture.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

testing::CommandLineOutcome run(const std::map<std::string, std::string>& variables,
                                const std::vector<std::string>& arguments) {
  return testing::run_command_line(arguments, variables);
}

// The line of `listing` that begins with the schema, or "".
std::string line_of(const std::string& listing, const std::string& schema) {
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(schema + " ")) return line;
  }
  return "";
}

class Companies : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::server_available()) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    const std::string prefix = testing::unique_name("companies");
    norte_ = prefix + "_norte";
    sur_ = prefix + "_sur";
    owner_ = {{"CATALOGO_DATABASE", std::getenv("CATALOGO_TEST_PG_URI")}};
    reader_ = owner_;
    reader_["CATALOGO_USER"] = std::getenv("CATALOGO_TEST_PG_READER_USER");
  }
  void TearDown() override {
    for (const auto& schema : made_) testing::run_on_server("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
  }
  testing::CommandLineOutcome init(const std::string& schema, std::vector<std::string> more) {
    made_.push_back(schema);
    more.insert(more.begin(), {"init", "--company", schema});
    return run(owner_, more);
  }

  std::string norte_, sur_;
  std::map<std::string, std::string> owner_, reader_;
  std::vector<std::string> made_;
};

TEST_F(Companies, InitMakesEachCompanyAndCompaniesListsThoseTheUserMayRead) {
  ASSERT_EQ(init(norte_, {"--demo", "--empresa", "Comercial del Norte, S.A.", "--rfc", "CNO010101AB1"}).code, 0);
  ASSERT_EQ(init(sur_, {"--empresa", "Abarrotes del Sur"}).code, 0);

  const auto listed = run(owner_, {"companies"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_TRUE(listed.out.starts_with("SCHEMA ")) << listed.out;
  const std::string norte = line_of(listed.out, norte_);
  EXPECT_NE(norte.find(" Comercial del Norte, S.A. "), std::string::npos) << listed.out;
  EXPECT_NE(norte.find(" CNO010101AB1 "), std::string::npos) << norte;
  EXPECT_TRUE(norte.ends_with(" 211")) << norte;
  const std::string sur = line_of(listed.out, sur_);
  EXPECT_NE(sur.find(" Abarrotes del Sur "), std::string::npos) << listed.out;
  EXPECT_TRUE(sur.ends_with(" 0")) << sur;

  // Each command works in its own company.
  auto company = owner_;
  company["CATALOGO_COMPANY"] = sur_;
  EXPECT_EQ(run(company, {"company"}).out, "Company: Abarrotes del Sur\nRFC: (none kept)\n");

  // A reader with rights on one company only sees that one, and is told about the other.
  const std::string reader = std::getenv("CATALOGO_TEST_PG_READER_USER");
  testing::run_on_server("GRANT USAGE ON SCHEMA " + norte_ + " TO " + reader +
                         "; GRANT SELECT ON ALL TABLES IN SCHEMA " + norte_ + " TO " + reader);
  const auto seen = run(reader_, {"companies"});
  ASSERT_EQ(seen.code, 0) << seen.err;
  EXPECT_NE(line_of(seen.out, norte_), "") << seen.out;
  EXPECT_EQ(line_of(seen.out, sur_), "") << seen.out;

  const auto denied = run(reader_, {"check", "--company", sur_});
  EXPECT_EQ(denied.code, 1);
  EXPECT_NE(denied.err.find("the role " + reader + " may not read the company \"" + sur_ + "\""), std::string::npos)
      << denied.err;
  EXPECT_EQ(denied.err.find("does not exist"), std::string::npos) << denied.err;
  EXPECT_EQ(std::count(denied.err.begin(), denied.err.end(), '\n'), 1) << denied.err;
  EXPECT_EQ(run(reader_, {"check", "--company", norte_}).err.find("may not read"), std::string::npos);
}

// One statement on a connection of the test's own, which stays open across calls: its first
// value, "" for none, or the error.
std::string ask(PGconn* conn, const std::string& sql) {
  PGresult* result = PQexec(conn, sql.c_str());
  const auto status = PQresultStatus(result);
  std::string answer;
  if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
    answer = PQgetvalue(result, 0, 0);
  } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    answer = std::string("ERROR ") + PQresultErrorMessage(result);
  }
  PQclear(result);
  return answer;
}

// Another session drops a company while the listing reads it: the listing waits on the
// dropped tables' lock between its two statements, then goes on without that company.
TEST_F(Companies, ACompanyDroppedWhileTheListingReadsItIsLeftOut) {
  ASSERT_EQ(init(norte_, {"--empresa", "Comercial del Norte"}).code, 0);
  ASSERT_EQ(init(sur_, {"--empresa", "Abarrotes del Sur"}).code, 0);
  PGconn* dropper = PQconnectdb(std::getenv("CATALOGO_TEST_PG_URI"));
  ASSERT_EQ(PQstatus(dropper), CONNECTION_OK) << PQerrorMessage(dropper);
  PQsetNoticeProcessor(
      dropper, [](void*, const char*) {}, nullptr);
  // The company's tables, named before the drop hides them from this session.
  const std::string tables = ask(dropper,
                                 "SELECT string_agg(c.oid::text, ',') FROM pg_class c JOIN pg_namespace n "
                                 "ON n.oid = c.relnamespace WHERE n.nspname = '" +
                                     sur_ + "'");
  ASSERT_EQ(ask(dropper, "BEGIN"), "");
  ASSERT_EQ(ask(dropper, "DROP SCHEMA " + sur_ + " CASCADE"), "");

  testing::CommandLineOutcome listed;
  std::thread listing([&] { listed = run(owner_, {"companies"}); });
  // Until the listing waits for the lock the uncommitted drop holds on the company's tables.
  const std::string waiting = "SELECT count(*) FROM pg_locks WHERE NOT granted AND relation IN (" + tables + ")";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ask(dropper, waiting) == "0" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool waited = ask(dropper, waiting) != "0";
  EXPECT_EQ(ask(dropper, "COMMIT"), "");
  listing.join();
  PQfinish(dropper);

  ASSERT_TRUE(waited) << "the listing never waited on the dropped company";
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(line_of(listed.out, norte_), "") << listed.out;
  EXPECT_EQ(line_of(listed.out, sur_), "") << listed.out;
}

TEST_F(Companies, ACompanyThatIsNotThereIsNamedAndOnlyInitMakesIt) {
  const auto missing = run(owner_, {"check", "--company", norte_});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("there is no company \"" + norte_ + "\" on the server"), std::string::npos) << missing.err;
  EXPECT_EQ(run(owner_, {"companies"}).out.find(norte_), std::string::npos);
}

TEST_F(Companies, HistoryExportsAndTheSatFilesStayInTheirCompany) {
  ASSERT_EQ(init(norte_, {"--demo", "--empresa", "Comercial del Norte, S.A.", "--rfc", "CNO010101AB1"}).code, 0);
  ASSERT_EQ(init(sur_, {"--empresa", "Abarrotes del Sur", "--rfc", "ASU010101AB1"}).code, 0);
  auto norte = owner_;
  norte["CATALOGO_COMPANY"] = norte_;
  auto sur = owner_;
  sur["CATALOGO_COMPANY"] = sur_;
  const auto added = run(sur, {"add", "1101", "Caja del Sur", "--tipo", "Activo", "--subtipo", "Circulante",
                               "--naturaleza", "Deudora", "--codagrup", "101"});
  ASSERT_EQ(added.code, 0) << added.err;

  EXPECT_NE(run(sur, {"history"}).out.find("Caja del Sur"), std::string::npos);
  EXPECT_EQ(run(norte, {"history"}).out.find("Caja del Sur"), std::string::npos);

  testing::TempFolder folder{"catalogo-companies"};
  const std::string csv = (folder.path() / "catalogo.csv").string();
  EXPECT_TRUE(run(sur, {"export", csv}).out.starts_with("1 account exported")) << run(sur, {"export", csv}).err;
  EXPECT_TRUE(run(norte, {"export", csv}).out.starts_with("211 accounts exported"));

  // Each company's SAT catalogue under its own RFC's name.
  const std::string into = folder.path().string() + "/";
  for (const auto& [variables, file] :
       {std::pair{sur, "ASU010101AB1202601CT.xml"}, std::pair{norte, "CNO010101AB1202601CT.xml"}}) {
    const auto sent = run(variables, {"export", "--sat", "--mes", "01", "--anio", "2026", into});
    EXPECT_EQ(sent.code, 0) << sent.err;
    EXPECT_TRUE(std::filesystem::exists(folder.path() / file)) << file;
  }
}

TEST(CompanySetting, IsASchemaNameAndTheEmbeddedStoreRefusesIt) {
  testing::TempFolder folder{"catalogo-company"};
  const std::string file = (folder.path() / "catalogo.db").string();
  ASSERT_EQ(run({}, {"init", "--database", file}).code, 0);
  const auto refused = run({{"CATALOGO_COMPANY", "norte"}}, {"check", "--database", file});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("on the embedded store a company is a file of its own"), std::string::npos) << refused.err;
  // The embedded store lists its one company, the file's.
  const auto listed = run({}, {"companies", "--database", file});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_TRUE(line_of(listed.out, file).ends_with(" 0")) << listed.out;
  for (const std::string& bad :
       std::vector<std::string>{"Norte", "1norte", "pg_norte", "norte;drop", "nor te", std::string(64, 'a')}) {
    const auto wrong = run({}, {"check", "--database", file, "--company", bad});
    EXPECT_EQ(wrong.code, 1) << bad;
    // A name longer than a message quotes is cut short in it.
    const std::string shown = bad.size() > 40 ? bad.substr(0, 40) + "\"..." : bad + "\"";
    EXPECT_EQ(wrong.err, "catalogo: company \"" + shown +
                             " is not a schema name (a lower-case letter or _, then lower-case letters, digits or _, "
                             "at most 63, not beginning with pg_)\n");
  }
}

}  // namespace
}  // namespace catalogo
