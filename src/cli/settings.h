// The connection settings (database, user, password), gathered per setting from the first
// source that has it: the command line, then the environment, then one config file. The
// environment and the file system are reached through SettingsEnvironment, so tests run
// without touching the real ones. The password never comes from the command line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/store/backend.h"

namespace catalogo {

// A settings problem the user must fix (a bad or unsafe config file); the message names the
// file and, where there is one, the line. It never holds the password.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A config file as read: its text, its permission bits and whether it belongs to the user
// running the program (or to root), all taken from the same open file.
struct ConfigFileContents {
  std::string text;
  mode_t mode = 0;
  bool owned_by_user = true;
};

struct SettingsEnvironment {
  std::map<std::string, std::string> variables;
  // The file's contents, nullopt when there is no such file. Throws SettingsError when the
  // file exists but cannot be read.
  std::function<std::optional<ConfigFileContents>(const std::string& path)> read_file;
};

// The process's real environment and file system.
SettingsEnvironment system_settings_environment();

// What the command line gave; empty optionals where an option was not used.
struct CommandLineSettings {
  std::optional<std::string> database;
  std::optional<std::string> user;
  std::optional<std::string> config;
  std::optional<std::string> company;
  std::optional<std::string> read_database;
};

inline constexpr const char* kDefaultDatabase = "catalogo.db";
inline constexpr const char* kConfigFileName = "catalogo.conf";

// The settings in force. The company (--company, CATALOGO_COMPANY or "company = …") is a
// schema name: a lower-case letter or "_", then lower-case letters, digits or "_", at most 63
// in all, not beginning with "pg_" (the server's own); anything else is a SettingsError. The timeout (whole seconds the
// server store waits for an answer, CATALOGO_TIMEOUT or "timeout = …" in the file) is ConnectionSettings' default when
// unset. The config file is the one
// --config or CATALOGO_CONFIG names (an error when missing), else ./catalogo.conf, else
// $XDG_CONFIG_HOME/catalogo/catalogo.conf
// (~/.config when XDG_CONFIG_HOME is unset); none at all is fine. Throws SettingsError for a
// named file that is missing, a malformed line, an unknown or repeated key, a file any user
// may write, or a file that holds a password and belongs to another user or can be read or
// written by group or others.
ConnectionSettings resolve_settings(const CommandLineSettings& command_line, const SettingsEnvironment& environment);

// The settings read-only work connects with: `settings` with read_database (--read-database,
// CATALOGO_READ_DATABASE, "read_database = …") as the database when it is set.
ConnectionSettings reading_settings(const ConnectionSettings& settings);

}  // namespace catalogo
