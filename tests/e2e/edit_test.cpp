// Two real catalogo programs on one catalogue, each on a terminal of its own, on the SQLite
// file and on the PostgreSQL server: the account one of them holds in its description edit
// is refused to the other with a message and left unchanged; the holder killed outright lets
// the other edit; a description stored by one while the other chooses a classification
// survives the classification.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "e2e/program_fixture.h"
#include "support/catalogue_fixture.h"
#include "support/on_each_store.h"

namespace catalogo::e2e {
namespace {

constexpr const char* kInUse = "Cuenta en uso por otro usuario";
constexpr const char* kLabel = "Descripción :";

// A small catalogue on one store, its first account shaped as the demo's (1101 Caja, an
// Activo major account), and the programs run on it.
class SharedCatalogue : public testing::OnEachStore {
 protected:
  void SetUp() override {
    OnEachStore::SetUp();
    if (IsSkipped()) return;
    testing::Account caja;
    caja.cuenta = "1101";
    caja.descripcio = "Caja";
    caja.tipo = "Activo";
    caja.subtipo = "Circulante";
    caja.naturaleza = "Deudora";
    testing::Account chica = caja;
    chica.subcuenta = "0001";
    chica.descripcio = "Caja chica";
    chica.tipo = chica.subtipo = chica.naturaleza = "";
    catalogue_ = std::make_unique<testing::TempCatalogue>(std::vector<testing::Account>{caja, chica}, GetParam());
  }

  // A program on the catalogue, past the connection message, on the browse's first screen
  // (the highlight on 1101-0000-0000-0000, Caja, a major account).
  std::unique_ptr<PtyProgram> browse() {
    auto program = start(folder_.path(), {"--database", catalogue_->settings().database});
    EXPECT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
    program->write("x");
    EXPECT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << program->screen().dump();
    return program;
  }

  // Sends `bytes` and waits until `row` shows `text`.
  static void keys(PtyProgram& program, std::string_view bytes, int row, std::string_view text) {
    program.write(bytes);
    ASSERT_TRUE(program.wait_for_text(row, text)) << program.screen().dump();
  }
  // Enter on the browse: the edit opens on the description.
  static void open_edit(PtyProgram& program) { keys(program, "\r", 11, kLabel); }
  // Enter once the holder's session is gone: the server frees a dead session's locks when its
  // backend sees the connection close, a moment after the process ends, so an Enter in that
  // moment may still meet the lock. Each refusal is dismissed and Enter tried again.
  static void open_edit_once_freed(PtyProgram& program) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      program.write("\r");
      ASSERT_TRUE(program.wait_for([](const VtScreen& s) {
        return s.row_text(11).find(kLabel) != std::string::npos || s.row_text(11).find(kInUse) != std::string::npos;
      })) << program.screen().dump();
      if (program.screen().row_text(11).find(kLabel) != std::string::npos) return;
      program.write("\r");
      ASSERT_TRUE(program.wait_for([](const VtScreen& s) { return s.row_text(11).find(kInUse) == std::string::npos; }))
          << program.screen().dump();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "the lock of the ended session was never freed\n" << program.screen().dump();
  }
  // A new description typed over the old one, then Esc at the type list: the description
  // alone is stored, and the browse shows it.
  static void describe(PtyProgram& program) {
    ASSERT_NO_FATAL_FAILURE(open_edit(program));
    ASSERT_NO_FATAL_FAILURE(keys(program, "Efectivo\r", 14, "Tipo"));
    ASSERT_NO_FATAL_FAILURE(keys(program, "\x1b", 7, "Efectivo"));
  }

  // Enter on the first account while another user holds it: the message, no edit, and after
  // a key the browse as it was.
  static void refused(PtyProgram& program) {
    ASSERT_NO_FATAL_FAILURE(keys(program, "\r", 11, kInUse));
    EXPECT_EQ(program.screen().row_text(11).find(kLabel), std::string::npos) << "the description is not offered";
    program.write("\r");
    ASSERT_TRUE(program.wait_for([](const VtScreen& s) { return s.row_text(11).find(kInUse) == std::string::npos; }))
        << program.screen().dump();
    EXPECT_EQ(program.screen().row_text(11).find(kLabel), std::string::npos) << "the dialog ended";
    EXPECT_EQ(program.screen().text(7, 20, 10), "Caja      ");
  }

  // The first account as a new program's browse shows it.
  struct Row {
    std::string description;     // the first ten characters
    std::string classification;  // type, subtype and nature with their separators
  };
  Row first_row() {
    auto reader = browse();
    Row row{reader->screen().text(7, 20, 10), reader->screen().text(7, 48, 32)};
    reader->write("\x1b");
    EXPECT_TRUE(reader->wait_exit());
    return row;
  }

 private:
  Folder folder_;
  std::unique_ptr<testing::TempCatalogue> catalogue_;
};

TEST_P(SharedCatalogue, AnAccountInEditIsRefusedToOtherUsersUntilItsHoldersSessionEnds) {
  auto holder = browse();
  ASSERT_NO_FATAL_FAILURE(open_edit(*holder));
  ASSERT_NO_FATAL_FAILURE(keys(*holder, "Z", 11, "Zaja"));

  auto other = browse();
  ASSERT_NO_FATAL_FAILURE(refused(*other));

  // Killed outright: the lock goes with the process.
  holder->send_signal(SIGKILL);
  const auto killed = holder->wait_exit();
  ASSERT_TRUE(killed);
  EXPECT_EQ(*killed, ExitStatus::by_signal(SIGKILL));
  ASSERT_NO_FATAL_FAILURE(open_edit_once_freed(*other));
  ASSERT_NO_FATAL_FAILURE(keys(*other, "Banco", 11, "Banco"));

  // Its terminal hung up: the same.
  auto third = browse();
  ASSERT_NO_FATAL_FAILURE(refused(*third));
  other->hang_up();
  ASSERT_TRUE(other->wait_exit());
  ASSERT_NO_FATAL_FAILURE(open_edit_once_freed(*third));
  EXPECT_EQ(third->screen().text(11, 17, 4), "Caja") << "neither holder stored what it typed";
  ASSERT_NO_FATAL_FAILURE(keys(*third, "Efectivo\r", 14, "Tipo"));
  ASSERT_NO_FATAL_FAILURE(keys(*third, "\x1b", 7, "Efectivo"));
  EXPECT_EQ(first_row().description, "Efectivo  ");
}

TEST_P(SharedCatalogue, ADescriptionStoredWhileTheOtherChoosesTheClassificationSurvives) {
  auto classifier = browse();
  ASSERT_NO_FATAL_FAILURE(open_edit(*classifier));
  ASSERT_NO_FATAL_FAILURE(keys(*classifier, "\r", 14, "Tipo"));

  auto describer = browse();
  ASSERT_NO_FATAL_FAILURE(describe(*describer));

  // Activo (the start), Fijo (Home: the list starts on the stored Circulante), Deudora, and
  // No to the inflation question.
  struct Step {
    const char* bytes;
    int row;
    const char* text;
  };
  for (const Step& step : {Step{"\r", 16, "Sub Tipo"}, Step{"\x1b[1~\r", 19, "Naturaleza"},
                           Step{"\r", 17, "inflacionario"}, Step{"n", 7, "Fijo"}}) {
    ASSERT_NO_FATAL_FAILURE(keys(*classifier, step.bytes, step.row, step.text));
  }
  EXPECT_EQ(classifier->screen().text(7, 20, 10), "Efectivo  ") << "the refresh reads the other's description";

  const Row row = first_row();
  EXPECT_EQ(row.description, "Efectivo  ");
  EXPECT_EQ(row.classification, "Activo    │Fijo      │Deudora   ");
}

INSTANTIATE_TEST_SUITE_P(Stores, SharedCatalogue, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::e2e
