// The real executable, run as a user runs it: exit codes, the one-line errors, the help, and
// the settings reaching the store. Each run gets its own folder as its current folder and
// home, and an environment of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "platform/store/backend.h"
#include "platform/store/connect/open_connection.h"
#include "support/catalogue_fixture.h"
#include "support/temp_folder.h"

namespace catalogo {
namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { environment_ = {{"HOME", folder_.string()}, {"PATH", "/usr/bin:/bin"}}; }

  Outcome run(const std::vector<std::string>& arguments) const {
    const auto out_path = folder_ / ".out";
    const auto err_path = folder_ / ".err";
    std::vector<std::string> argv_text = {CATALOGO_BINARY};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_text;
    env_text.reserve(environment_.size());
    for (const auto& [name, value] : environment_) env_text.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    for (auto& e : env_text) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0 || ::chdir(folder_.c_str()) != 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    Outcome result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    }
    result.out = contents(out_path);
    result.err = contents(err_path);
    return result;
  }

  std::string write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    auto path = folder_ / name;
    std::ofstream(path) << text;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
    return path.string();
  }

  std::int64_t accounts_in(const std::string& name) const {
    ConnectionSettings settings;
    settings.database = (folder_ / name).string();
    return open_connection(settings, false)->row_count(catcue_table());
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(folder_ / name); }

  testing::TempFolder temp_{"catalogo-binary"};
  const std::filesystem::path& folder_ = temp_.path();
  std::map<std::string, std::string> environment_;
};

// A failure: a non-zero code and exactly one line on standard error, nothing on standard output.
void expect_one_line_failure(const Outcome& run, int code, const std::string& message) {
  EXPECT_EQ(run.exit_code, code);
  EXPECT_EQ(run.err, "catalogo: " + message + "\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(BinaryTest, HelpAndVersionExitZero) {
  auto help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  for (const char* part : {"Usage: catalogo", "init", "import", "--database", "--user", "--config", "CATALOGO_PASSWORD",
                           "There is no --password option"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  auto version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "catalogo " CATALOGO_VERSION "\n");
  auto import_help = run({"import", "--help"});
  EXPECT_EQ(import_help.exit_code, 0);
  EXPECT_NE(import_help.out.find("--codepage"), std::string::npos);
}

TEST_F(BinaryTest, ThePasswordIsNeverTakenFromTheCommandLine) {
  const std::string message =
      "there is no --password option (a command line is visible to every user); use CATALOGO_PASSWORD or the config "
      "file";
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--password", "Xy9secret", "init"}, {"init", "--password=Xy9secret"}, {"--password", "Xy9secret"}}) {
    SCOPED_TRACE(arguments.front());
    expect_one_line_failure(run(arguments), 2, message);
  }
  EXPECT_FALSE(exists("catalogo.db"));
}

// The parser's own wording is its own; what matters is the code, the one line and what it names.
TEST_F(BinaryTest, MistakesInTheCommandLineExitTwoWithOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  const std::vector<Case> cases = {
      {{"import"}, "FILE"},
      {{"init", "--demo", "--generate", "5"}, "--generate"},
      {{"init", "--generate", "0"}, "--generate"},
      {{"import", "a.dbf", "--codepage", "866"}, "--codepage"},
      {{"export"}, "FILE"},
      {{"exportar", "x.csv"}, "exportar"},
      {{"import", "a.csv", "--encoding", "latin1"}, "--encoding"},
      {{"export", "x.xml", "--rfc", "ABC010101AB1"}, "--sat"},
      {{"export", "x.xml", "--sat", "--rfc", "ABC010101AB1", "--mes", "01"}, "--anio"},
      {{"export", "x.xml", "--sat", "--rfc", "ABC010101AB1", "--mes", "13", "--anio", "2026"}, "--mes \"13\""},
      {{"export", "x.xml", "--balanza", "--rfc", "ABC010101AB1", "--mes", "01"}, "--anio"},
      {{"export", "x.xml", "--balanza", "--rfc", "ABC0101", "--mes", "14", "--anio", "2026"}, "--rfc \"ABC0101\""},
      {{"export", "x.xml", "--balanza", "--rfc", "ABC010101AB1", "--mes", "14", "--anio", "2026"}, "--mes \"14\""},
      {{"export", "x.xml", "--balanza", "--rfc", "ABC010101AB1", "--mes", "01", "--anio", "2026", "--tipo", "C"},
       "--fecha-mod"},
      {{"export", "x.xml", "--sat", "--balanza", "--rfc", "ABC010101AB1", "--mes", "01", "--anio", "2026"},
       "--balanza"},
      {{"export", "x.xml", "--tipo", "N"}, "--balanza"},
      {{"export", "x.xml", "--zip"}, "--zip"},
      {{"--databse", "x.db"}, "--databse"},
  };
  const std::string hint = " (catalogo --help shows the usage)\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.named);
    auto result = run(c.arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("catalogo: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    ASSERT_GE(result.err.size(), hint.size());
    EXPECT_EQ(result.err.substr(result.err.size() - hint.size()), hint);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  EXPECT_FALSE(exists("catalogo.db"));
}

// Whether the system has the Spanish locale the messages' tests run in (make deps makes it).
bool has_spanish_locale() {
  const std::string before = std::setlocale(LC_MESSAGES, nullptr);
  const bool has = std::setlocale(LC_MESSAGES, "es_MX.UTF-8") != nullptr;
  std::setlocale(LC_MESSAGES, before.c_str());
  return has;
}

// The messages a new user meets first, word for word, in English and, under a Spanish
// locale, in Spanish.
struct MessageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string err;
  const char* lang = "C";
};
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class BinaryMessages : public BinaryTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(BinaryMessages, SayWhatIsWrong) {
  if (std::string(GetParam().lang) != "C" && !has_spanish_locale()) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  environment_["LANG"] = GetParam().lang;
  const auto result = run(GetParam().arguments);
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BinaryMessages,
    ::testing::Values(
        MessageCase{"GenerateNotANumber",
                    {"init", "--generate", "abc"},
                    "catalogo: --generate: abc is not a number of accounts from 1 to 8998200180000000 (catalogo "
                    "--help shows the usage)\n"},
        MessageCase{"GenerateNotANumberInSpanish",
                    {"init", "--generate", "abc"},
                    "catalogo: --generate: abc no es un n\u00famero de cuentas de 1 a 8998200180000000 (catalogo "
                    "--help muestra el uso)\n",
                    "es_MX.UTF-8"},
        MessageCase{"NoPasswordOptionInSpanish",
                    {"--password", "Xy9secret"},
                    "catalogo: no hay opci\u00f3n --password (todos los usuarios ven la l\u00ednea de \u00f3rdenes); "
                    "use CATALOGO_PASSWORD o el archivo de configuraci\u00f3n\n",
                    "es_MX.UTF-8"},
        MessageCase{"MissingConfigInSpanish",
                    {"--config", "/no/hay.conf", "init"},
                    "catalogo: /no/hay.conf: no existe el archivo de configuraci\u00f3n\n",
                    "es_MX.UTF-8"},
        MessageCase{"UnknownUriParameter",
                    {"--database", "postgresql://servidor/conta?sslmode=require&tiemout=3", "init"},
                    "catalogo: Error ADSCDX/7101  Open error: the database setting is not a valid PostgreSQL "
                    "connection URI: it has no parameter \"tiemout\"\n"},
        MessageCase{"UnreadableUriRepeatsNothing",
                    {"--database", "postgresql://servidor/conta?Xy9secret", "init"},
                    "catalogo: Error ADSCDX/7101  Open error: the database setting is not a valid PostgreSQL "
                    "connection URI\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// What each layer says, as the command line shows it, in English and under a Spanish locale:
// the file readers, the duplicate check, the classification rule, the export, the SAT
// arguments, the chart check's findings, add's refusals, the parser, the help, the stores'
// errors, the DBF reader's refusals, the file writer and the terminal.
TEST_F(BinaryTest, EachLayerSpeaksTheLanguageOfTheLocale) {
  if (!has_spanish_locale()) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  const std::string header = "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO\n";
  write("o.csv", header + "1101;0;0;0;CAJA\n1102;0;0;0;DEP\u00d3SITOS\n");
  write("dup.csv", header + "1101;0;0;0;CAJA\n");
  write("tipo.csv",
        "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;TIPO;SUBTIPO;NATURALEZA\n1101;1;0;0;Activo;Circulante;Deudora\n");
  write("huerfana.csv", header + "1101;0;0;0;CAJA\n7777;1;0;0;SIN PADRE\n");
  write("corto.dbf", "xx");
  std::filesystem::create_symlink("bucle.db", folder_ / "bucle.db");  // a link to itself: there, never reached
  ASSERT_EQ(run({"init", "--demo"}).exit_code, 0);
  ASSERT_EQ(run({"--database", "huerfana.db", "import", "huerfana.csv"}).exit_code, 0);
  const struct {
    std::vector<std::string> arguments;
    std::string english;
    std::string spanish;
    bool on_standard_output = false;
  } cases[] = {
      {{"--database", "o.db", "import", "o.csv"},
       "catalogo: o.csv, line 3: DESCRIPCIO \"DEP\u00d3SITOS\" holds U+00D3 \"\u00d3\", which code page 437 does not "
       "have (--transliterate writes it as \"O\")\n",
       "catalogo: o.csv, l\u00ednea 3: DESCRIPCIO \"DEP\u00d3SITOS\" contiene U+00D3 \"\u00d3\", que la p\u00e1gina de "
       "c\u00f3digos 437 no tiene (--transliterate lo escribe como \"O\")\n"},
      {{"import", "--append", "dup.csv"},
       "catalogo: dup.csv, line 2: the account 1101-0000-0000-0000 is already in the table CATCUE (record 1)\n",
       "catalogo: dup.csv, l\u00ednea 2: la cuenta 1101-0000-0000-0000 ya est\u00e1 en la tabla CATCUE (registro 1)\n"},
      {{"update", "tipo.csv"},
       "catalogo: tipo.csv, line 2: TIPO is set on major accounts only; leave it blank for 1101-0001-0000-0000\n",
       "catalogo: tipo.csv, l\u00ednea 2: TIPO se da solo en las cuentas de mayor; d\u00e9jelo en blanco para "
       "1101-0001-0000-0000\n"},
      {{"export", "x.txt"},
       "catalogo: x.txt: export writes .csv and .dbf files\n",
       "catalogo: x.txt: export escribe archivos .csv y .dbf\n"},
      {{"export", "x.xml", "--sat", "--rfc", "XXX", "--mes", "01", "--anio", "2026"},
       "catalogo: --rfc \"XXX\" is not an RFC (12 or 13 characters: 3 or 4 letters, the date as yymmdd, 3 letters or "
       "digits) (catalogo --help shows the usage)\n",
       "catalogo: --rfc \"XXX\" no es un RFC (12 o 13 caracteres: 3 o 4 letras, la fecha como aammdd, 3 letras o "
       "d\u00edgitos) (catalogo --help muestra el uso)\n"},
      {{"--database", "huerfana.db", "check"},
       "1101-0000-0000-0000: TIPO \"\" is not one of \"Activo\", \"Pasivo\", \"Capital\", \"Resultado\", \"Orden\"\n"
       "1101-0000-0000-0000: it has no SAT grouping code (CODAGRUP)\n"
       "7777-0001-0000-0000: its parent account 7777-0000-0000-0000 is missing\n",
       "1101-0000-0000-0000: TIPO \"\" no es uno de \"Activo\", \"Pasivo\", \"Capital\", \"Resultado\", \"Orden\"\n"
       "1101-0000-0000-0000: no tiene c\u00f3digo agrupador del SAT (CODAGRUP)\n"
       "7777-0001-0000-0000: falta su cuenta superior 7777-0000-0000-0000\n",
       true},
      {{"add", "1197", "Mayor"},
       "catalogo: 1197-0000-0000-0000: A major account needs --tipo, --subtipo and --naturaleza; missing: --tipo, "
       "--subtipo, --naturaleza\n",
       "catalogo: 1197-0000-0000-0000: Una cuenta de mayor lleva --tipo, --subtipo y --naturaleza; falta: --tipo, "
       "--subtipo, --naturaleza\n"},
      {{"add", "1101-0007", "Y", "--tipo", "Activo"},
       "catalogo: 1101-0007-0000-0000: A subaccount takes no --tipo, --subtipo or --naturaleza: only its major account "
       "is classified\n",
       "catalogo: 1101-0007-0000-0000: Una subcuenta no lleva --tipo, --subtipo ni --naturaleza: s\u00f3lo se "
       "clasifica su cuenta de mayor\n"},
      {{"add", "1101-0007", "a\tb"},
       "catalogo: 1101-0007-0000-0000: The description holds a control character (a tab or a line break, say)\n",
       "catalogo: 1101-0007-0000-0000: La descripci\u00f3n tiene un car\u00e1cter de control (un tabulador o un salto "
       "de l\u00ednea, por ejemplo)\n"},
      {{"add", "1101-0007", std::string(31, 'x')},
       "catalogo: 1101-0007-0000-0000: The description is longer than 30 characters\n",
       "catalogo: 1101-0007-0000-0000: La descripci\u00f3n tiene m\u00e1s de 30 caracteres\n"},
      {{"init", "sobra"},
       "catalogo: The following argument was not expected: sobra (catalogo --help shows the usage)\n",
       "catalogo: no se esperaba el argumento sobra (catalogo --help muestra el uso)\n"},
      {{"init", "--database"},
       "catalogo: --database: its value DB is missing (catalogo --help shows the usage)\n",
       "catalogo: --database: falta su valor BD (catalogo --help muestra el uso)\n"},
      {{"import"},
       "catalogo: FILE is required (catalogo --help shows the usage)\n",
       "catalogo: falta ARCHIVO (catalogo --help muestra el uso)\n"},
      {{"--database", "corto.db", "import", "corto.dbf"},
       "catalogo: corto.dbf: too short to be a DBF table\n",
       "catalogo: corto.dbf: demasiado corto para ser una tabla DBF\n"},
      {{"export", "no-hay/x.csv"},
       "catalogo: no-hay/x.csv.part: cannot be created: No such file or directory\n",
       "catalogo: no-hay/x.csv.part: no se puede crear: No existe el fichero o el directorio\n"},
      {{"import", "--codepage", "999", "corto.dbf"},
       "catalogo: --codepage: 999 is not one of {437,850,1252} (catalogo --help shows the usage)\n",
       "catalogo: --codepage: 999 no es uno de {437,850,1252} (catalogo --help muestra el uso)\n"},
      {{"--database", "a.db", "--database", "b.db", "check"},
       "catalogo: --database: at most 1 value, but 2 were given (catalogo --help shows the usage)\n",
       "catalogo: --database: a lo m\u00e1s 1 valor, pero se dieron 2 (catalogo --help muestra el uso)\n"},
      {{"--database", "catalogo.db"},
       "catalogo: the screen program needs a terminal: standard input and output must both be one\n",
       "catalogo: el programa de pantalla necesita una terminal: la entrada y la salida est\u00e1ndar deben serlo las "
       "dos\n"},
      {{"--database", "corto.dbf", "check"},
       "catalogo: Error ADSCDX/7101  Open error: corto.dbf: file is not a database\n",
       "catalogo: Error ADSCDX/7101  Error de apertura: corto.dbf: el archivo no es una base de datos\n"},
      {{"--database", "nada.db", "check"},
       "catalogo: Error ADSCDX/7101  Open error: no database file nada.db\n",
       "catalogo: Error ADSCDX/7101  Error de apertura: no existe el archivo de base de datos nada.db\n"},
      {{"--database", "bucle.db", "check"},
       "catalogo: Error ADSCDX/7101  Open error: the database file bucle.db cannot be reached: Too many levels of "
       "symbolic links\n",
       "catalogo: Error ADSCDX/7101  Error de apertura: no se puede llegar al archivo de base de datos bucle.db: "
       "Demasiados niveles de enlaces simb\u00f3licos\n"},
      {{"--company", "nohay", "check"},
       "catalogo: Error ADSCDX/7101  Open error: the company setting names a schema of a server database; on the "
       "embedded store a company is a file of its own: name it with the database setting\n",
       "catalogo: Error ADSCDX/7101  Error de apertura: el ajuste de empresa nombra un esquema de una base de datos de "
       "servidor; en el almac\u00e9n integrado una empresa es un archivo propio: n\u00f3mbrelo con el ajuste de base "
       "de datos\n"},
      {{"--database", "postgresql://servidor/conta?tiemout=3", "check"},
       "catalogo: Error ADSCDX/7101  Open error: the database setting is not a valid PostgreSQL connection URI: it "
       "has no parameter \"tiemout\"\n",
       "catalogo: Error ADSCDX/7101  Error de apertura: el ajuste de base de datos no es un URI de conexi\u00f3n de "
       "PostgreSQL v\u00e1lido: no tiene el par\u00e1metro \"tiemout\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    for (const char* lang : {"C", "es_MX.UTF-8"}) {
      environment_["LANG"] = lang;
      const auto result = run(c.arguments);
      EXPECT_NE(result.exit_code, 0);
      const std::string& expected = std::string(lang) == "C" ? c.english : c.spanish;
      if (c.on_standard_output) {
        EXPECT_EQ(result.out.substr(0, expected.size()), expected) << result.out;
      } else {
        EXPECT_EQ(result.err, expected);
      }
    }
  }
  // The help's names of the values.
  environment_["LANG"] = "es_MX.UTF-8";
  const auto import = run({"import", "--help"});
  EXPECT_NE(import.out.find("import [OPCIONES] ARCHIVO"), std::string::npos) << import.out;
  const auto program = run({"--help"});
  for (const char* shown : {"--database BD", "--user NOMBRE", "--config ARCHIVO"}) {
    EXPECT_NE(program.out.find(shown), std::string::npos) << shown << "\n" << program.out;
  }
}

// The server store's own reasons, in both languages: a company that is not there, and one the
// user may not read (whole lines; the server's own texts play no part in them).
TEST_F(BinaryTest, TheServerStoreSaysWhyInTheLanguageOfTheLocale) {
  if (!has_spanish_locale()) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  if (!testing::server_available()) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
  if (const char* passwords = std::getenv("PGPASSFILE")) environment_["PGPASSFILE"] = passwords;
  environment_["CATALOGO_DATABASE"] = std::getenv("CATALOGO_TEST_PG_URI");
  const std::string company = testing::unique_name("idioma");
  const std::string absent = company + "_falta";
  ASSERT_EQ(run({"init", "--company", company}).exit_code, 0);
  const std::string reader = std::getenv("CATALOGO_TEST_PG_READER_USER");
  const struct {
    std::vector<std::string> arguments;
    std::string english;
    std::string spanish;
  } cases[] = {
      {{"--company", absent, "check"},
       "catalogo: Error ADSCDX/7103  Open error: there is no company \"" + absent +
           "\" on the server (catalogo init with that company makes it)\n",
       "catalogo: Error ADSCDX/7103  Error de apertura: no hay ninguna empresa \"" + absent +
           "\" en el servidor (catalogo init con esa empresa la crea)\n"},
      {{"--company", company, "--user", reader, "check"},
       "catalogo: Error ADSCDX/7117  Open error: the role " + reader + " may not read the company \"" + company +
           "\" (it lacks USAGE on the schema " + company + ")\n",
       "catalogo: Error ADSCDX/7117  Error de apertura: el rol " + reader + " no puede leer la empresa \"" + company +
           "\" (le falta USAGE sobre el esquema " + company + ")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    for (const char* lang : {"C", "es_MX.UTF-8"}) {
      environment_["LANG"] = lang;
      const auto result = run(c.arguments);
      EXPECT_NE(result.exit_code, 0);
      EXPECT_EQ(result.err, std::string(lang) == "C" ? c.english : c.spanish);
    }
  }
  testing::run_on_server("DROP SCHEMA IF EXISTS " + company + " CASCADE");
}

// The update's report in Spanish: each count agrees with its own number.
TEST_F(BinaryTest, TheUpdateReportAgreesWithEachCountInSpanish) {
  if (!has_spanish_locale()) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  ASSERT_EQ(run({"init", "--demo"}).exit_code, 0);
  environment_["LANG"] = "es_MX.UTF-8";
  const std::string header = "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO\n";
  struct Case {
    const char* rows;
    const char* report;
    const char* left;
  } cases[] = {
      {"1101;0;0;0;Caja A\n1198;0;0;0;X\n1199;0;0;0;Y\n",
       "1 cuenta cambiada, 0 sin cambio, 2 no encontradas, 0 bloqueadas.\n",
       "2 cuentas de {} sin cambiar (no est\u00e1n en la tabla, o las bloquea otro usuario)\n"},
      {"1101;0;0;0;Caja B\n1102;0;0;0;Bancos B\n1199;0;0;0;Y\n",
       "2 cuentas cambiadas, 0 sin cambio, 1 no encontrada, 0 bloqueadas.\n",
       "1 cuenta de {} sin cambiar (no est\u00e1 en la tabla, o la bloquea otro usuario)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    const auto sheet = write("hoja.csv", header + c.rows);
    const auto update = run({"update", sheet});
    EXPECT_EQ(update.exit_code, 1);
    EXPECT_TRUE(update.out.ends_with(c.report)) << update.out;
    std::string left = c.left;
    left.replace(left.find("{}"), 2, sheet);
    EXPECT_EQ(update.err, "catalogo: " + left);
  }
}

// libpq's own Spanish and the system's keep their accents under a Spanish locale, although the
// program leaves the character type in the C locale (which would turn each accent into "?").
TEST_F(BinaryTest, TheServerLibrarysSpanishKeepsItsAccents) {
  if (!has_spanish_locale()) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  bool has_catalogue = false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/locale/es/LC_MESSAGES", error)) {
    has_catalogue = has_catalogue || entry.path().filename().string().starts_with("libpq5-");
  }
  if (!has_catalogue) GTEST_SKIP() << "libpq has no Spanish catalogue here";
  environment_["LANG"] = "es_MX.UTF-8";
  // Nothing listens on port 1: libpq's "connection failed", with the system's "refused".
  const auto result = run({"--database", "postgresql://127.0.0.1:1/conta", "check"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.err.find("fall\u00f3 la conexi\u00f3n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Conexi\u00f3n rehusada"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('?'), std::string::npos) << result.err;
}

// No option line runs into its description: each description starts in the same column.
TEST_F(BinaryTest, HelpKeepsEachOptionApartFromItsDescription) {
  for (const char* command : {"init", "import", "export", "update", "check"}) {
    SCOPED_TRACE(command);
    const auto help = run({command, "--help"});
    ASSERT_EQ(help.exit_code, 0);
    std::istringstream lines(help.out);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("  -")) continue;
      ++options;
      // The option and its value, at least two blanks, then the description at column 30.
      ASSERT_GT(line.size(), 30u) << line;
      EXPECT_TRUE(line.substr(0, 30).ends_with("  ") && line[30] != ' ') << line;
    }
    EXPECT_GT(options, 0);
  }
  const auto init = run({"init", "--help"});
  EXPECT_NE(init.out.find("\n  --demo                      Then load the demo catalogue (not with --generate)\n"),
            std::string::npos)
      << init.out;
  EXPECT_NE(init.out.find("\n  --generate N                Then load N synthetic accounts"), std::string::npos)
      << init.out;
}

// Each command's help names every program option that may follow it, as the program's own
// help lists them (a new one left out of the footer is caught here).
TEST_F(BinaryTest, EachCommandsHelpNamesEveryProgramOptionThatMayFollow) {
  const auto help = run({"--help"});
  ASSERT_EQ(help.exit_code, 0);
  std::vector<std::string> options;
  std::istringstream lines(help.out.substr(0, help.out.find("\nSubcommands:")));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  --")) continue;
    const std::string option = line.substr(2, line.find(' ', 2) - 2);
    if (option != "--version") options.push_back(option);
  }
  ASSERT_GE(options.size(), 5u) << help.out;
  for (const char* command : {"init", "export", "add", "check", "company", "companies", "history", "print"}) {
    SCOPED_TRACE(command);
    const auto sub = run({command, "--help"});
    ASSERT_EQ(sub.exit_code, 0);
    const std::string footer = sub.out.substr(sub.out.rfind("\n\n") + 2);
    for (const std::string& option : options) {
      const bool named =
          footer.find(" " + option + ",") != std::string::npos || footer.find(" " + option + " ") != std::string::npos;
      EXPECT_TRUE(named) << option << " in: " << footer;
    }
  }
}

// The help in the language the locale names: LC_MESSAGES over LANG.
TEST_F(BinaryTest, HelpAnswersInTheLanguageOfTheLocale) {
  if (!has_spanish_locale()) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  struct Case {
    std::map<std::string, std::string> locale;
    std::string usage;
  } cases[] = {
      {{{"LANG", "es_MX.UTF-8"}}, "Uso: catalogo [OPCIONES] [ORDEN]"},
      {{{"LANG", "C"}, {"LC_MESSAGES", "es_MX.UTF-8"}}, "Uso: catalogo [OPCIONES] [ORDEN]"},
      {{{"LANG", "es_MX.UTF-8"}, {"LC_MESSAGES", "C"}}, "Usage: catalogo [OPTIONS] [SUBCOMMAND]"},
      {{{"LANG", "C"}}, "Usage: catalogo [OPTIONS] [SUBCOMMAND]"},
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] : c.locale) environment_[name] = value;
    const auto help = run({"--help"});
    for (const auto& [name, value] : c.locale) environment_.erase(name);
    SCOPED_TRACE(c.usage);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("\n" + c.usage + "\n"), std::string::npos) << help.out;
  }
  environment_["LANG"] = "es_MX.UTF-8";
  const auto help = run({"--help"});
  for (const char* part : {"Muestra esta ayuda y termina", "\nOpciones:\n", "\n\u00d3rdenes:\n",
                           "Configuraci\u00f3n (para cada valor gana", "No hay opci\u00f3n --password"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const auto init = run({"init", "--help"});
  EXPECT_NE(init.out.find("\n  --demo                      Despu\u00e9s carga el cat\u00e1logo de demostraci\u00f3n"),
            std::string::npos)
      << init.out;
  EXPECT_EQ(init.out.find("Options"), std::string::npos) << init.out;
}

// A value in quotes in the config file names the file without them.
TEST_F(BinaryTest, AQuotedConfigValueLosesItsQuotes) {
  write("catalogo.conf", "database = \"mis cuentas.db\"\n");
  const auto init = run({"init"});
  EXPECT_EQ(init.exit_code, 0) << init.err;
  EXPECT_TRUE(exists("mis cuentas.db"));
  EXPECT_FALSE(exists("\"mis cuentas.db\""));
}

TEST_F(BinaryTest, InitDemoWithTheSettingsBeforeOrAfterTheCommand) {
  auto before = run({"--database", "antes.db", "init", "--demo"});
  EXPECT_EQ(before.exit_code, 0) << before.err;
  EXPECT_EQ(before.err, "");
  auto after = run({"init", "--demo", "--database", "despues.db"});
  EXPECT_EQ(after.exit_code, 0) << after.err;
  EXPECT_GE(accounts_in("antes.db"), 150);
  EXPECT_EQ(accounts_in("despues.db"), accounts_in("antes.db"));
  EXPECT_FALSE(exists("catalogo.db"));
}

TEST_F(BinaryTest, CommandLineOverEnvironmentOverConfigFile) {
  write("catalogo.conf", "database = archivo.db\n");
  EXPECT_EQ(run({"init"}).exit_code, 0);
  EXPECT_TRUE(exists("archivo.db"));
  environment_["CATALOGO_DATABASE"] = "entorno.db";
  EXPECT_EQ(run({"init"}).exit_code, 0);
  EXPECT_TRUE(exists("entorno.db"));
  EXPECT_EQ(run({"init", "--database", "opcion.db"}).exit_code, 0);
  EXPECT_TRUE(exists("opcion.db"));
}

TEST_F(BinaryTest, ConfigFileWithAPasswordMustBePrivate) {
  auto config = write("privado.conf", "database = cuentas.db\npassword = Xy9secret\n", 0640);
  environment_["CATALOGO_CONFIG"] = config;
  auto refused = run({"init"});
  expect_one_line_failure(
      refused, 1,
      config +
          ": holds a password and can be read or written by group or others; refused (make it private: "
          "chmod 600 " +
          config + ")");
  EXPECT_FALSE(exists("cuentas.db"));
  std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(run({"init"}).exit_code, 0);
  EXPECT_TRUE(exists("cuentas.db"));
}

TEST_F(BinaryTest, StoreAndFileFailuresExitOneWithOneLineAndNoPassword) {
  environment_["CATALOGO_PASSWORD"] = "Xy9secret";
  auto unreachable = run({"--database", "postgresql://nadie@127.0.0.1:1/catalogo", "--user", "nadie", "init"});
  EXPECT_EQ(unreachable.exit_code, 1);
  EXPECT_EQ(unreachable.err.rfind("catalogo: Error ADSCDX/", 0), 0u) << unreachable.err;
  EXPECT_EQ(std::count(unreachable.err.begin(), unreachable.err.end(), '\n'), 1);
  EXPECT_EQ(unreachable.err.find("Xy9secret"), std::string::npos);

  auto missing = run({"import", "no-such.csv"});
  expect_one_line_failure(missing, 1, "no-such.csv: cannot be opened: No such file or directory");
  EXPECT_FALSE(exists("catalogo.db"));

  auto csv = write("cuentas.csv",
                   "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0000,0000,0000,Caja\n"
                   "1102,0000,0000,0000,Bancos,1\n");
  expect_one_line_failure(run({"import", csv}), 1, csv + ", line 3: 6 values where the header names 5");
  EXPECT_EQ(accounts_in("catalogo.db"), 0);
}

const std::string kPasswordWarning =
    "catalogo: warning: the --database setting holds a password, which every user of this machine can read in the "
    "process list; give it in a private config file, in ~/.pgpass or in CATALOGO_PASSWORD instead\n";

// A server named in capitals or as a keyword/value string is the server store: no file of
// that name is made, and the password it carries is in no message. Given on the command
// line, the password is still used, after a warning.
TEST_F(BinaryTest, EveryFormOfAServerSettingReachesTheServerAndHidesItsPassword) {
  for (const std::string database :
       {"POSTGRESQL://nadie:Xy9secret@127.0.0.1:1/catalogo", "Postgres://nadie:Xy9secret@127.0.0.1:1/catalogo",
        "host=127.0.0.1 port=1 dbname=catalogo user=nadie password=Xy9secret"}) {
    SCOPED_TRACE(database);
    auto refused = run({"init", "--database", database});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err.rfind(kPasswordWarning + "catalogo: Error ADSCDX/7101  Open error: connection to server at "
                                                   "\"127.0.0.1\", port 1 failed",
                                0),
              0u)
        << refused.err;
    EXPECT_EQ(refused.err.find("Xy9secret"), std::string::npos) << refused.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 2)
        << "only the run's .out and .err";
  }
  auto reading = run({"check", "--read-database", "postgresql://nadie:Xy9secret@127.0.0.1:1/catalogo"});
  EXPECT_EQ(reading.exit_code, 1);
  EXPECT_EQ(reading.err.rfind("catalogo: warning: the --read-database setting holds a password", 0), 0u) << reading.err;
  EXPECT_EQ(reading.err.find("Xy9secret"), std::string::npos) << reading.err;
}

// A server setting mistyped is refused wherever it comes from, its password masked, and no
// file of its name is made; only the command line's earns the warning.
TEST_F(BinaryTest, AMistypedServerSettingIsRefusedMaskedAndMakesNoFile) {
  struct Case {
    std::string database;
    std::string shown;
  };
  const Case cases[] = {
      {"host=localhost dbname=conta user=ana password=Secreto123 bogus=1",
       "host=localhost dbname=conta user=ana password=*** bogus=1"},
      {"postgresql:/ana:Secreto123@db/conta", "postgresql:/ana:***@db/conta"},
      {"ana:Secreto123@db/conta", "ana:***@db/conta"},
      {"postgresq://ana:Secreto123@db/conta", "postgresq://ana:***@db/conta"},
      {"dbname=conta password = 'Secreto123' bogus = 1", "dbname=conta password = *** bogus = 1"},
      {"postgresql//ana:Secreto123@db/conta", "postgresql//ana:***@db/conta"},
  };
  for (const Case& c : cases) {
    for (const bool on_command_line : {true, false}) {
      SCOPED_TRACE(c.database + (on_command_line ? " on the command line" : " in CATALOGO_DATABASE"));
      environment_.erase("CATALOGO_DATABASE");
      if (!on_command_line) environment_["CATALOGO_DATABASE"] = c.database;
      auto refused = run(on_command_line ? std::vector<std::string>{"--database", c.database, "init", "--demo"}
                                         : std::vector<std::string>{"init", "--demo"});
      EXPECT_EQ(refused.exit_code, 1);
      EXPECT_EQ(refused.out, "");
      EXPECT_EQ(refused.err, (on_command_line ? kPasswordWarning : "") +
                                 "catalogo: Error ADSCDX/7101  Open error: the database setting \"" + c.shown +
                                 "\" looks like a server setting (\"://\", key=value, user:password@) but libpq "
                                 "cannot read it; no file of that name was made\n");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 2)
          << "only the run's .out and .err";
    }
  }
}

TEST_F(BinaryTest, ImportRefusesATableThatHoldsAccountsUnlessAppending) {
  auto csv = write("cuentas.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0000,0000,0000,Caja\n");
  auto first = run({"import", csv});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "1 account imported from " + csv + " (0 marked as deleted).\n");
  expect_one_line_failure(run({"import", csv}), 1,
                          "the table CATCUE already holds 1 account; give --append to add to them");
  // The same accounts again are refused; others are added.
  expect_one_line_failure(run({"import", csv, "--append"}), 1,
                          csv + ", line 2: the account 1101-0000-0000-0000 is already in the table CATCUE (record 1)");
  auto more = write("mas.csv", "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1102,0000,0000,0000,Bancos\n");
  EXPECT_EQ(run({"import", more, "--append"}).exit_code, 0);
  EXPECT_EQ(accounts_in("catalogo.db"), 2);
}

// The demo through the bulk commands: a clean check, the SAT catalogue, a sheet with an
// account not in the table, and a check that fails once a grouping code is lost.
TEST_F(BinaryTest, CheckUpdateAndTheSatCatalogueExitOneOnlyWhenSomethingIsLeftWrong) {
  ASSERT_EQ(run({"init", "--demo"}).exit_code, 0);
  auto clean = run({"check"});
  EXPECT_EQ(clean.exit_code, 0) << clean.out;
  // Its estimation of bad debts and its depreciation are credit balances, as their codes say.
  EXPECT_EQ(clean.out, "No findings.\n");
  auto sat = run({"export", "--sat", "--rfc", "ABC010101AB1", "--mes", "01", "--anio", "2026", "catalogo.xml"});
  EXPECT_EQ(sat.exit_code, 0) << sat.err;
  EXPECT_EQ(sat.out, "207 accounts written to the SAT catalogue catalogo.xml.\n");

  auto sheet = write("hoja.csv",
                     "CUENTA;SUBCUENTA;SSUBCUENTA;AUXILIAR;DESCRIPCIO;CODAGRUP\n"
                     "1101;0;0;0;Caja y efectivo;\n1199;0;0;0;No existe;\n");
  auto update = run({"update", sheet});
  EXPECT_EQ(update.exit_code, 1);
  EXPECT_EQ(update.out, "1199-0000-0000-0000 (" + sheet +
                            ", line 3): not in the table\n"
                            "1 account changed, 0 unchanged, 1 not found, 0 locked.\n");
  EXPECT_EQ(update.err,
            "catalogo: 1 account of " + sheet + " not changed (not in the table, or locked by another user)\n");

  auto faulty = run({"check"});
  EXPECT_EQ(faulty.exit_code, 1);
  EXPECT_NE(faulty.out.find("1101-0000-0000-0000: it has no SAT grouping code (CODAGRUP)\n"), std::string::npos);
  std::filesystem::remove(folder_ / "catalogo.xml");
  auto refused = run({"export", "--sat", "--rfc", "ABC010101AB1", "--mes", "01", "--anio", "2026", "catalogo.xml"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "1101-0000-0000-0000: it has no SAT grouping code (CODAGRUP)\n"
            "catalogo: no SAT catalogue written (1 finding)\n");
  EXPECT_FALSE(exists("catalogo.xml"));
}

// The SAT's files into a folder under the SAT's names, each with its zip on --zip; the
// arguments as typed (an RFC in lower case, a month of one digit) in the SAT's form.
TEST_F(BinaryTest, SatFilesGoIntoAFolderUnderTheSatsNamesWithTheirZips) {
  ASSERT_EQ(run({"init", "--demo"}).exit_code, 0);
  std::filesystem::create_directory(folder_ / "carpeta");
  struct Case {
    std::vector<std::string> arguments;
    std::string name;
  };
  const std::vector<Case> cases = {
      {{"--balanza", "--mes", "1"}, "ABC010101AB1202601BN"},
      {{"--balanza", "--mes", "13", "--tipo", "c", "--fecha-mod", "2027-01-15"}, "ABC010101AB1202613BC"},
      {{"--sat", "--mes", "01"}, "ABC010101AB1202601CT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"export", "carpeta", "--rfc", "abc010101ab1", "--anio", "2026", "--zip"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto outcome = run(arguments);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const std::string xml = "carpeta/" + c.name + ".xml";
    const std::string zip = "carpeta/" + c.name + ".zip";
    EXPECT_NE(outcome.out.find("207 accounts written to the SAT"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(xml + " zipped into " + zip + ".\n"), std::string::npos) << outcome.out;
    EXPECT_NE(contents(folder_ / xml).find("RFC=\"ABC010101AB1\""), std::string::npos);
    // The zip holds the XML alone, under its name, byte for byte.
    const std::string list = "unzip -Z1 '" + (folder_ / zip).string() + "' > '" + (folder_ / ".list").string() + "'";
    ASSERT_EQ(std::system(list.c_str()), 0);
    EXPECT_EQ(contents(folder_ / ".list"), c.name + ".xml\n");
    const std::string unpacked =
        "unzip -p '" + (folder_ / zip).string() + "' > '" + (folder_ / ".unpacked").string() + "'";
    ASSERT_EQ(std::system(unpacked.c_str()), 0);
    EXPECT_EQ(contents(folder_ / ".unpacked"), contents(folder_ / xml));
  }
  std::filesystem::remove(folder_ / ".list");
  std::filesystem::remove(folder_ / ".unpacked");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "carpeta"), {}), 6);
}

// A catalogue with a SAT finding: exit 1, the findings, and neither the XML nor its zip.
TEST_F(BinaryTest, ATrialBalanceTheSatWouldRefuseIsNotWritten) {
  write("cuentas.csv",
        "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO,TIPO,SUBTIPO,NATURALEZA,CODAGRUP\n"
        "1101,0000,0000,0000,Caja,Activo,Circulante,,101\n");
  ASSERT_EQ(run({"import", "cuentas.csv"}).exit_code, 0);
  const auto refused =
      run({"export", "--balanza", "--rfc", "ABC010101AB1", "--mes", "01", "--anio", "2026", "--zip", "balanza.xml"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err,
            "1101-0000-0000-0000: NATURALEZA \"\" is not one of \"Deudora\", \"Acreedora\"\n"
            "catalogo: no SAT trial balance written (1 finding)\n");
  EXPECT_FALSE(exists("balanza.xml"));
  EXPECT_FALSE(exists("balanza.zip"));
}

}  // namespace
}  // namespace catalogo
