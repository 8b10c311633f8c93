/*
 * Checks the options, puts the server together and runs it on the calling thread. Options are
 * checked before the page is read and the page before a socket is opened, so a bad setting stops
 * the start early. The server is declared last and so destroyed before the parts it uses.
 */
#include "web/serve.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "web/assets.h"
#include "web/serve_error.h"
#include "web/server.h"

namespace catalogo::web {
namespace {

// What of the server's environment a program may see: its language and time zone, nothing
// else (no password, no settings of the server's own).
std::vector<std::string> passed_environment() {
  std::vector<std::string> env;
  for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE", "TZ"}) {
    // An unset variable is left out, not passed on empty.
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

std::string url_of(const ListenAddress& listen, unsigned short port, bool tls) {
  const bool v6 = listen.address.find(':') != std::string::npos;
  return std::string(tls ? "https://" : "http://") + (v6 ? "[" + listen.address + "]" : listen.address) + ":" +
         std::to_string(port) + "/";
}

}  // namespace

void run_serve(const ServeOptions& options, const std::function<void(const std::string&)>& listening,
               std::ostream& log) {
  if (options.certificate.has_value() != options.key.has_value()) {
    throw ServeError(ServeError::Kind::kHalfTls, options.certificate ? "--cert" : "--key");
  }
  const bool tls = options.certificate.has_value();
  ServerConfig config;
  const ListenAddress listen = options.listen ? parse_listen(*options.listen) : default_listen(tls);
  check_transport(listen, tls);
  config.listen = listen;
  if (tls) config.tls = TlsFiles{*options.certificate, *options.key};
  // The running executable is also the program each tab starts, and its folder leads to the page.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const Assets assets(web_folder(self.parent_path()));
  config.server_uid = ::geteuid();
  config.program.executable = self.string();
  config.program.arguments = options.program_arguments;
  config.program.environment = passed_environment();
  config.program.switch_user = config.server_uid == 0;
  config.program.work_folder = std::filesystem::current_path().string();
  PamAuthenticator authenticator;
  const SystemUsers users;
  StreamLog events(log);
  Server server(std::move(config), ServerParts{authenticator, users, events, assets});
  // Set before the address is announced, so a signal sent in answer to the announcement is already
  // caught.
  server.stop_on({SIGTERM, SIGINT});
  listening(url_of(listen, server.port(), tls));
  server.run();
}

}  // namespace catalogo::web
