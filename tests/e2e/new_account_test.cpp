// Growing a catalogue with the real program, on the SQLite file and on the PostgreSQL server:
// an empty catalogue's notice, then the hint on how to start one once the terminal is given
// back; the SAT starting chart, on which one user adds a subaccount and a new major account
// with Ins and sees them at once, while a second user, browsing meanwhile, is told the number
// exists: once when the first user stores it as the second is in the classification lists
// (the dialog then back with what was typed), once when the second types a number the first
// already stored.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "e2e/program_fixture.h"
#include "support/catalogue_fixture.h"
#include "support/on_each_store.h"

namespace catalogo::e2e {
namespace {

constexpr std::string_view kIns = "\x1b[2~";
constexpr std::string_view kDown = "\x1b[B";
constexpr const char* kTitle = "Alta de cuenta";
constexpr const char* kExists = "La cuenta ya existe";

class Growing : public testing::OnEachStore {
 protected:
  void SetUp() override {
    OnEachStore::SetUp();
    if (IsSkipped()) return;
    catalogue_ = std::make_unique<testing::TempCatalogue>(std::vector<testing::Account>{}, GetParam());
  }

  std::string database() const { return catalogue_->settings().database; }

  // A program on the catalogue, past the connection message.
  std::unique_ptr<PtyProgram> started() {
    auto program = start(folder_.path(), {"--database", database()});
    EXPECT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write("x");
    return program;
  }

  // Sends `bytes` and waits until `row` shows `text`.
  static void keys(PtyProgram& program, std::string_view bytes, int row, std::string_view text) {
    program.write(bytes);
    ASSERT_TRUE(program.wait_for_text(row, text)) << program.screen().dump();
  }
  // Sends `bytes` and waits until the dialog is gone from the screen.
  static void closes(PtyProgram& program, std::string_view bytes) {
    program.write(bytes);
    ASSERT_TRUE(program.wait_for([](const VtScreen& s) {
      return s.row_text(11).find(kTitle) == std::string::npos && s.row_text(11).find(kExists) == std::string::npos;
    })) << program.screen().dump();
  }
  // The browse row (7 …) showing the account number, or -1.
  static int row_of(const VtScreen& s, std::string_view number) {
    for (int r = 7; r <= 23; ++r) {
      if (s.text(r, 0, 19) == number) return r;
    }
    return -1;
  }

  Folder folder_;
  std::unique_ptr<testing::TempCatalogue> catalogue_;
};

TEST_P(Growing, AnEmptyCatalogueEndsWithTheNoticeAndThenTellsHowToStart) {
  auto program = started();
  ASSERT_TRUE(program->wait_for_text(16, "No hay cuentas registradas")) << program->screen().dump();
  program->write("\r");
  const auto status = program->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
  EXPECT_NE(program->output().find("catalogo init --template sat"), std::string::npos) << program->output();
  EXPECT_NE(program->output().find("catalogo add"), std::string::npos);
  EXPECT_NE(program->output().find("catalogo import"), std::string::npos);
}

TEST_P(Growing, OnTheSatChartTwoUsersAddAndTheSecondIsToldTheNumberExists) {
  const PipeRun init = run_without_terminal({kProgram, "--database", database(), "init", "--template", "sat"}, {}, 60s);
  ASSERT_EQ(init.status, ExitStatus::exit_code(0)) << init.err;

  auto ana = started();
  ASSERT_TRUE(ana->wait_for_text(5, "Total de Cuentas: 343")) << ana->screen().dump();
  auto beto = started();
  ASSERT_TRUE(beto->wait_for_text(5, "Total de Cuentas: 343")) << beto->screen().dump();

  // A subaccount of Bancos (1102): Enter on the description stores it; the browse shows it at
  // once, highlighted on the row the highlight stood on (the fifth), after 1102-0002, and
  // counts it.
  ana->write(std::string(kDown) + std::string(kDown) + std::string(kDown) + std::string(kDown));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, kIns, 11, kTitle));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, "11020003", 12, "1102-0003-0000-0000"));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, "00000000Banco del Bajio\r", 5, "Total de Cuentas: 344"));
  ASSERT_EQ(row_of(ana->screen(), "1102-0003-0000-0000"), 11) << ana->screen().dump();
  EXPECT_EQ(ana->screen().text(11, 20, 15), "Banco del Bajio");
  EXPECT_EQ(ana->screen().text(10, 0, 19), "1102-0002-0000-0000");
  EXPECT_EQ(ana->screen().text(12, 0, 19), "1103-0000-0000-0000");
  EXPECT_NE(ana->screen().cell(11, 0).bg, ana->screen().cell(10, 0).bg) << "the new account's row is highlighted";
  EXPECT_EQ(ana->screen().cell(10, 0).bg, ana->screen().cell(12, 0).bg);

  // The second user starts on a new major account and is in the type list when the first
  // one stores the same number: Orden (the fifth type), Ninguno, Deudora.
  ASSERT_NO_FATAL_FAILURE(keys(*beto, kIns, 11, kTitle));
  ASSERT_NO_FATAL_FAILURE(keys(*beto, "8200000000000000Cuentas de orden\r", 14, "Tipo"));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, kIns, 11, kTitle));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, "8200000000000000Cuentas de orden propias\r", 14, "Tipo"));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, "\x1b[B\x1b[B\x1b[B\x1b[B\r", 16, "Sub Tipo"));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, "\r", 19, "Naturaleza"));
  ASSERT_NO_FATAL_FAILURE(keys(*ana, "\r", 5, "Total de Cuentas: 345"));
  const int major = row_of(ana->screen(), "8200-0000-0000-0000");
  ASSERT_NE(major, -1) << ana->screen().dump();
  EXPECT_EQ(ana->screen().text(major, 20, 24), "Cuentas de orden propias");
  EXPECT_EQ(ana->screen().text(major, 48, 32), "Orden     │Ninguno   │Deudora   ");

  ASSERT_NO_FATAL_FAILURE(keys(*beto, "\x1b[B\x1b[B\x1b[B\x1b[B\r", 16, "Sub Tipo"));
  ASSERT_NO_FATAL_FAILURE(keys(*beto, "\r", 19, "Naturaleza"));
  ASSERT_NO_FATAL_FAILURE(keys(*beto, "\r", 11, kExists));
  // Closed, the dialog is back with what was typed; Esc then leaves it, not the program.
  ASSERT_NO_FATAL_FAILURE(keys(*beto, "\r", 11, kTitle));
  EXPECT_EQ(beto->screen().text(12, 17, 19), "8200-0000-0000-0000");
  EXPECT_EQ(beto->screen().text(13, 17, 16), "Cuentas de orden");
  ASSERT_NO_FATAL_FAILURE(closes(*beto, "\x1b"));
  // The count is the table's, with the first user's two accounts and none of this one's.
  EXPECT_EQ(beto->screen().text(5, 1, 21), "Total de Cuentas: 345");

  // Then the subaccount the first user stored: refused before any list.
  ASSERT_NO_FATAL_FAILURE(keys(*beto, kIns, 11, kTitle));
  ASSERT_NO_FATAL_FAILURE(keys(*beto, "1102000300000000Otro banco\r", 11, kExists));
  ASSERT_NO_FATAL_FAILURE(keys(*beto, "\r", 11, kTitle));  // back to the fields as typed
  EXPECT_EQ(beto->screen().text(12, 17, 19), "1102-0003-0000-0000");
  ASSERT_NO_FATAL_FAILURE(closes(*beto, "\x1b"));
  EXPECT_EQ(beto->screen().text(5, 1, 21), "Total de Cuentas: 345");

  for (auto* program : {ana.get(), beto.get()}) {
    program->write("\x1b");
    EXPECT_TRUE(program->wait_exit());
  }
  // What a third program reads: each number once, the first user's descriptions.
  const std::filesystem::path sheet = folder_.path() / "catalogo.csv";
  const PipeRun listed = run_without_terminal({kProgram, "--database", database(), "export", sheet.string()}, {}, 60s);
  ASSERT_EQ(listed.status, ExitStatus::exit_code(0)) << listed.err;
  std::ifstream in(sheet);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto count = [&text](std::string_view what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("\n1102,0003,0000,0000,Banco del Bajio,"), 1) << text.substr(0, 400);
  EXPECT_EQ(count("\n8200,0000,0000,0000,Cuentas de orden propias,Orden,Ninguno,Deudora,"), 1);
  EXPECT_EQ(count("\n1102,0003,"), 1);
  EXPECT_EQ(count("\n8200,0000,"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, Growing, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::e2e
