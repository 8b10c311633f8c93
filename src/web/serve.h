// `catalogo serve`: the server put together from the machine's own parts (PAM, the passwd
// database, the installed page, standard error for the log), run until SIGTERM or SIGINT.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace catalogo::web {

struct ServeOptions {
  std::optional<std::string> listen;       // ADDRESS:PORT
  std::optional<std::string> certificate;  // with key: TLS
  std::optional<std::string> key;
  // Given to every program after its name (the settings options the server was given).
  std::vector<std::string> program_arguments;
};

// Serves; returns once stopped by a signal and every program has ended. `listening` is told
// the address ("http://127.0.0.1:8080/") once bound. Events go to `log`. Throws ServeError.
void run_serve(const ServeOptions& options, const std::function<void(const std::string&)>& listening,
               std::ostream& log);

}  // namespace catalogo::web
