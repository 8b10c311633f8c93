/*
 * Checks how the connection settings are put together from the command line, environment variables
 * and a config file, and which config files are refused. Most tests fill a FakeSystem and pass it
 * to resolve() for the settings or to error_of() for the text of the refusal. Each call builds a
 * new environment from the FakeSystem, so a test can change a variable or a file and resolve
 * again. The parameterised suites run one table row per test, and one test near the end reads real
 * files through system_settings_environment().
 */
#include "cli/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>

#include "support/temp_folder.h"

namespace catalogo {
namespace {

using testing::TempFolder;

// An environment with files held in memory.
struct FakeSystem {
  std::map<std::string, std::string> variables;
  // Keyed by the exact path text that is asked for: "catalogo.conf" is the one in the current
  // folder, and no path is normalised. A path without an entry is a file that does not exist.
  std::map<std::string, ConfigFileContents> files;

  SettingsEnvironment environment() const {
    SettingsEnvironment environment;
    environment.variables = variables;
    // The function holds its own copy of the files, so it stays valid after a temporary FakeSystem
    // is gone, and a later change to the files reaches only environments made afterwards.
    environment.read_file = [files = files](const std::string& path) -> std::optional<ConfigFileContents> {
      auto it = files.find(path);
      // No value means there is no such file, which is different from an empty file. The search
      // then goes on to the next candidate, unless the file was named explicitly.
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    return environment;
  }
};

ConnectionSettings resolve(const CommandLineSettings& command_line, const FakeSystem& system) {
  return resolve_settings(command_line, system.environment());
}

// Gives the refusal's message, or "(no error)" when the settings resolve, so that one comparison
// covers both outcomes. An exception of another type is not caught and fails the test.
std::string error_of(const CommandLineSettings& command_line, const FakeSystem& system) {
  try {
    resolve(command_line, system);
  } catch (const SettingsError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Settings, DefaultsWhenNothingIsSet) {
  // With HOME and XDG_CONFIG_HOME unset too, the defaults must hold without any folder to search
  // for a config file.
  auto settings = resolve({}, FakeSystem{});
  EXPECT_EQ(settings.database, "catalogo.db");
  EXPECT_EQ(settings.user, "");
  EXPECT_EQ(settings.password, "");
  EXPECT_EQ(settings.answer_seconds, 15);
}

TEST(Settings, TheTimeoutFromTheEnvironmentOrTheFileInWholeSeconds) {
  FakeSystem system;
  // The third member, owned_by_user, is left out here and in most tests; it then counts as the
  // user's own file. Mode 0644 is accepted because no password is in the file.
  system.files["catalogo.conf"] = {"timeout = 40\n", 0644};
  EXPECT_EQ(resolve({}, system).answer_seconds, 40);
  system.variables["CATALOGO_TIMEOUT"] = "5";
  EXPECT_EQ(resolve({}, system).answer_seconds, 5);
  // 0 and 3601 are the first values outside the range at either end; the others are not plain
  // whole numbers.
  for (const std::string bad : {"0", "3601", "1.5", "15s", "-3"}) {
    // The file still says 40, so this also shows that a bad value in the variable is an error and
    // does not fall back to the next source.
    system.variables["CATALOGO_TIMEOUT"] = bad;
    EXPECT_EQ(error_of({}, system), "timeout \"" + bad + "\" is not a number of seconds from 1 to 3600");
  }
  // A value of 100 KB is quoted cut short.
  system.variables["CATALOGO_TIMEOUT"] = std::string(100'000, '9');
  // The first 40 characters are quoted, and the dots that mark the cut stand after the closing
  // quote.
  EXPECT_EQ(error_of({}, system),
            "timeout \"" + std::string(40, '9') + "\"... is not a number of seconds from 1 to 3600");
}

// Each setting independently: the first source that has it wins.
struct PrecedenceCase {
  const char* name;
  bool on_command_line;
  bool in_environment;
  bool in_file;
  const char* expected;  // "cli", "env", "file" or "default"
};
// GoogleTest finds this overload by the argument's type and prints the row's name in its messages,
// instead of the bytes of the struct.
void PrintTo(const PrecedenceCase& c, std::ostream* out) { *out << c.name; }

class SettingsPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(SettingsPrecedence, FirstSourceWinsPerSetting) {
  const auto& c = GetParam();
  for (const std::string setting : {"database", "user", "password"}) {
    SCOPED_TRACE(setting);
    CommandLineSettings command_line;
    FakeSystem system;
    // The file exists in every row, even with in_file false, so those rows test a file that lacks
    // the setting, not a missing file.
    std::string file_text = "# settings\n";
    if (c.on_command_line) {
      if (setting == "database") command_line.database = "cli";
      if (setting == "user") command_line.user = "cli";
    }
    if (c.in_environment) {
      std::string variable = setting == "database" ? "CATALOGO_DATABASE"
                             : setting == "user"   ? "CATALOGO_USER"
                                                   : "CATALOGO_PASSWORD";
      system.variables[variable] = "env";
    }
    if (c.in_file) file_text += setting + " = file\n";
    // Mode 0600 is needed for the turn in which the file holds the password; a file readable by
    // others would be refused before any precedence applied.
    system.files["catalogo.conf"] = {file_text, 0600};
    auto settings = resolve(command_line, system);
    const std::string& got = setting == "database" ? settings.database
                             : setting == "user"   ? settings.user
                                                   : settings.password;
    std::string expected = c.expected;
    // The password has no command-line option, so the command line never supplies it.
    if (setting == "password" && expected == "cli") {
      // The next source in line takes over: the row "all" expects "env" for the password, and
      // "cli_and_file" expects "file".
      expected = c.in_environment ? "env" : c.in_file ? "file" : "default";
    }
    // "default" stands for a different value per setting: the database has a default name, the
    // user and the password are empty.
    if (expected == "default") expected = setting == "database" ? "catalogo.db" : "";
    EXPECT_EQ(got, expected);
  }
}

// The last argument names each test after its row. GoogleTest takes only unique names made of
// letters, digits and underscores, which is why the rows are called "cli_and_env" and the like.
INSTANTIATE_TEST_SUITE_P(Sources, SettingsPrecedence,
                         ::testing::Values(PrecedenceCase{"all", true, true, true, "cli"},
                                           PrecedenceCase{"cli_and_env", true, true, false, "cli"},
                                           PrecedenceCase{"cli_and_file", true, false, true, "cli"},
                                           PrecedenceCase{"env_and_file", false, true, true, "env"},
                                           PrecedenceCase{"env_only", false, true, false, "env"},
                                           PrecedenceCase{"file_only", false, false, true, "file"},
                                           PrecedenceCase{"none", false, false, false, "default"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Settings, SourcesMixPerSetting) {
  FakeSystem system;
  system.variables["CATALOGO_USER"] = "maria";
  // All three settings are in the file, but just the password is taken from it: the database comes
  // from the command line and the user from the environment. The # inside the password does not
  // start a comment.
  system.files["catalogo.conf"] = {"database = postgresql://db/empresa\nuser = juan\npassword = s3cr#t\n", 0600};
  CommandLineSettings command_line;
  command_line.database = "local.db";
  auto settings = resolve(command_line, system);
  EXPECT_EQ(settings.database, "local.db");
  EXPECT_EQ(settings.user, "maria");
  EXPECT_EQ(settings.password, "s3cr#t");
}

TEST(Settings, EmptyEnvironmentVariableCountsAsUnset) {
  FakeSystem system;
  // An empty variable must not hide the file's value, as it would if merely being present counted.
  system.variables["CATALOGO_DATABASE"] = "";
  system.files["catalogo.conf"] = {"database = from-file.db\n", 0644};
  EXPECT_EQ(resolve({}, system).database, "from-file.db");
}

// Which config file is read.
struct FileChoiceCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::optional<std::string> option;
  // Since each file names itself as the database, the resolved database tells which file was read.
  std::vector<std::string> existing;  // each holds "database = <its own path>"
  std::string expected;               // the database read, or an error's start
};
void PrintTo(const FileChoiceCase& c, std::ostream* out) { *out << c.name; }

class ConfigFileChoice : public ::testing::TestWithParam<FileChoiceCase> {};

TEST_P(ConfigFileChoice, ReadsTheFirstCandidate) {
  const auto& c = GetParam();
  FakeSystem system;
  system.variables = c.variables;
  for (const auto& path : c.existing) system.files[path] = {"database = " + path + "\n", 0644};
  CommandLineSettings command_line;
  command_line.config = c.option;
  try {
    // If an error was expected and none is thrown, the database is compared with the message and
    // the test fails, so no separate check for a missing exception is needed.
    EXPECT_EQ(resolve(command_line, system).database, c.expected);
  } catch (const SettingsError& e) {
    EXPECT_EQ(std::string(e.what()), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, ConfigFileChoice,
    ::testing::Values(
        FileChoiceCase{"option_first",
                       {{"CATALOGO_CONFIG", "/env.conf"}},
                       "/opt.conf",
                       {"/opt.conf", "/env.conf", "catalogo.conf"},
                       "/opt.conf"},
        FileChoiceCase{"environment_next",
                       {{"CATALOGO_CONFIG", "/env.conf"}},
                       std::nullopt,
                       {"/env.conf", "catalogo.conf"},
                       "/env.conf"},
        FileChoiceCase{"current_folder",
                       {{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/ana"}},
                       std::nullopt,
                       {"catalogo.conf", "/xdg/catalogo/catalogo.conf"},
                       "catalogo.conf"},
        FileChoiceCase{"xdg_config_home",
                       {{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/ana"}},
                       std::nullopt,
                       {"/xdg/catalogo/catalogo.conf", "/home/ana/.config/catalogo/catalogo.conf"},
                       "/xdg/catalogo/catalogo.conf"},
        FileChoiceCase{"home_config",
                       {{"HOME", "/home/ana"}},
                       std::nullopt,
                       {"/home/ana/.config/catalogo/catalogo.conf"},
                       "/home/ana/.config/catalogo/catalogo.conf"},
        FileChoiceCase{"relative_xdg_ignored",
                       {{"XDG_CONFIG_HOME", "xdg"}, {"HOME", "/home/ana"}},
                       std::nullopt,
                       {"xdg/catalogo/catalogo.conf", "/home/ana/.config/catalogo/catalogo.conf"},
                       "/home/ana/.config/catalogo/catalogo.conf"},
        FileChoiceCase{"none_found", {{"HOME", "/home/ana"}}, std::nullopt, {}, "catalogo.db"},
        FileChoiceCase{
            "named_option_missing", {}, "/missing.conf", {"catalogo.conf"}, "/missing.conf: no such config file"},
        FileChoiceCase{"named_variable_missing",
                       {{"CATALOGO_CONFIG", "/missing.conf"}},
                       std::nullopt,
                       {"catalogo.conf"},
                       "/missing.conf: no such config file"}),
    [](const auto& p) { return std::string(p.param.name); });

// The file's contents and permissions.
struct FileCase {
  const char* name;
  std::string text;
  mode_t mode;
  std::string expected_error;  // empty: accepted
  // Placed last with a default so that only the rows about another user's file need to give it.
  bool owned_by_user = true;
};
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class ConfigFileContentsTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ConfigFileContentsTest, AcceptsOrRefuses) {
  const auto& c = GetParam();
  FakeSystem system;
  system.files["/etc/cat.conf"] = {c.text, c.mode, c.owned_by_user};
  CommandLineSettings command_line;
  // Naming the file skips the search, so the path at the start of each expected message is fixed.
  command_line.config = "/etc/cat.conf";
  std::string error = error_of(command_line, system);
  if (c.expected_error.empty()) {
    EXPECT_EQ(error, "(no error)");
  } else {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test: a
    // row may give just the beginning of a long message.
    EXPECT_EQ(error.rfind(c.expected_error, 0), 0u) << error;
  }
  // Checked for every row, since a message that quoted the faulty line would show the password, as
  // in "password Xy9secret" without its equals sign.
  EXPECT_EQ(error.find("Xy9secret"), std::string::npos) << "the password leaked into: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFileContentsTest,
    ::testing::Values(
        FileCase{"private_with_password", "password = Xy9secret\n", 0600, ""},
        FileCase{"owner_read_only_with_password", "password = Xy9secret\n", 0400, ""},
        FileCase{"group_readable_with_password", "user = ana\npassword = Xy9secret\n", 0640,
                 "/etc/cat.conf: holds a password and can be read or written by group or others"},
        FileCase{"other_readable_with_password", "password = Xy9secret\n", 0604,
                 "/etc/cat.conf: holds a password and can be read or written by group or others"},
        FileCase{"empty_password_still_refused", "password =\n", 0644,
                 "/etc/cat.conf: holds a password and can be read or written by group or others"},
        FileCase{"group_writable_with_password", "password = Xy9secret\n", 0620,
                 "/etc/cat.conf: holds a password and can be read or written by group or others"},
        FileCase{"other_writable_with_password", "password = Xy9secret\n", 0622,
                 "/etc/cat.conf: can be written by any user; refused"},
        FileCase{"other_writable_without_password", "database = postgresql://elsewhere/cat\n", 0646,
                 "/etc/cat.conf: can be written by any user; refused"},
        FileCase{"another_users_with_password", "password = Xy9secret\n", 0600,
                 "/etc/cat.conf: holds a password and belongs to another user; refused", false},
        FileCase{"another_users_without_password", "database = a.db\n", 0644, "", false},
        FileCase{"readable_without_password", "database = a.db\nuser = ana\n", 0644, ""},
        FileCase{"comments_and_blanks", "\n  # a comment\n\t database\t=  a.db  \n\n", 0644, ""},
        FileCase{"crlf_lines", "database = a.db\r\nuser = ana\r\n", 0644, ""},
        FileCase{"unknown_key", "database = a.db\n\nhost = server\n", 0600,
                 "/etc/cat.conf:3: unknown setting \"host\" (known: database, user, password, timeout, company, "
                 "read_database)"},
        FileCase{"key_case_matters", "Database = a.db\n", 0600, "/etc/cat.conf:1: unknown setting \"Database\""},
        FileCase{"no_equals", "user = ana\ndatabase a.db\n", 0600, "/etc/cat.conf:2: expected \"key = value\""},
        FileCase{"long_unknown_key", std::string(100'000, 'k') + " = 1\n", 0600,
                 "/etc/cat.conf:1: unknown setting \"" + std::string(40, 'k') + "\"... (known: database,"},
        FileCase{"repeated_key", "user = ana\nuser = luis\n", 0600, "/etc/cat.conf:2: \"user\" is set twice"},
        FileCase{"password_line_malformed", "password Xy9secret\n", 0600, "/etc/cat.conf:1: expected \"key = value\""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Settings, ValuesKeepInnerBlanksAndHashes) {
  FakeSystem system;
  // A # opens a comment only as the first thing on a line after any blanks; within a value it is
  // kept, and so are the blanks between words.
  system.files["catalogo.conf"] = {"database = /srv/mis datos/cat.db\npassword = a # b\n", 0600};
  auto settings = resolve({}, system);
  EXPECT_EQ(settings.database, "/srv/mis datos/cat.db");
  EXPECT_EQ(settings.password, "a # b");
}

// A file saved by a Windows editor starts with a byte-order mark, which is not part of the
// first key; one anywhere else is.
TEST(Settings, ALeadingByteOrderMarkIsSkipped) {
  FakeSystem system;
  // The mark is a literal of its own because a hex escape takes in all the hex digits that follow:
  // joined to "database", \xBF would swallow the d and the a.
  system.files["catalogo.conf"] = {
      "\xEF\xBB\xBF"
      "database = a.db\n",
      0600};
  EXPECT_EQ(resolve({}, system).database, "a.db");
  system.files["catalogo.conf"] = {
      "user = ana\n\xEF\xBB\xBF"
      "database = a.db\n",
      0600};
  // On the second line the mark is part of the key, which is then no known setting.
  EXPECT_EQ(error_of({}, system).rfind("catalogo.conf:2: unknown setting", 0), 0u) << error_of({}, system);
}

// One pair of quotes around a value is not part of it; any other quote is.
TEST(Settings, OnePairOfSurroundingQuotesIsDropped) {
  // Just one layer goes, and only when both ends carry the same quote: ""x.db"" keeps its inner
  // pair, and "x.db' is left whole. A lone quote is not a pair and stays.
  struct Case {
    std::string written;
    std::string value;
  } cases[] = {
      {"\"x.db\"", "x.db"},         {"'x.db'", "x.db"},     {"  \"/srv/mis datos/x.db\"  ", "/srv/mis datos/x.db"},
      {"\"\"x.db\"\"", "\"x.db\""}, {"\"x.db'", "\"x.db'"}, {"\"x.db", "\"x.db"},
      {"x\"y\".db", "x\"y\".db"},   {"\"", "\""},           {"\"\"", ""},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    // The same text is given to both settings, so the rule is shown not to depend on the key. With
    // "" the database resolves to empty and not to catalogo.db: an empty value in the file counts
    // as set, unlike an empty variable.
    system.files["catalogo.conf"] = {"database = " + c.written + "\npassword = " + c.written + "\n", 0600};
    const auto settings = resolve({}, system);
    EXPECT_EQ(settings.database, c.value) << c.written;
    EXPECT_EQ(settings.password, c.value) << c.written;
  }
}

// The variable would win over the file's password, yet the file's permissions are checked before
// precedence matters.
TEST(Settings, RefusedFileIsRefusedEvenWhenTheEnvironmentHasThePassword) {
  FakeSystem system;
  system.variables["CATALOGO_PASSWORD"] = "other";
  system.files["catalogo.conf"] = {"password = Xy9secret\n", 0644};
  EXPECT_EQ(error_of({}, system).rfind("catalogo.conf: holds a password", 0), 0u);
}

// The real file system: the file is checked on the descriptor it is read from, and what is
// not a regular file is refused without waiting on it.
TEST(Settings, SystemFilesThatAreNoRegularFileAreRefusedWithoutBlocking) {
  TempFolder folder("catalogo-conf");
  const auto fifo = folder.path() / "catalogo.conf";
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait for ever
  // and hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto read_file = system_settings_environment().read_file;
  // Calls the real reader directly, without resolve_settings, so the messages checked are those of
  // opening and checking one file.
  auto refusal = [&](const std::filesystem::path& path) {
    try {
      read_file(path.string());
    } catch (const SettingsError& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(refusal(fifo), fifo.string() + ": not a regular file");
  EXPECT_EQ(refusal(folder.path()), folder.path().string() + ": not a regular file");
  const auto file = folder.path() / "real.conf";
  // The mode a new file gets depends on the process's umask, so the exact one is set afterwards
  // with chmod, which the umask does not affect.
  std::ofstream(file) << "user = ana\n";
  ::chmod(file.c_str(), 0640);
  auto contents = read_file(file.string());
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->text, "user = ana\n");
  // The mask leaves the permission bits alone, whatever file type bits the mode may carry.
  EXPECT_EQ(contents->mode & 0777, 0640u);
  EXPECT_TRUE(contents->owned_by_user);
  // Appends 71,680 bytes to the same file, which was accepted a moment before, so its size is the
  // only thing that changed.
  std::ofstream(file, std::ios::app) << std::string(70 * 1024, '#');
  EXPECT_EQ(refusal(file), file.string() + ": too large for a config file");
}

TEST(Settings, TheCompanyFromTheCommandLineTheEnvironmentOrTheFileAsASchemaName) {
  FakeSystem system;
  EXPECT_EQ(resolve({}, system).company, "");
  system.files["catalogo.conf"] = {"company = sur\n", 0644};
  EXPECT_EQ(resolve({}, system).company, "sur");
  system.variables["CATALOGO_COMPANY"] = "centro";
  EXPECT_EQ(resolve({}, system).company, "centro");
  CommandLineSettings command_line;
  command_line.company = "norte_2";
  EXPECT_EQ(resolve(command_line, system).company, "norte_2");
  // In turn: a capital letter, a leading digit, the prefix PostgreSQL reserves for its own
  // schemas, a quote that would end a quoted name, and a dot that would separate two names.
  for (const std::string bad : {"Norte", "2norte", "pg_temp", "norte\"; DROP SCHEMA x; --", "a.b"}) {
    // The command line wins, so the bad name is refused although the variable and the file both
    // hold good ones.
    command_line.company = bad;
    EXPECT_EQ(
        error_of(command_line, system),
        "company \"" + bad +
            "\" is not a schema name (a lower-case letter or _, then lower-case letters, digits or _, at most 63, "
            "not beginning with pg_)");
  }
}

TEST(Settings, ReadOnlyWorkReadsTheReadDatabaseWhenOneIsSet) {
  FakeSystem system;
  // The value has an equals sign of its own: only the first one on the line parts key from value,
  // and the rest of the URL must come through unchanged.
  system.files["catalogo.conf"] = {"database = postgresql://db1,db2/conta?target_session_attrs=read-write\n", 0644};
  auto settings = resolve({}, system);
  // Without a read_database, reading falls back to the main database.
  EXPECT_EQ(reading_settings(settings).database, settings.database);
  system.files["catalogo.conf"].text += "read_database = postgresql://db2/conta\n";
  EXPECT_EQ(reading_settings(resolve({}, system)).database, "postgresql://db2/conta");
  // From here each source overrides the one before: the variable replaces the file's
  // read_database, then the option replaces the variable's.
  system.variables["CATALOGO_READ_DATABASE"] = "postgresql://db1,db2/conta?target_session_attrs=prefer-standby";
  CommandLineSettings command_line;
  EXPECT_EQ(reading_settings(resolve(command_line, system)).database,
            "postgresql://db1,db2/conta?target_session_attrs=prefer-standby");
  command_line.read_database = "copia.db";
  command_line.company = "norte";
  settings = resolve(command_line, system);
  const auto reading = reading_settings(settings);
  EXPECT_EQ(reading.database, "copia.db");
  // Everything but the database is the same: the login and the company.
  EXPECT_EQ(reading.company, "norte");
  // reading_settings returns a changed copy; the settings it was given still name the main
  // database for writing.
  EXPECT_EQ(settings.database, "postgresql://db1,db2/conta?target_session_attrs=read-write");
}

}  // namespace
}  // namespace catalogo
