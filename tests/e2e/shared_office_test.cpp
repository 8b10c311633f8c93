// A shared SQLite office: two operating-system users of one group, each with the umask 002,
// share one catalogue in a setgid folder, as the README tells. The first makes the database;
// both browse it at once on their own terminals while the second imports into it. Needs root
// to make the users (and removes those it made); skipped otherwise. The second removing the
// lock file while the first holds an account splits no lock, and what the second plants in
// the folder (a link at an export's temporary name, a config file) is refused.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "e2e/browse_screen.h"
#include "e2e/program_fixture.h"

namespace catalogo::e2e {
namespace {

// The program run as `user` with the umask 002 in `folder`, with these arguments.
std::vector<std::string> as_user(const std::string& user, const std::filesystem::path& folder,
                                 const std::string& arguments) {
  return {
      "/usr/sbin/runuser", "-u",    user, "--", "/bin/sh", "-c", "umask 002 && cd \"$0\" && exec \"$1\" " + arguments,
      folder.string(),     kProgram};
}

class SharedOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "making the two users needs root";
    // Names of this process's own: several runs of the tests may share the machine.
    const std::string tag = std::to_string(::getpid());
    group_ = "catalogo-of-" + tag;
    users_ = {"catalogo-ana-" + tag, "catalogo-beto-" + tag};
    ASSERT_EQ(::getgrnam(group_.c_str()), nullptr) << group_ << " exists already";
    ASSERT_EQ(run("groupadd " + group_), 0);
    made_group_ = true;
    for (const auto& user : users_) {
      ASSERT_EQ(::getpwnam(user.c_str()), nullptr) << user << " exists already";
      ASSERT_EQ(run("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " + user), 0);
      made_users_.push_back(user);
    }
    // Under a private home the other users cannot reach the program at all.
    if (run("/usr/sbin/runuser -u " + users_[0] + " -- " + kProgram + " --version") != 0) {
      GTEST_SKIP() << kProgram << " cannot be run by another user from where it was built";
    }
    // Others may pass through the test's folder; the office folder is the group's, setgid.
    std::filesystem::permissions(folder_.path(), std::filesystem::perms(0755));
    office_ = folder_.path() / "contabilidad";
    std::filesystem::create_directory(office_);
    ASSERT_EQ(::chown(office_.c_str(), 0, ::getgrnam(group_.c_str())->gr_gid), 0);
    ASSERT_EQ(::chmod(office_.c_str(), 02775), 0);
  }

  void TearDown() override {
    for (const auto& user : made_users_) run("userdel " + user);
    if (made_group_) run("groupdel " + group_);
  }

  static int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

  // The program of `user` on a terminal of their own, browsing the office's catalogue.
  std::unique_ptr<PtyProgram> browse(const std::string& user) {
    auto program = std::make_unique<PtyProgram>(as_user(user, office_, "--database catalogo.db"));
    EXPECT_TRUE(program->wait_for_text(1, "Conectado con ADS remoto", 20s)) << user << "\n" << program->screen().dump();
    program->write("\r");
    EXPECT_TRUE(program->wait_for_text(7, "1101-0000-0000-0000")) << user << "\n" << program->screen().dump();
    return program;
  }

  // The group and its write bit on a file the program made in the office.
  void expect_shared(const std::string& name) {
    struct stat status {};
    ASSERT_EQ(::stat((office_ / name).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_gid, ::getgrnam(group_.c_str())->gr_gid) << name;
    EXPECT_EQ(status.st_mode & 0777, 0664u) << name;
  }

  Folder folder_;
  std::filesystem::path office_;
  std::string group_;
  std::vector<std::string> users_;  // she, then he
  bool made_group_ = false;
  std::vector<std::string> made_users_;
};

TEST_F(SharedOffice, TwoUsersOfOneGroupBrowseTogetherAndOneImports) {
  const PipeRun init = run_without_terminal(as_user(users_[0], office_, "--database catalogo.db init --demo"), {}, 60s);
  ASSERT_EQ(init.status, ExitStatus::exit_code(0)) << init.err;
  expect_shared("catalogo.db");

  auto ana = browse(users_[0]);
  // Her program made the record-lock file and the WAL files; his opens them all the same.
  for (const char* name : {"catalogo.db-catcue.lock", "catalogo.db-wal", "catalogo.db-shm"}) expect_shared(name);
  auto beto = browse(users_[1]);

  {
    std::ofstream csv(folder_.path() / "nuevas.csv");
    csv << "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n9999,0000,0000,0000,Cuenta de Beto\n";
  }
  const PipeRun import = run_without_terminal(
      as_user(users_[1], office_, "--database catalogo.db import --append ../nuevas.csv"), {}, 60s);
  ASSERT_EQ(import.status, ExitStatus::exit_code(0)) << import.err;

  // Her browse reaches his account at the end of the catalogue.
  ana->press_key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL);
  EXPECT_TRUE(ana->wait_for([](const VtScreen& s) {
    return lit_row(s) >= 0 && s.text(lit_row(s), 0, 19) == "9999-0000-0000-0000";
  })) << ana->screen().dump();

  for (auto* program : {ana.get(), beto.get()}) {
    program->write("\x1b");
    const auto status = program->wait_exit();
    ASSERT_TRUE(status) << program->screen().dump();
    EXPECT_EQ(*status, ExitStatus::exit_code(0)) << program->screen().dump();
  }
}

// The other member removes the lock file while she edits an account: neither his bulk change
// nor his program may then hold that account; once she has left, the office shares the
// catalogue again through the new lock file.
TEST_F(SharedOffice, TheLockFileRemovedByTheOtherUserNeverSplitsAHeldAccount) {
  const PipeRun init = run_without_terminal(as_user(users_[0], office_, "--database catalogo.db init --demo"), {}, 60s);
  ASSERT_EQ(init.status, ExitStatus::exit_code(0)) << init.err;
  auto ana = browse(users_[0]);
  ana->write("\r");
  ASSERT_TRUE(ana->wait_for_text(11, "Descripci\u00f3n :")) << ana->screen().dump();

  const auto lock_file = office_ / "catalogo.db-catcue.lock";
  ASSERT_EQ(run("/usr/sbin/runuser -u " + users_[1] + " -- rm " + lock_file.string()), 0);
  ASSERT_FALSE(std::filesystem::exists(lock_file));
  {
    std::ofstream csv(folder_.path() / "cambio.csv");
    csv << "CUENTA,SUBCUENTA,SSUBCUENTA,AUXILIAR,DESCRIPCIO\n1101,0000,0000,0000,Cambiada por Beto\n";
  }
  const std::string update = "--database catalogo.db update ../cambio.csv";
  const PipeRun refused = run_without_terminal(as_user(users_[1], office_, update), {}, 60s);
  EXPECT_EQ(refused.status, ExitStatus::exit_code(1)) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("was removed or replaced"), std::string::npos) << refused.err;

  PtyProgram beto(as_user(users_[1], office_, "--database catalogo.db"));
  ASSERT_TRUE(beto.wait_for_text(1, "Conectado con ADS remoto", 20s)) << beto.screen().dump();
  beto.write("\r");
  ASSERT_TRUE(beto.wait_for([](const VtScreen& s) { return s.dump().find("ADSCDX/7115") != std::string::npos; }, 20s))
      << beto.screen().dump();
  beto.write("q");
  ASSERT_TRUE(beto.wait_exit()) << beto.screen().dump();

  ana->write("\x1b");
  ASSERT_TRUE(ana->wait_for_text(7, "1101-0000-0000-0000")) << ana->screen().dump();
  EXPECT_EQ(ana->screen().text(7, 20, 4), "Caja") << ana->screen().dump();
  ana->write("\x1b");
  ASSERT_TRUE(ana->wait_exit()) << ana->screen().dump();

  const PipeRun changed = run_without_terminal(as_user(users_[1], office_, update), {}, 60s);
  EXPECT_EQ(changed.status, ExitStatus::exit_code(0)) << changed.out << changed.err;
  expect_shared("catalogo.db-catcue.lock");
  auto again = browse(users_[0]);
  EXPECT_EQ(again->screen().text(7, 20, 17), "Cambiada por Beto") << again->screen().dump();
  again->write("\x1b");
  ASSERT_TRUE(again->wait_exit());
}

// What the other member plants in the office folder does her no harm: a link at her export's
// temporary name (to a file of hers he may not write) is refused and the file left as it was;
// a catalogo.conf of his, naming a server of his, is refused before her password goes anywhere.
TEST_F(SharedOffice, WhatTheOtherUserPlantsInTheFolderIsRefused) {
  const PipeRun init = run_without_terminal(as_user(users_[0], office_, "--database catalogo.db init --demo"), {}, 60s);
  ASSERT_EQ(init.status, ExitStatus::exit_code(0)) << init.err;
  ASSERT_EQ(run("/usr/sbin/runuser -u " + users_[0] + " -- /bin/sh -c 'echo mis notas > " +
                (office_ / "notas.txt").string() + " && chmod 644 " + (office_ / "notas.txt").string() + "'"),
            0);
  ASSERT_EQ(run("/usr/sbin/runuser -u " + users_[1] + " -- ln -s notas.txt " + (office_ / "cuentas.csv.part").string()),
            0);
  const PipeRun exported =
      run_without_terminal(as_user(users_[0], office_, "--database catalogo.db export cuentas.csv"), {}, 60s);
  EXPECT_EQ(exported.status, ExitStatus::exit_code(1)) << exported.out << exported.err;
  EXPECT_NE(exported.err.find("cuentas.csv.part: a symbolic link"), std::string::npos) << exported.err;
  std::ifstream notes(office_ / "notas.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "mis notas\n");
  EXPECT_FALSE(std::filesystem::exists(office_ / "cuentas.csv"));

  // His file, group-writable as the office's umask makes it.
  ASSERT_EQ(run("/usr/sbin/runuser -u " + users_[1] + " -- /bin/sh -c 'umask 002 && echo \"database = " +
                "postgresql://beto@127.0.0.1:1/robo\" > " + (office_ / "catalogo.conf").string() + "'"),
            0);
  ASSERT_EQ(::setenv("CATALOGO_PASSWORD", "Secreto-de-Ana", 1), 0);
  const PipeRun checked = run_without_terminal(as_user(users_[0], office_, "check"), {}, 60s);
  ::unsetenv("CATALOGO_PASSWORD");
  EXPECT_EQ(checked.status, ExitStatus::exit_code(1)) << checked.out << checked.err;
  EXPECT_EQ(checked.err.rfind("catalogo: catalogo.conf: belongs to another user", 0), 0u) << checked.err;
  EXPECT_EQ(checked.err.find("Secreto-de-Ana"), std::string::npos) << checked.err;
}

}  // namespace
}  // namespace catalogo::e2e
