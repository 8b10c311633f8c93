// Faults the program must survive: SIGTERM and SIGHUP while a dialog is open (the terminal
// given back, no lock left, a non-zero ending, the file sound), the terminal shrunk to 60x20
// and back during a dialog, the disk full under the embedded store (the write error box, the
// file sound afterwards), and the server restarted in the middle of a session (the
// connection-lost box, Retry connecting again, the session going on).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalog/catcue.h"
#include "e2e/browse_screen.h"
#include "e2e/own_server.h"
#include "e2e/program_fixture.h"
#include "platform/store/connect/open_connection.h"
#include "support/catalogue_fixture.h"
#include "support/on_each_store.h"

namespace catalogo::e2e {
namespace {

using testing::Store;
using testing::TempCatalogue;
using testing::TestRuntime;

// Whether another holder can lock every record now: nothing left locked.
::testing::AssertionResult nothing_locked(const ConnectionSettings& settings) {
  // Probes from a connection of its own, because a lock left by the ended program shows only as a
  // refusal to somebody else. The walk stops at the first record that refuses and names its
  // number.
  auto connection = open_connection(settings, false);
  auto table = connection->open_table(catcue_table());
  // Each step resumes from the key and record number just read, so releasing the probe's lock does
  // not disturb the walk.
  for (auto record = table->first(0, Visibility::All); record;
       record = table->next(0, Position{record->key, record->recno}, Visibility::All)) {
    if (!table->try_lock(record->recno))
      return ::testing::AssertionFailure() << "record " << record->recno << " locked";
    // Released before moving on, so the probe holds at most one lock and leaves none behind when
    // the walk ends.
    table->unlock_all();
  }
  return ::testing::AssertionSuccess();
}

// Returns "ok" when SQLite finds nothing wrong, otherwise the first problem it reports. A failure
// to open, prepare or step leaves "cannot open", so the callers' comparison with "ok" fails in
// those cases too.
std::string integrity(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open";
  // Without SQLITE_OPEN_CREATE a missing file is an error; creating one would give an empty
  // database that passes the check. Write access lets SQLite roll back a journal left by an
  // interrupted write.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      // The text belongs to the statement, so it is copied into the string before the statement is
      // finalized.
      answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  // Closed even when opening failed, since SQLite usually hands out a handle in that case too;
  // closing null does nothing.
  sqlite3_close(db);
  return answer;
}

// The program on a catalogue of thirty major accounts without movements, at the browse.
struct Browse {
  // Only launches the program; a test must call at_browse() before it sends keys meant for the
  // browse.
  explicit Browse(Store store) : catalogue(testing::numbered_majors(30), store) {
    program = start(folder.path(), {"--database", catalogue.settings().database});
  }
  ::testing::AssertionResult at_browse() {
    if (!program->wait_for_text(1, "Conectado con ADS remoto", 20s)) return ::testing::AssertionFailure() << "no start";
    // Sent only once the connection message is up, as this key is what dismisses it.
    program->write(" ");
    if (!program->wait_for_text(7, "1001-0000-0000-0000")) return ::testing::AssertionFailure() << "no browse";
    return ::testing::AssertionSuccess();
  }
  // The order of these members matters: the program starts on the folder and the catalogue, and,
  // declared last, it is destroyed before either of them.
  Folder folder;
  TempCatalogue catalogue;
  std::unique_ptr<PtyProgram> program;
};

// The dialogs a signal or a resize meets: what opens each, and a text that shows it is open.
struct Dialog {
  const char* name;
  int key;  // a VTermKey
  // Counted from 0 at the top of the screen; the text may stand anywhere in that row.
  int row;
  const char* shown;
};

const Dialog kDeletion{"Deletion", VTERM_KEY_DEL, 16, "Cuenta :Cuenta 1"};
const Dialog kSearch{"Search", VTERM_KEY_FUNCTION(2), 10, "Buscar Cuenta : 0000-0000-0000-0000"};
// The escapes draw ╓──, the upper left corner of a frame, looked for on the top row.
const Dialog kCalculator{"Calculator", VTERM_KEY_FUNCTION(10), 0, "\u2553\u2500\u2500"};
// The edit holds the account's lock while its description is typed.
const Dialog kEdit{"Edit", VTERM_KEY_ENTER, 11, "Descripci\u00f3n :"};

// GoogleTest finds this by argument lookup, so it must stay in Dialog's namespace; without it a
// failing case would print the struct's raw bytes.
void PrintTo(const Dialog& dialog, std::ostream* out) { *out << dialog.name; }

// Expects the browse to have the keyboard. False means the text did not appear in time, and
// callers then print the screen.
bool open_dialog(PtyProgram& program, const Dialog& dialog) {
  program.press_key(dialog.key);
  return program.wait_for(
      [&](const VtScreen& s) { return s.row_text(dialog.row).find(dialog.shown) != std::string::npos; });
}

class SignalDuringDialog : public ::testing::TestWithParam<std::tuple<Store, int, Dialog>> {};

TEST_P(SignalDuringDialog, GivesTheTerminalBackFreesTheLocksAndEndsNonZero) {
  const auto [store, sig, dialog] = GetParam();
  // Skips only the server cases; the embedded ones run without a server.
  if (store == Store::Server && !testing::server_available()) GTEST_SKIP() << "no test server";
  Browse browse(store);
  ASSERT_TRUE(browse.at_browse()) << browse.program->screen().dump();
  PtyProgram& program = *browse.program;
  ASSERT_TRUE(open_dialog(program, dialog)) << program.screen().dump();

  // Sent only after the dialog is seen, so in the Edit case the signal arrives while the account's
  // lock is held.
  program.send_signal(sig);
  const auto status = program.wait_exit();
  ASSERT_TRUE(status) << "the program did not end";
  // Accepts a non-zero exit code as well as death by the signal itself.
  EXPECT_NE(*status, ExitStatus::exit_code(0));
  // Read after the program has ended, so these are the modes a shell would get back: echo and line
  // editing in c_lflag, input and output translation in the other two.
  const termios after = program.modes();
  const termios& before = program.initial_modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_FALSE(program.screen().alt_screen());
  EXPECT_TRUE(program.screen().cursor_visible());
  // Must follow wait_exit(): a program still running in its edit would rightly hold a lock.
  EXPECT_TRUE(nothing_locked(browse.catalogue.settings()));
  if (store == Store::Embedded) {
    EXPECT_EQ(integrity(browse.catalogue.file()), "ok");
  }
}

// SIGTERM with kEdit gives the store's text followed by "_Sigterm_Edit". Any other signal is named
// "_Sighup_", so a third one needs a branch here, or names would repeat and GoogleTest would
// reject them.
std::string signal_case_name(const ::testing::TestParamInfo<std::tuple<Store, int, Dialog>>& info) {
  return testing::store_text(std::get<0>(info.param)) +
         (std::get<1>(info.param) == SIGTERM ? "_Sigterm_" : "_Sighup_") + std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalDuringDialog,
                         ::testing::Combine(testing::each_store(), ::testing::Values(SIGTERM, SIGHUP),
                                            ::testing::Values(kEdit, kDeletion, kCalculator)),
                         signal_case_name);

std::string dialog_name(const ::testing::TestParamInfo<Dialog>& dialog) { return dialog.param.name; }

class ResizeDuringDialog : public ::testing::TestWithParam<Dialog> {};

TEST_P(ResizeDuringDialog, ShowsTheNoticeThenTheDialogAsItWasAndGoesOn) {
  Browse browse(Store::Embedded);
  ASSERT_TRUE(browse.at_browse()) << browse.program->screen().dump();
  PtyProgram& program = *browse.program;
  ASSERT_TRUE(open_dialog(program, GetParam())) << program.screen().dump();
  // The text of all 25 rows is kept as the picture the dialog must return to.
  std::vector<std::string> before;
  before.reserve(25);
  for (int row = 0; row < 25; ++row) before.push_back(program.screen().row_text(row));

  // Rows come first: 20 rows of 60 columns.
  program.resize(20, 60);
  // The notice is awaited before growing back; otherwise the two resizes could merge and the
  // program might never act on the small size.
  ASSERT_TRUE(program.wait_for_text(0, "Agrande la ventana")) << program.screen().dump();
  program.resize(25, 80);
  // Polled rather than compared once, because the redraw reaches the terminal in pieces.
  ASSERT_TRUE(program.wait_for([&](const VtScreen& s) {
    for (int row = 0; row < 25; ++row) {
      if (s.row_text(row) != before[static_cast<std::size_t>(row)]) return false;
    }
    return true;
  })) << program.screen().dump();

  // The dialog still takes its keys: Esc closes it, Esc leaves the browse.
  program.write("\x1b");
  // The first Esc must be seen to work before the second is sent, as two together could be read as
  // one key sequence.
  ASSERT_TRUE(program.wait_for([&](const VtScreen& s) {
    return s.row_text(GetParam().row).find(GetParam().shown) == std::string::npos;
  })) << program.screen().dump();
  program.write("\x1b");
  const auto status = program.wait_exit();
  ASSERT_TRUE(status) << program.screen().dump();
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
}

INSTANTIATE_TEST_SUITE_P(Faults, ResizeDuringDialog, ::testing::Values(kEdit, kDeletion, kSearch, kCalculator),
                         dialog_name);

// A small file system of the test's own (tmpfs), unmounted when the test ends; root only.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
    std::filesystem::create_directories(at);
    // Without root the mount is not even tried, and a refused mount also leaves this false.
    // Callers must check mounted() before fill(): on an unmounted directory it would fill the real
    // disk.
    mounted_ = geteuid() == 0 && mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4m") == 0;
  }
  ~SmallDisk() {
    // A lazy unmount succeeds even while a file there is still open, where a plain one would fail
    // as busy.
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // Writes a file until the file system has no room left.
  void fill() {
    std::ofstream out(at_ / "filler", std::ios::binary);
    // Each 4096-byte block is flushed at once, so a full disk shows in the stream's state and ends
    // the loop, after at most 1024 blocks on 4 MiB. The filler stays in place until free().
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
  }
  void free() { std::filesystem::remove(at_ / "filler"); }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

TEST(DiskFull, AWriteOnAFullDiskShowsTheWriteErrorAndLeavesTheFileSound) {
  Folder folder;
  // Declared after the folder, so it is unmounted before the folder's destructor runs.
  SmallDisk disk(folder.path() / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "a small file system needs root and mount";
  const std::filesystem::path database = folder.path() / "disk" / "catalogo.db";
  {
    // The inner scope closes the stream, so the whole CSV is on disk before the import reads it.
    // It lies outside the small disk and takes none of its room.
    std::ofstream csv(folder.path() / "cuentas.csv");
    csv << "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n";
    // The sum is taken before the output: i = 1 writes 1001,0000,0000,0000,Cuenta 1 and i = 30
    // ends at account 1030.
    for (int i = 1; i <= 30; ++i) csv << 1000 + i << ",0000,0000,0000,Cuenta " << i << "\n";
  }
  const PipeRun import = run_without_terminal(
      {kProgram, "--database", database.string(), "import", (folder.path() / "cuentas.csv").string()}, {}, 60s);
  ASSERT_EQ(import.status, ExitStatus::exit_code(0)) << import.err;

  auto program = start(folder.path(), {"--database", database.string()});
  ASSERT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << program->screen().dump();
  program->write(" ");
  ASSERT_TRUE(program->wait_for_text(7, "1001-0000-0000-0000")) << program->screen().dump();
  program->press_key(VTERM_KEY_DEL);
  ASSERT_TRUE(program->wait_for_text(16, "Cuenta :Cuenta 1")) << program->screen().dump();
  // Filled only once the dialog is open, so the write that follows the confirmation is what meets
  // the full disk.
  disk.fill();
  program->write("s");
  ASSERT_TRUE(program->wait_for([](const VtScreen& s) { return s.dump().find("Write error") != std::string::npos; }))
      << program->screen().dump();
  // Room is given back before the program is ended, so its ending and the checks below do not run
  // on a full disk.
  disk.free();
  program->send_signal(SIGTERM);
  ASSERT_TRUE(program->wait_exit());
  program.reset();

  EXPECT_EQ(integrity(database), "ok");
  auto connection = open_connection({database.string(), "", ""}, false);
  auto table = connection->open_table(catcue_table());
  int records = 0;
  // Walked in account order, so the nth record must be the one imported as "Cuenta n"; a lost,
  // repeated or misplaced record breaks the match or the count.
  for (auto record = table->first(kOrderNumcuenta, Visibility::All); record;
       record = table->next(kOrderNumcuenta, Position{record->key, record->recno}, Visibility::All)) {
    ++records;
    // A prefix test, which tolerates padding after the description.
    EXPECT_EQ(std::get<std::string>(record->values.at(4)).rfind("Cuenta " + std::to_string(records), 0), 0u);
  }
  EXPECT_EQ(records, 30);
}

TEST(ServerRestart, TheConnectionLostBoxThenRetryConnectsAgainAndTheSessionGoesOn) {
  if (!testing::server_available()) GTEST_SKIP() << "no test server (make test starts one)";
  // Started before Browse, whose catalogue must be made on the server this test halts.
  OwnServer server;
  ASSERT_TRUE(server.started());
  Browse browse(Store::Server);
  ASSERT_TRUE(browse.at_browse()) << browse.program->screen().dump();
  PtyProgram& program = *browse.program;

  ASSERT_TRUE(server.control("halt"));
  // The program is idle when the server stops; opening the deletion is the first request to meet
  // the loss.
  program.press_key(VTERM_KEY_DEL);
  ASSERT_TRUE(program.wait_for([](const VtScreen& s) {
    const std::string all = s.dump();
    return all.find("Connection lost") != std::string::npos && all.find("Retry") != std::string::npos;
  })) << program.screen().dump();

  ASSERT_TRUE(server.control("resume"));
  program.write("r");
  // Delete is not pressed again: Retry itself must carry the interrupted request through to the
  // open dialog.
  ASSERT_TRUE(program.wait_for_text(16, "Cuenta :Cuenta 1")) << program.screen().dump();
  program.write("s");
  ASSERT_TRUE(program.wait_for_text(5, "< Borrada >")) << program.screen().dump();
  // Moving on to 1002 shows that the new connection serves later reads, not just the retried
  // request.
  program.press_key(VTERM_KEY_DOWN);
  ASSERT_TRUE(program.wait_for([](const VtScreen& s) { return s.text(7, 0, 4) == "1002"; })) << program.screen().dump();
  program.write("\x1b");
  const auto status = program.wait_exit();
  ASSERT_TRUE(status) << program.screen().dump();
  EXPECT_EQ(*status, ExitStatus::exit_code(0));
}

}  // namespace
}  // namespace catalogo::e2e
