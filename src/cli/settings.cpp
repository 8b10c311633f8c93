/*
 * Works out the connection settings from the command line, the environment variables and at most
 * one config file. resolve_settings first has read_config find, check and parse that file, then
 * picks each value through first_of, and checks the timeout and company only once their source is
 * decided. Variables and files are reached only through the SettingsEnvironment passed in;
 * system_settings_environment builds the one for the real process, with read_system_file as its
 * reader. Problems are thrown as SettingsError, so a caller gets either complete settings or none.
 */
#include "cli/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "interchange/messages.h"
#include "platform/common/quoted.h"

extern char** environ;

namespace catalogo {
namespace {

// An empty optional means the key is not in the file. "user =" is different: it holds an empty
// string, which first_of takes in preference to its fallback.
struct FileSettings {
  std::optional<std::string> database;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> timeout;
  std::optional<std::string> company;
  std::optional<std::string> read_database;
};

// The result is a view into the caller's text and lives no longer than it. "\r" counts as a blank
// so that lines ending in CR LF leave no stray character at the end of a value.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// A value without one pair of quotes around it (" or '), as a shell or INI habit writes it:
// the quotes are not part of a file name or a password.
std::string_view unquoted(std::string_view value) {
  // The size test keeps a lone quote from serving as both ends of a pair. Callers trim first, so
  // blanks inside the quotes survive: the value " a " written with its quotes keeps both spaces.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// "key = value" lines; "#" starts a comment line (only at the start: a password may hold "#").
FileSettings parse_config(const std::string& path, std::string_view text) {
  FileSettings settings;
  // Windows editors start a UTF-8 file with a byte-order mark, invisible in any message.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int line_number = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so the number in a message is the one an
    // editor shows.
    ++line_number;
    auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // A last line without a newline has end at npos: substr(0, npos) took all the rest, and the
    // empty view ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = path + ":" + std::to_string(line_number) + ": ";
    // Only the first "=" separates, so "password = a=b" gives the value "a=b".
    auto equals = line.find('=');
    // The message does not quote the line, which could be a password whose "=" was forgotten.
    if (equals == std::string_view::npos) throw SettingsError(where + tr("expected \"key = value\""));
    std::string key(trimmed(line.substr(0, equals)));
    std::string value(unquoted(trimmed(line.substr(equals + 1))));
    // One pointer to the field serves the unknown-key test, the repeat test and the assignment.
    // Keys are compared exactly, so "User" is unknown. A new setting needs its line here, its
    // field in FileSettings and its name in the message below.
    std::optional<std::string>* slot = key == "database"        ? &settings.database
                                       : key == "user"          ? &settings.user
                                       : key == "password"      ? &settings.password
                                       : key == "timeout"       ? &settings.timeout
                                       : key == "company"       ? &settings.company
                                       : key == "read_database" ? &settings.read_database
                                                                : nullptr;
    if (slot == nullptr) {
      throw SettingsError(where + tr("unknown setting {1} (known: database, user, password, timeout, company, "
                                     "read_database)",
                                     {quoted_prefix(key)}));
    }
    // Tests whether a value is present, not whether it is non-empty: "user =" followed by "user =
    // x" is a repeat too.
    if (slot->has_value()) throw SettingsError(where + tr("{1} is set twice", {quoted_prefix(key)}));
    *slot = std::move(value);
  }
  return settings;
}

// The timeout setting: whole seconds from 1 to an hour.
int answer_seconds(const std::string& text) {
  int seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be the number. "30s" parses as 30 but stops at the "s"; "99999999999" sets
  // the out-of-range error; "-5" parses and fails the lower limit; a leading blank or "+" is not
  // accepted by from_chars.
  if (error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600) {
    throw SettingsError(tr("timeout {1} is not a number of seconds from 1 to 3600", {quoted_prefix(text)}));
  }
  return seconds;
}

// A company's schema: a plain lower-case identifier, so that it reads the same quoted or not
// and in every tool (the store quotes it all the same).
bool is_company_schema(std::string_view name) {
  // The empty test has to come first, because front() below needs at least one character.
  if (name.empty() || name.size() > 63 || name.starts_with("pg_")) return false;
  if (!((name.front() >= 'a' && name.front() <= 'z') || name.front() == '_')) return false;
  return name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos;
}

// An empty variable counts as unset, as the shell's "VAR= command" intends.
const std::string* variable(const SettingsEnvironment& environment, const std::string& name) {
  // The pointer refers into the environment's map, so it is good only while that map lives and
  // keeps the entry.
  auto it = environment.variables.find(name);
  return it == environment.variables.end() || it->second.empty() ? nullptr : &it->second;
}

// The config file to read and whether it was named (a named file must exist).
struct ConfigChoice {
  std::string path;
  bool named = false;
};

// Gives the paths in the order they are tried. A named file is the sole candidate, so a mistake in
// its name cannot lead to another file being used unnoticed.
std::vector<ConfigChoice> config_candidates(const CommandLineSettings& command_line,
                                            const SettingsEnvironment& environment) {
  if (command_line.config) return {{*command_line.config, true}};
  if (const auto* named = variable(environment, "CATALOGO_CONFIG")) {
    return {{*named, true}};
  }
  std::vector<ConfigChoice> candidates{{kConfigFileName, false}};
  // A relative XDG_CONFIG_HOME is to be ignored, as an unset one.
  const auto* xdg = variable(environment, "XDG_CONFIG_HOME");
  const auto* home = variable(environment, "HOME");
  const std::string suffix = std::string("/catalogo/") + kConfigFileName;
  // variable() gives no empty strings, so front() is valid. With XDG_CONFIG_HOME "/x" the path is
  // "/x/catalogo/catalogo.conf"; with it unset or relative and HOME "/h" it is
  // "/h/.config/catalogo/catalogo.conf".
  if (xdg && xdg->front() == '/') {
    candidates.push_back({*xdg + suffix, false});
  } else if (home) {
    candidates.push_back({*home + "/.config" + suffix, false});
  }
  return candidates;
}

// The first candidate that exists is the whole configuration: files are not merged, and a fault in
// it is thrown rather than passed over for the next one. With no file, every field stays empty.
FileSettings read_config(const CommandLineSettings& command_line, const SettingsEnvironment& environment) {
  for (const auto& candidate : config_candidates(command_line, environment)) {
    auto contents = environment.read_file(candidate.path);
    if (!contents) {
      if (candidate.named) throw SettingsError(candidate.path + ": " + tr("no such config file"));
      continue;
    }
    // Whoever may change the file chooses the server the password is sent to.
    if ((contents->mode & S_IWOTH) != 0) {
      throw SettingsError(candidate.path + ": " +
                          tr("can be written by any user; refused (chmod o-w {1})", {candidate.path}));
    }
    FileSettings settings = parse_config(candidate.path, contents->text);
    // Has to follow the parsing, as only a file that sets a password must meet this rule and the
    // next. An empty "password =" counts as setting one.
    if (settings.password && !contents->owned_by_user) {
      throw SettingsError(candidate.path + ": " + tr("holds a password and belongs to another user; refused"));
    }
    // Mode 0640 has the group's read bit and is refused; 0600 passes. Writing by others is not in
    // the mask because it was refused above for any file.
    if (settings.password && (contents->mode & (S_IRGRP | S_IROTH | S_IWGRP)) != 0) {
      throw SettingsError(candidate.path + ": " +
                          tr("holds a password and can be read or written by group or others; refused (make it "
                             "private: chmod 600 {1})",
                             {candidate.path}));
    }
    return settings;
  }
  return {};
}

// An empty string from the command line or the file counts as given and ends the search; an empty
// environment variable does not.
std::string first_of(const std::optional<std::string>& command_line, const SettingsEnvironment& environment,
                     const std::string& variable_name, const std::optional<std::string>& file,
                     const std::string& fallback) {
  if (command_line) return *command_line;
  if (const auto* value = variable(environment, variable_name)) return *value;
  if (file) return *file;
  return fallback;
}

// A config file is a few lines.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

std::optional<ConfigFileContents> read_system_file(const std::string& path) {
  // Not blocking: a FIFO in the file's place would hold the open until someone writes to it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only these two errors mean that there is no file. Others, such as a denied permission, are
    // thrown, or read_config would quietly go on to the next candidate.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw SettingsError(path + ": " + tr("cannot be read: {1}", {std::strerror(errno)}));
  }
  // Closes the descriptor on return and on every throw below. A message is built before the
  // unwinding runs close, so its errno is still that of the failed call.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw SettingsError(path + ": " + tr("cannot be read: {1}", {std::strerror(errno)}));
  // A directory or a FIFO can be opened for reading with these flags, so it is turned away here,
  // before the first read.
  if (!S_ISREG(status.st_mode)) throw SettingsError(path + ": " + tr("not a regular file"));
  ConfigFileContents contents;
  contents.mode = status.st_mode;
  contents.owned_by_user = status.st_uid == ::geteuid() || status.st_uid == 0;
  std::array<char, 4096> buffer{};
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) return contents;
    if (got < 0) {
      // A signal came before any byte was read; nothing is lost by trying again.
      if (errno == EINTR) continue;
      throw SettingsError(path + ": " + tr("cannot be read: {1}", {std::strerror(errno)}));
    }
    contents.text.append(buffer.data(), static_cast<std::size_t>(got));
    // Checked after each block, so memory stays bounded whatever the file's size: at most 65536 +
    // 4096 bytes are held. A file of exactly 65536 bytes is accepted.
    if (contents.text.size() > kMaxConfigBytes) throw SettingsError(path + ": " + tr("too large for a config file"));
  }
}

}  // namespace

SettingsEnvironment system_settings_environment() {
  SettingsEnvironment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Splits at the first "=", so a value may contain more of them. If a name occurs twice,
    // emplace keeps the first entry.
    environment.variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  environment.read_file = read_system_file;
  return environment;
}

ConnectionSettings resolve_settings(const CommandLineSettings& command_line, const SettingsEnvironment& environment) {
  // Read even when the command line and the environment give every setting, so a faulty config
  // file is an error in any case.
  FileSettings file = read_config(command_line, environment);
  ConnectionSettings settings;
  settings.database =
      first_of(command_line.database, environment, "CATALOGO_DATABASE", file.database, kDefaultDatabase);
  settings.user = first_of(command_line.user, environment, "CATALOGO_USER", file.user, "");
  // nullopt stands for the command line, which has no option for the password, nor for the timeout
  // below.
  settings.password = first_of(std::nullopt, environment, "CATALOGO_PASSWORD", file.password, "");
  const std::string timeout = first_of(std::nullopt, environment, "CATALOGO_TIMEOUT", file.timeout, "");
  // An empty text, from no source or from "timeout =", leaves the default of ConnectionSettings in
  // place.
  if (!timeout.empty()) settings.answer_seconds = answer_seconds(timeout);
  settings.company = first_of(command_line.company, environment, "CATALOGO_COMPANY", file.company, "");
  settings.read_database =
      first_of(command_line.read_database, environment, "CATALOGO_READ_DATABASE", file.read_database, "");
  // Checks the value that won, whichever source it came from; a bad company in the file goes
  // unreported when the command line overrides it. Empty means that no company was chosen.
  if (!settings.company.empty() && !is_company_schema(settings.company)) {
    throw SettingsError(
        tr("company {1} is not a schema name (a lower-case letter or _, then lower-case letters, "
           "digits or _, at most 63, not beginning with pg_)",
           {quoted_prefix(settings.company)}));
  }
  return settings;
}

ConnectionSettings reading_settings(const ConnectionSettings& settings) {
  // Works on a copy: user, password, timeout and company stay the same, and the caller's settings
  // are not altered.
  ConnectionSettings reading = settings;
  if (!settings.read_database.empty()) reading.database = settings.read_database;
  return reading;
}

}  // namespace catalogo
