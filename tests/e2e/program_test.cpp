// The real catalogo binary in a pseudo-terminal, read through libvterm: start-up on the demo
// catalogue and its first browse screen (characters and colours against a fixture written
// once by hand), the clock running, Esc giving the terminal back; a missing database or an
// unreachable server ending in the open error box, Quit's report (with why and where the log
// is) on the terminal and in the log, and Retry.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include "e2e/program_fixture.h"

namespace catalogo::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(__FILE__).parent_path() / "fixtures";
using testing::read_file;

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The colours of the fixture's letters, as palette indexes of a 16-colour terminal.
struct Colours {
  int fg;
  int bg;
};
Colours colours_of(char letter) {
  switch (letter) {
    case 'c':
      return {15, 6};  // bright white on cyan
    case 'w':
      return {0, 7};  // black on white
    case 'B':
      return {15, 4};  // bright white on blue
    case 'g':
      return {7, 4};  // white on blue
    case 'r':
      return {15, 1};  // bright white on red
    default:
      throw std::logic_error("no such colour letter");
  }
}

std::u32string utf32(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

TEST(Program, StartsOnTheDemoCatalogueAndShowsItsFirstScreen) {
  Folder folder;
  make_demo((folder.path() / "demo.db").string());
  auto program = start(folder.path(), {"--database", "demo.db"});

  ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto")) << program->screen().dump();
  EXPECT_EQ(program->screen().text(1, 0, 24), "Conectado con ADS remoto");
  EXPECT_EQ(program->screen().cell(1, 0).fg, VtColour::indexed(7));
  EXPECT_EQ(program->screen().cell(1, 0).bg, VtColour::indexed(0));
  program->write("x");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.text(1, 24, 1) == "x" || s.text(24, 0, 1) == "█"; }));

  ASSERT_TRUE(program->wait_for_text(24, "<F3>Descr.")) << program->screen().dump();
  ASSERT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000"));
  const VtScreen& screen = program->screen();
  const auto text = read_lines(kFixtures / "first_screen.txt");
  const auto colours = read_lines(kFixtures / "first_screen.colors");
  ASSERT_EQ(text.size(), 25u);
  ASSERT_EQ(colours.size(), 25u);
  for (int row = 0; row < 25; ++row) {
    const std::u32string expected = utf32(text[static_cast<std::size_t>(row)]);
    ASSERT_EQ(expected.size(), 80u) << row;
    for (int col = 0; col < 80; ++col) {
      const VtCell cell = screen.cell(row, col);
      if (expected[static_cast<std::size_t>(col)] != U'?') {
        EXPECT_EQ(cell.character, expected[static_cast<std::size_t>(col)]) << "row " << row << " col " << col << "\n"
                                                                           << screen.dump();
      }
      const Colours want = colours_of(colours[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]);
      EXPECT_EQ(cell.fg, VtColour::indexed(want.fg)) << "row " << row << " col " << col << ": " << cell.fg.text();
      EXPECT_EQ(cell.bg, VtColour::indexed(want.bg)) << "row " << row << " col " << col << ": " << cell.bg.text();
    }
  }
  // The cells that change with the clock and the calendar, by their form.
  EXPECT_TRUE(std::regex_match(screen.text(1, 64, 8), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")));
  EXPECT_TRUE(std::regex_match(screen.text(3, 64, 8), std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]")));
  EXPECT_TRUE(std::regex_search(screen.text(2, 58, 21),
                                std::regex("^ +(Domingo|Lunes|Martes|Miércoles|Jueves|Viernes|Sábado) +$")));

  // The clock runs from one second to the next.
  const std::string time = screen.text(1, 64, 8);
  EXPECT_TRUE(program->wait_for([&](const VtScreen& s) { return s.text(1, 64, 8) != time; }, 3s));

  program->write("\x1b");
  const auto status = program->wait_exit();
  ASSERT_TRUE(status) << program->screen().dump();
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
  EXPECT_FALSE(program->screen().alt_screen());
  const termios after = program->modes();
  EXPECT_EQ(after.c_lflag, program->initial_modes().c_lflag);
  EXPECT_EQ(after.c_iflag, program->initial_modes().c_iflag);
  EXPECT_EQ(after.c_oflag, program->initial_modes().c_oflag);
}

// The terminals that show no colour: vt100, and any with NO_COLOR set.
std::vector<PtyOptions> monochrome_terminals() {
  PtyOptions vt100;
  vt100.term = "vt100";
  PtyOptions no_color;
  no_color.env = {{"NO_COLOR", "1"}};
  return {vt100, no_color};
}

// On a terminal without colours (vt100, or NO_COLOR set) the highlight is reverse video, the
// major accounts bold and the subaccounts plain: the current row never looks like another.
TEST(Program, WithoutColoursTheHighlightStaysApart) {
  Folder folder;
  make_demo(folder.path() / "demo.db");
  for (const PtyOptions& options : monochrome_terminals()) {
    SCOPED_TRACE(options.term + (options.env.empty() ? "" : " NO_COLOR=1"));
    auto program = start(folder.path(), {"--database", "demo.db"}, options);
    ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write("\r");
    ASSERT_TRUE(program->wait_for_text(8, "1101-0001-0000-0000")) << program->screen().dump();
    const VtScreen& s = program->screen();
    EXPECT_TRUE(s.cell(7, 0).reverse);  // the highlight: the first account's number
    EXPECT_FALSE(s.cell(7, 20).reverse);
    EXPECT_TRUE(s.cell(7, 20).bold);  // "Caja", a major account
    EXPECT_FALSE(s.cell(8, 0).reverse);
    EXPECT_FALSE(s.cell(8, 0).bold);              // "1101-0001-…", a subaccount
    EXPECT_EQ(s.cell(7, 0).fg, s.cell(8, 0).fg);  // no colour anywhere
    program->write("\x1b");
    ASSERT_TRUE(program->wait_exit());
  }
}

// The same terminals in the classification lists: the entry highlighted is reverse video, the
// others are not, and Down moves it.
TEST(Program, WithoutColoursTheListsShowTheirHighlight) {
  Folder folder;
  make_demo(folder.path() / "demo.db");
  for (const PtyOptions& options : monochrome_terminals()) {
    SCOPED_TRACE(options.term + (options.env.empty() ? "" : " NO_COLOR=1"));
    auto program = start(folder.path(), {"--database", "demo.db"}, options);
    ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write("\r");
    ASSERT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << program->screen().dump();
    program->write("\r");  // 1101 Caja, Activo: the edit, then Enter through the description
    ASSERT_TRUE(program->wait_for_text(11, "Descripción :")) << program->screen().dump();
    program->write("\r");
    ASSERT_TRUE(program->wait_for_text(20, " Orden ")) << program->screen().dump();
    // The type list in rows 16-20 from column 27, on the stored type.
    const auto reversed_rows = [](const VtScreen& s) {
      std::string rows;
      for (int row = 16; row <= 20; ++row) rows += s.cell(row, 28).reverse && s.cell(row, 36).reverse ? 'R' : '.';
      return rows;
    };
    ASSERT_TRUE(program->wait_for([&](const VtScreen& s) { return reversed_rows(s) == "R...."; }))
        << reversed_rows(program->screen()) << "\n"
        << program->screen().dump();
    program->write("\x1b[B");
    EXPECT_TRUE(program->wait_for([&](const VtScreen& s) { return reversed_rows(s) == ".R..."; }))
        << reversed_rows(program->screen()) << "\n"
        << program->screen().dump();
    program->write("\x1b");
    ASSERT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << program->screen().dump();
    program->write("\x1b");
    ASSERT_TRUE(program->wait_exit());
  }
}

// Typed in a real terminal: a letter code page 437 lacks shows as its nearest letter; the euro
// sign, which has none, enters nothing.
TEST(Program, ALetterCodePage437LacksIsTypedAsItsNearestLetter) {
  Folder folder;
  make_demo(folder.path() / "demo.db");
  auto program = start(folder.path(), {"--database", "demo.db"});
  ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
  program->write("\r");
  ASSERT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << program->screen().dump();
  program->write("\r");
  ASSERT_TRUE(program->wait_for_text(11, "Descripción : Caja ")) << program->screen().dump();
  program->write("DEPÓSITOS€ EN GARANTÍA");
  EXPECT_TRUE(program->wait_for_text(11, "Descripción : DEPOSITOS EN GARANTIA ")) << program->screen().dump();
  program->write("\x1b");  // left without storing
  ASSERT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000│Caja ")) << program->screen().dump();
  program->write("\x1b");
  ASSERT_TRUE(program->wait_exit());
}

// The box that a failed open of the catalogue shows, with the store's error number and the
// three choices.
std::function<bool(const VtScreen&)> open_error_box(int code) {
  return [code](const VtScreen& s) {
    const std::string all = s.dump();
    return all.find("Error ADSCDX/" + std::to_string(code) + "  Open error: CATCUE") != std::string::npos &&
           all.find(" Quit    Retry    Default ") != std::string::npos;
  };
}

constexpr int kDatabaseUnreachable = 7101;
constexpr int kLoginRefused = 7102;

struct Unreachable {
  const char* name;
  std::string database;
  std::string detail;  // why, as the report gives it after the terminal came back
};
void PrintTo(const Unreachable& u, std::ostream* out) { *out << u.name; }

class ProgramWithoutItsDatabase : public ::testing::TestWithParam<Unreachable> {};

TEST_P(ProgramWithoutItsDatabase, SaysSoThenQuitsWithTheReportAndTheLog) {
  Folder folder;
  PtyOptions options;
  options.env = {{"CATALOGO_PASSWORD", "clave-secreta-91"}, {"CATALOGO_USER", "contador"}};
  auto program = start(folder.path(), {"--database", GetParam().database}, options);
  ASSERT_TRUE(program->wait_for_text(1, "no se pudo conectar con ADS", 20s)) << program->screen().dump();
  EXPECT_EQ(program->screen().text(1, 0, 27), "no se pudo conectar con ADS");
  program->write("\r");
  ASSERT_TRUE(program->wait_for(open_error_box(kDatabaseUnreachable))) << program->screen().dump();
  program->write("q");
  const auto status = program->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::exit_code(1));
  EXPECT_FALSE(program->screen().alt_screen());
  // The report on the normal screen, after the terminal came back.
  const std::string shown = program->screen().dump();
  EXPECT_NE(shown.find("Error ADSCDX/7101  Open error: CATCUE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Error at MAIN("), std::string::npos) << shown;  // MAIN has no caller to list
  EXPECT_NE(shown.find("Detail: " + GetParam().detail), std::string::npos) << shown;
  EXPECT_NE(shown.find("Error log: " + (folder.path() / "catalogo-error.log").string()), std::string::npos) << shown;
  // A missing file is followed by the way to make one; a server that does not answer, or a
  // mistyped server setting, is not.
  const std::string hint = GetParam().database + " does not exist; make it with \"catalogo init\"";
  EXPECT_EQ(shown.find(hint) != std::string::npos, std::string(GetParam().name) == "MissingFile") << shown;

  const std::string log = read_file(folder.path() / "catalogo-error.log");
  EXPECT_NE(log.find("Error ADSCDX/7101  Open error: CATCUE"), std::string::npos) << log;
  EXPECT_EQ(log.find("clave-secreta-91"), std::string::npos);
  EXPECT_EQ(program->output().find("clave-secreta-91"), std::string::npos);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename(), "catalogo-error.log") << "made by the program";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Databases, ProgramWithoutItsDatabase,
    ::testing::Values(Unreachable{"MissingFile", "no-such.db", "no database file no-such.db"},
                      Unreachable{"ServerNotListening", "postgresql://127.0.0.1:9/catalogo?connect_timeout=3",
                                  "connection to server at \"127.0.0.1\", port 9 failed"},
                      // Mistyped server settings, never taken as a file name.
                      Unreachable{"OneSlash", "postgresql:/ana:clave-secreta-91@db/conta",
                                  "the database setting \"postgresql:/ana:***@db/conta\" looks"},
                      Unreachable{"NoScheme", "ana:clave-secreta-91@db/conta",
                                  "the database setting \"ana:***@db/conta\" looks like"},
                      Unreachable{"UnknownKeyword", "dbname=conta password=clave-secreta-91 bogus=1",
                                  "the database setting \"dbname=conta password=***"}),
    [](const auto& p) { return std::string(p.param.name); });

// Under a Spanish locale the report's labels and its detail are Spanish; the error box above them keeps
// the system's fixed text.
TEST(Program, TheQuitReportsLabelsFollowTheLocale) {
  if (std::setlocale(LC_MESSAGES, "es_MX.UTF-8") == nullptr) GTEST_SKIP() << "no es_MX.UTF-8 locale";
  std::setlocale(LC_MESSAGES, "C");
  Folder folder;
  PtyOptions options;
  options.env = {{"LANG", "es_MX.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
  auto program = start(folder.path(), {"--database", "no-such.db"}, options);
  ASSERT_TRUE(program->wait_for_text(1, "no se pudo conectar con ADS", 20s)) << program->screen().dump();
  program->write("\r");
  ASSERT_TRUE(program->wait_for(open_error_box(kDatabaseUnreachable))) << program->screen().dump();
  program->write("q");
  ASSERT_TRUE(program->wait_exit());
  const std::string shown = program->screen().dump();
  EXPECT_NE(shown.find("Error ADSCDX/7101  Open error: CATCUE"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Detalle: no existe el archivo de base de datos no-such.db"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Bit\u00e1cora de errores: " + (folder.path() / "catalogo-error.log").string()),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("Detail: "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Error log: "), std::string::npos) << shown;
}

TEST(Program, RetryAfterTheDatabaseAppearsGoesOnToTheBrowse) {
  Folder folder;
  auto program = start(folder.path(), {"--database", "later.db"});
  ASSERT_TRUE(program->wait_for_text(1, "no se pudo conectar con ADS"));
  program->write(" ");
  ASSERT_TRUE(program->wait_for(open_error_box(kDatabaseUnreachable))) << program->screen().dump();
  make_demo((folder.path() / "later.db").string());
  program->write("r");
  ASSERT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << program->screen().dump();
  program->write("\x1b");
  const auto status = program->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
}

// The throw-away server of make test: a wrong password is a failed connection too, and is
// shown nowhere.
TEST(Program, AWrongPasswordOnTheServerIsAFailedConnection) {
  const char* uri = std::getenv("CATALOGO_TEST_PG_URI");
  if (uri == nullptr) GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
  Folder folder;
  PtyOptions options;
  options.env = {{"CATALOGO_PASSWORD", "no-es-la-clave-77"}, {"PGPASSFILE", "/dev/null"}};
  auto program = start(folder.path(), {"--database", uri}, options);
  ASSERT_TRUE(program->wait_for_text(1, "no se pudo conectar con ADS", 20s)) << program->screen().dump();
  program->write("\r");
  ASSERT_TRUE(program->wait_for(open_error_box(kLoginRefused))) << program->screen().dump();
  program->write("q");
  const auto status = program->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::exit_code(1));
  EXPECT_EQ(program->output().find("no-es-la-clave-77"), std::string::npos);
  EXPECT_EQ(read_file(folder.path() / "catalogo-error.log").find("no-es-la-clave-77"), std::string::npos);
}

}  // namespace
}  // namespace catalogo::e2e
