// A throw-away PostgreSQL server of the test's own, started with one of the scripts beside
// pg-test-server.sh (the server alone, or a primary with its standby), so that stopping it
// disturbs no other test; the settings the script exports replace the shared server's in
// this process while it lives, and its folder is stopped and removed at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace catalogo::e2e {

class OwnServer {
 public:
  // `script`: a file of scripts/ that takes start, then the commands given to control().
  explicit OwnServer(const std::string& script = "pg-test-server.sh")
      : script_(std::string(CATALOGO_SOURCE_DIR) + "/scripts/" + script) {
    FILE* out = popen((script_ + " start").c_str(), "r");
    if (out == nullptr) return;
    char line[4096];
    while (fgets(line, sizeof line, out) != nullptr) {
      std::string text(line);
      if (text.rfind("export ", 0) != 0) continue;
      const auto equals = text.find('=');
      std::string value;
      for (std::size_t i = equals + 1; i < text.size() && text[i] != '\n'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;  // printf %q quoting
        value += text[i];
      }
      const std::string name = text.substr(7, equals - 7);
      const char* before = std::getenv(name.c_str());
      saved_.emplace_back(name, before == nullptr ? std::nullopt : std::optional<std::string>(before));
      setenv(name.c_str(), value.c_str(), 1);
      if (name == "CATALOGO_TEST_PG_DIR") folder_ = value;
    }
    started_ = pclose(out) == 0 && !folder_.empty();
  }
  ~OwnServer() {
    if (!folder_.empty()) control("stop");
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;
  bool started() const { return started_; }
  const std::string& folder() const { return folder_; }
  // Runs the script's `command` on the server's folder; true when it succeeded.
  bool control(const std::string& command) {
    return std::system((script_ + " " + command + " '" + folder_ + "' >/dev/null 2>&1").c_str()) == 0;
  }

 private:
  std::string script_;
  std::string folder_;
  bool started_ = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;  // the settings it replaced
};

}  // namespace catalogo::e2e
