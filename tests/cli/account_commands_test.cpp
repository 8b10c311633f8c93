// add, undelete and init --template sat for scripts, on each store: a script's steps, each
// one line on standard output and exit 0, or one line on standard error and exit 1, with the
// screen's messages; the SAT starting chart then checked clean and written as the SAT's
// catalogue (which export checks against the SAT's schema before writing it).
#include <gtest/gtest.h>

#include <sstream>

#include "catalog/catcue.h"
#include "cli/cli.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/postgres_fixture.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

struct Step {
  std::vector<std::string> arguments;
  int exit_code;
  std::string out;
  std::string err;
};

// Runs the steps in order on `database`, each against its expected lines.
void run_script(const std::string& database, const std::vector<Step>& steps) {
  const ManualClock clock({{2026, 12, 22}, {9, 0, 0, 0}});
  SettingsEnvironment environment;
  environment.read_file = [](const std::string&) { return std::optional<ConfigFileContents>(); };
  for (const auto& step : steps) {
    std::string line;
    for (const auto& a : step.arguments) line += a + " ";
    SCOPED_TRACE(line);
    std::ostringstream out, err;
    CliContext context{environment, clock, out, err};
    std::vector<std::string> arguments = step.arguments;
    arguments.insert(arguments.end(), {"--database", database});
    EXPECT_EQ(run_cli(arguments, context), step.exit_code);
    EXPECT_EQ(out.str(), step.out);
    EXPECT_EQ(err.str(), step.err);
  }
}

constexpr const char* kControl =
    "catalogo: 1101-0003-0000-0000: The description holds a control character (a tab or a line break, say)\n";

const std::vector<Step>& script() {
  static const std::vector<Step> steps = {
      {{"init"}, 0, "The account table is ready.\n", ""},
      {{"add", "1101-0001", "Caja general"}, 1, "", "catalogo: 1101-0001-0000-0000: No existe la cuenta de mayor\n"},
      // A major account's classification: what is missing, or the value the lists do not offer.
      {{"add", "1101", "Caja"},
       1,
       "",
       "catalogo: 1101-0000-0000-0000: A major account needs --tipo, --subtipo and --naturaleza; missing: --tipo, "
       "--subtipo, --naturaleza\n"},
      {{"add", "1101", "Caja", "--tipo", "Activo", "--naturaleza", "Deudora"},
       1,
       "",
       "catalogo: 1101-0000-0000-0000: A major account needs --tipo, --subtipo and --naturaleza; missing: "
       "--subtipo\n"},
      {{"add", "1101", "Caja", "--tipo", "Activo", "--subtipo", "Ingreso", "--naturaleza", "Deudora"},
       1,
       "",
       "catalogo: 1101-0000-0000-0000: SUBTIPO \"Ingreso\" is not one of \"Fijo\", \"Circulante\", \"Diferido\" (of "
       "\"Activo\")\n"},
      {{"add", "1101", "Caja", "--tipo", "Activa", "--subtipo", "Circulante", "--naturaleza", "Deudora"},
       1,
       "",
       "catalogo: 1101-0000-0000-0000: TIPO \"Activa\" is not one of \"Activo\", \"Pasivo\", \"Capital\", "
       "\"Resultado\", \"Orden\"\n"},
      {{"add", "1101", "Caja", "--tipo", "Activo", "--subtipo", "Circulante", "--naturaleza", "Deudora", "--codagrup",
        "101"},
       0,
       "Account 1101-0000-0000-0000 added: Caja.\n",
       ""},
      {{"add", "1101-1", "Caja general"}, 0, "Account 1101-0001-0000-0000 added: Caja general.\n", ""},
      {{"add", "1101-7", "Caja", "--tipo", "Activo"},
       1,
       "",
       "catalogo: 1101-0007-0000-0000: A subaccount takes no --tipo, --subtipo or --naturaleza: only its major account "
       "is classified\n"},
      {{"add", "1101-7", "Caja", "--naturaleza", "Deudora"},
       1,
       "",
       "catalogo: 1101-0007-0000-0000: A subaccount takes no --tipo, --subtipo or --naturaleza: only its major account "
       "is classified\n"},
      {{"add", "1101000100000000", "Otra"}, 1, "", "catalogo: 1101-0001-0000-0000: La cuenta ya existe\n"},
      {{"add", "1101-0002", "Caja de Águila"}, 0, "Account 1101-0002-0000-0000 added: Caja de Aguila.\n", ""},
      {{"add", "1101-0-1", "Fondo"}, 1, "", "catalogo: 1101-0000-0001-0000: No se permite un nivel después de 0000\n"},
      {{"add", "1101-0003", " "}, 1, "", "catalogo: 1101-0003-0000-0000: Falta la descripción\n"},
      {{"add", "1101-00033", "Fondo"}, 1, "", "catalogo: 1101-00033: Número de cuenta no válido\n"},
      {{"add", "1101-0003", "Fondo", "--codagrup", "999"},
       1,
       "",
       "catalogo: 1101-0003-0000-0000: Código agrupador no válido\n"},
      {{"add", "1101-0003", "Una descripción de más de treinta letras"},
       1,
       "",
       "catalogo: 1101-0003-0000-0000: The description is longer than 30 characters\n"},
      {{"add", "1101-0003", "Caja \u20ac"},
       1,
       "",
       "catalogo: 1101-0003-0000-0000: The description holds a character that code page 437 cannot show\n"},
      // Control characters, typed or as the symbols the screen shows them as (\u25cb: the tab's).
      {{"add", "1101-0003", "Fondo\tfijo"}, 1, "", kControl},
      {{"add", "1101-0003", "Fondo\nfijo"}, 1, "", kControl},
      {{"add", "1101-0003", "Fondo\x7f"}, 1, "", kControl},
      {{"add", "1101-0003", "Fondo\u25cb"}, 1, "", kControl},
      {{"undelete", "1101-0001"}, 1, "", "catalogo: 1101-0001-0000-0000: La cuenta no está borrada\n"},
      {{"undelete", "1101-0009"}, 1, "", "catalogo: 1101-0009-0000-0000: No hay cuenta borrada con ese número\n"},
  };
  return steps;
}

std::vector<Step> chart_script(const std::string& xml) {
  return {
      {{"init", "--template", "sat"},
       0,
       "The account table is ready; 343 accounts loaded (0 marked as deleted).\n",
       ""},
      {{"check"}, 0, "No findings.\n", ""},
      {{"export", "--sat", "--rfc", "ABC010101AB1", "--mes", "01", "--anio", "2027", xml},
       0,
       "343 accounts written to the SAT catalogue " + xml + ".\n",
       ""},
      {{"init", "--template", "sat"},
       1,
       "",
       "catalogo: the table CATCUE already holds 343 accounts; init loads accounts only into an empty table\n"},
      // A subaccount of the chart's Bancos, with its grouping code.
      {{"add", "1102-0003", "Banco del Bajío"}, 0, "Account 1102-0003-0000-0000 added: Banco del Bajío.\n", ""},
      // A subaccount is a level the SAT's catalogue reports: sent before, it is to be sent again.
      {{"check"},
       0,
       "warning: the chart of accounts must be sent to the SAT again: 1 account of its reported levels changed since "
       "the last recorded sending: 1102-0003-0000-0000\n",
       ""},
  };
}

TEST(AccountCommands, TheSatChartOnTheEmbeddedStore) {
  testing::TempFolder folder("catalogo-chart");
  run_script((folder.path() / "catalogo.db").string(), chart_script((folder.path() / "catalogo.xml").string()));
}

TEST(AccountCommands, AScriptOnTheEmbeddedStore) {
  testing::TempFolder folder("catalogo-add");
  const std::string database = (folder.path() / "catalogo.db").string();
  run_script(database, script());
  {
    // Deleted as the screen deletes it.
    auto connection = open_connection({database, "", ""}, false);
    auto store = connection->open_table(catcue_table());
    ASSERT_TRUE(store->try_lock(3));
    store->set_deleted(3, store->fetch(3, 0)->revision, true);
  }
  run_script(database,
             {{{"undelete", "1101-0002"}, 0, "Account 1101-0002-0000-0000 is no longer marked as deleted.\n", ""}});
}

class ServerAccountCommands : public pg_test::PgTest {};

TEST_F(ServerAccountCommands, AScriptOnTheServerStore) {
  run_script(settings().database, script());
  // Deleted by another program, then back.
  sql_->run("UPDATE catcue SET deleted = true WHERE subcuenta = '0002'");
  run_script(settings().database,
             {{{"undelete", "1101-0002"}, 0, "Account 1101-0002-0000-0000 is no longer marked as deleted.\n", ""}});
}

TEST_F(ServerAccountCommands, TheSatChartOnTheServerStore) {
  testing::TempFolder folder("catalogo-chart");
  run_script(settings().database, chart_script((folder.path() / "catalogo.xml").string()));
}

}  // namespace
}  // namespace catalogo
