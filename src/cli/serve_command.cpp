/*
 * Extends the options with the command line's settings as program arguments, runs the web front,
 * and turns whatever it throws into one line on the error stream and exit code 1. The arguments
 * must be complete before run_serve is called, since it gets the options as they then stand.
 */
#include "cli/serve_command.h"

#include <filesystem>

#include "interchange/messages.h"
#include "platform/store/connect/open_connection.h"
#include "web/serve_error.h"

namespace catalogo {
namespace {

// The switch has no default label, so a compiler can warn when a new Kind lacks a case; such a
// kind ends at the untranslated what().
std::string message_of(const web::ServeError& error) {
  using Kind = web::ServeError::Kind;
  switch (error.kind()) {
    case Kind::kBadListen:
      return tr("--listen {1} is not ADDRESS:PORT with a numeric address (127.0.0.1:8080, [::1]:8080)",
                {error.subject()});
    case Kind::kNotLoopback:
      return tr(
          "without --cert and --key the server listens only on this machine (127.0.0.1 or ::1), never on "
          "{1}: passwords would cross the network unencrypted",
          {error.subject()});
    case Kind::kHalfTls:
      return tr("{1} needs its partner: give both --cert and --key", {error.subject()});
    case Kind::kTls:
      return tr("the certificate or key could not be loaded ({1}: {2})", {error.subject(), error.detail()});
    case Kind::kNoAssets:
      return tr("the web page is not installed ({1} is missing)", {error.subject()});
    case Kind::kCannotListen:
      return tr("cannot listen on {1}: {2}", {error.subject(), error.detail()});
  }
  return error.what();
}

// Resolved against the directory current at the call; the file need not exist. In /srv/books,
// "catalogo.db" gives "/srv/books/catalogo.db".
std::string absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

}  // namespace

int run_serve_command(web::ServeOptions options, const CommandLineSettings& settings, CliContext& context) {
  // The name of a server store is no path: absolute() would put the current directory in front of
  // it, so it goes on as typed.
  if (settings.database) {
    options.program_arguments.insert(
        options.program_arguments.end(),
        {"--database", names_server_store(*settings.database) ? *settings.database : absolute(*settings.database)});
  }
  if (settings.user) options.program_arguments.insert(options.program_arguments.end(), {"--user", *settings.user});
  if (settings.config) {
    options.program_arguments.insert(options.program_arguments.end(), {"--config", absolute(*settings.config)});
  }
  try {
    // std::endl flushes, so the address gets through a pipe or redirection while run_serve is
    // still running.
    web::run_serve(
        options, [&](const std::string& url) { context.out << tr("Serving on {1}", {url}) << std::endl; }, context.err);
    return 0;
  } catch (const web::ServeError& error) {
    context.err << "catalogo: " << message_of(error) << "\n";
  } catch (const std::exception& error) {
    context.err << "catalogo: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace catalogo
