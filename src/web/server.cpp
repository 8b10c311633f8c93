// Sections: the core (state shared by every connection: sessions, the login guard, the live
// tabs), the answers (plain HTTP responses), Tab (one WebSocket and its program),
// HttpConnection (requests until an upgrade), the routes (page, session, login, logout,
// terminal), and Server itself (accepting, stopping).
#include "web/server.h"

#include <sys/wait.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstring>
#include <deque>
#include <list>

#include "web/http_rules.h"
#include "web/serve_error.h"

namespace catalogo::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Respond = std::function<void(Response)>;

namespace {

constexpr std::size_t kBodyLimit = 4096;  // a login form; nothing else has a body
// Limits the TLS handshake and then, set anew, the arrival of each request, so a kept-alive
// connection with no complete next request is dropped after 30 seconds.
constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr const char* kTerminalTarget = "/terminal";

// A password's bytes are overwritten before its memory goes back.
void wipe(std::string& secret) {
  ::explicit_bzero(secret.data(), secret.size());
  // Comes after the overwriting: clear sets the size to zero, and size() is what told
  // explicit_bzero how much to cover.
  secret.clear();
}

// How a program ended, for the log.
std::string ending(int status) {
  // Each value macro means something only once its own test has held, so the tests come first.
  if (WIFEXITED(status)) return "exit=" + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal=" + std::to_string(WTERMSIG(status));
  return "status=" + std::to_string(status);
}

// A header's value as the rules take it.
std::string_view header(const Request& request, http::field name) {
  // An absent header gives an empty view, which same_origin refuses. The view points into the
  // request and must not outlive it.
  const auto value = request[name];
  return {value.data(), value.size()};
}

Response answer(http::status status, const Request& request, std::string body,
                const std::string& content_type = "text/plain; charset=utf-8") {
  Response response{status, request.version()};
  response.set(http::field::server, "catalogo");
  response.set(http::field::content_type, content_type);
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Content-Security-Policy",
               "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
  // Follows the client's wish, which HttpConnection::write reads back to choose between another
  // request and closing.
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  // Sets Content-Length from the body, so it has to follow the body.
  response.prepare_payload();
  return response;
}

}  // namespace

// Every open tab, as the core sees it: whose, under which session, and how to end it.
class TabHandle {
 public:
  virtual ~TabHandle() = default;
  // Lets logout find the tabs opened under the session it closes.
  virtual const std::string& token() const = 0;
  // Whether its program may still run (started, or about to be).
  virtual bool running() const = 0;
  // Hangs the program up and closes the socket; `why` goes to the log.
  virtual void end(const char* why) = 0;
};

// The sessions, the guard and the list of tabs carry no lock because only handlers on the io
// thread touch them. The login threads use the parts and the configuration, then post their result
// back to io.
struct Server::Impl {
  Impl(ServerConfig config_, ServerParts parts_)
      : config(std::move(config_)),
        parts(parts_),
        guard(config.login),
        sessions(config.sessions, config.new_token),
        acceptor(io) {}
  // Waits for password checks still under way. They post to io, which is still there since members
  // are destroyed after this body; handlers that have not run are dropped with it.
  ~Impl() { logins.join(); }

  // In this order: what a tab's destructor touches outlives the io_context, whose
  // destruction destroys the tabs still waiting; the logins' threads are joined first.
  ServerConfig config;
  ServerParts parts;
  LoginGuard guard;
  SessionTable sessions;
  // Weak, because a tab is kept alive by its own pending handlers; a strong reference here would
  // delay its destructor, which gives back the user's tab slot.
  std::list<std::weak_ptr<TabHandle>> tabs;
  bool stopping = false;
  std::optional<asio::ssl::context> tls;
  asio::io_context io;
  tcp::acceptor acceptor;
  std::optional<asio::signal_set> signals;
  // Two threads allow two password checks at once and further ones queue. The delay after a
  // failure is a timer on io and occupies neither.
  asio::thread_pool logins{2};

  bool secure() const { return tls.has_value(); }
  void log(const std::string& event) { parts.log.record(event); }

  void accept();
  template <class Stream>
  void serve(Stream stream, std::string remote);

  // Routes (section below).
  void route(Request request, const std::string& remote, const Respond& respond);
  void login(Request request, const std::string& remote, const Respond& respond);
  void logout(const Request& request, const std::string& remote, const Respond& respond);
  template <class Stream>
  void open_terminal(Stream stream, Request request, const std::string& remote);

  std::optional<Session> session_of(const Request& request) {
    const auto token = cookie_value(header(request, http::field::cookie), kCookieName);
    // No cookie and a token the table does not return look the same to the caller.
    if (!token) return std::nullopt;
    return sessions.find(*token, config.now());
  }
  // Asked before a login, a logout or a terminal, the requests that change something; reading the
  // page does not need it.
  bool from_this_site(const Request& request) const {
    return same_origin(header(request, http::field::origin), header(request, http::field::host), secure());
  }
  // Whether `account` may log in here: never root; any other account when the server runs as
  // root, else the server's own only.
  bool allowed(const UserAccount& account) const {
    // With the server as uid 1000, account 1000 passes and 1001 does not; with the server as root,
    // 1001 passes and 0 is still refused.
    return account.uid != 0 && (config.server_uid == 0 || account.uid == config.server_uid);
  }

  // Drops tabs that are gone or whose program has ended. Run after each program's end and once by
  // stop.
  void tab_ended() {
    tabs.remove_if([](const std::weak_ptr<TabHandle>& weak) {
      const auto tab = weak.lock();
      return !tab || !tab->running();
    });
    // While stopping, the loop is kept going for programs still ending, so that their ends are
    // reaped and logged; the last one releases run().
    if (stopping && tabs.empty()) io.stop();
  }
};

// ---- Tab: one WebSocket, one program ------------------------------------------------------

template <class Stream>
class Tab final : public TabHandle, public std::enable_shared_from_this<Tab<Stream>> {
 public:
  // The caller has already taken the user's tab slot. Once the program runs, two flows work side
  // by side: read_terminal carries its output to the browser, and read_socket hands keys to
  // write_terminal. Each pending handler holds a shared pointer, so the tab lives until the last
  // of them is done.
  Tab(Server::Impl& server, Stream stream, Session session, std::string token)
      : server_(server),
        socket_(std::move(stream)),
        terminal_(server.io),
        exit_watch_(server.io),
        idle_(server.io),
        grace_(server.io),
        session_(std::move(session)),
        token_(std::move(token)) {}

  ~Tab() override {
    // Returns the slot from take_tab. Doing it here also covers a handshake that failed and a
    // program that did not start.
    server_.sessions.give_tab(session_.user);
    // The program's descriptors are the program's: the stream objects must not close them.
    if (terminal_.is_open()) terminal_.release();
    if (exit_watch_.is_open()) exit_watch_.release();
  }

  const std::string& token() const override { return token_; }
  // The reason doubles as state: a program that did not start is not reaped and so leaves exited_
  // false, and without this test its tab would hold up a stop.
  bool running() const override { return !exited_ && why_ != "not-started"; }

  void start(Request request, const UserAccount& account) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(30);
    // Pings when the browser is silent: a network cut is noticed within a minute.
    timeouts.idle_timeout = std::chrono::seconds(60);
    // A ping goes out after half the idle time, 30 seconds of silence; the browser's reply keeps a
    // quiet screen open.
    timeouts.keep_alive_pings = true;
    socket_.set_option(timeouts);
    // A longer message makes the read fail, which ends the tab as "network".
    socket_.read_message_max(64 * 1024);
    // A read of the terminal may cut a UTF-8 character in two, and a text message must be valid
    // UTF-8 by itself.
    socket_.binary(true);
    // Kept for run, which needs it only after the handshake.
    account_ = account;
    socket_.async_accept(request, [self = this->shared_from_this()](beast::error_code error) {
      // Nothing else holds the tab yet, so returning destroys it and frees its slot.
      if (error) return;
      self->run();
    });
  }

  // Ends the tab for a reason of its own; once the socket is closing (the program closed its
  // terminal, or an earlier end) the read that fails on it is a consequence, not a reason.
  void end(const char* why) override {
    // The first reason stays: after a logout, the read that fails on the closed socket does not
    // turn it into "network".
    if (why_.empty() && !closing_) why_ = why;
    if (program_ && !exited_) {
      program_->hang_up();
      // A second call, such as the one from that failed read, hangs up again and starts the grace
      // over, because expires_after cancels the earlier wait.
      grace_.expires_after(server_.sessions.policy().hangup_grace);
      grace_.async_wait([self = this->shared_from_this()](beast::error_code error) {
        // A cancelled wait arrives with an error and kills nothing; watch_exit cancels it once the
        // program has ended in time.
        if (!error && self->program_) self->program_->kill();
      });
    }
    idle_.cancel();
    close_socket();
  }

 private:
  void run() {
    // A stop may have begun while the handshake was under way, after open_terminal had tested for
    // it.
    if (server_.stopping) {
      why_ = "not-started";
      return close_socket();
    }
    try {
      // Started only after the handshake, so a failed upgrade leaves no program behind.
      program_ = std::make_unique<TerminalProgram>(server_.config.program, account_);
    } catch (const std::exception&) {
      server_.log("refused user=" + loggable(session_.user) + " from=" + session_.address +
                  " reason=program-not-started");
      why_ = "not-started";
      close_socket();
      return;
    }
    terminal_.assign(program_->terminal());
    exit_watch_.assign(program_->exit_watch());
    server_.log("open user=" + loggable(session_.user) + " from=" + session_.address +
                " pid=" + std::to_string(program_->pid()));
    // Three waits now run side by side: for output, for keys and for the program's end. The idle
    // timer runs beside them.
    read_terminal();
    read_socket();
    watch_exit();
    arm_idle();
  }

  // Reading and writing share the one buffer screen_, so the next read waits for the write to
  // finish. A slow browser thus slows the program down instead of filling memory.
  void read_terminal() {
    terminal_.async_read_some(asio::buffer(screen_),
                              [self = this->shared_from_this()](beast::error_code error, std::size_t n) {
                                // EIO: the program has closed its terminal (it ended); all it wrote has been read.
                                if (error) return self->close_socket();
                                // Makes close_socket hold back until this write is done.
                                self->writing_ = true;
                                self->socket_.async_write(asio::buffer(self->screen_.data(), n),
                                                          [self](beast::error_code write_error, std::size_t) {
                                                            self->writing_ = false;
                                                            if (write_error) return self->end("network");
                                                            // A close asked for during the write was put off;
                                                            // this carries it out.
                                                            if (self->closing_) return self->close_socket();
                                                            self->read_terminal();
                                                          });
                              });
  }

  void read_socket() {
    socket_.async_read(keys_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
      // A close from the browser is told apart from a broken connection only for the log; either
      // ends the tab.
      if (error) return self->end(error == websocket::error::closed ? "closed" : "network");
      // Appended, because an earlier batch of keys may still be on its way to the terminal.
      self->pending_ += beast::buffers_to_string(self->keys_.data());
      self->keys_.consume(self->keys_.size());
      // Only input counts as activity: output from the program does not put off the idle end.
      self->arm_idle();
      self->write_terminal();
      self->read_socket();
    });
  }

  void write_terminal() {
    // One write at a time. Keys that arrive meanwhile wait in pending_ and leave together: with
    // "a" under way, "b" and "c" go out next as "bc".
    if (typing_ || pending_.empty() || exited_) return;
    typing_ = true;
    // The write reads sending_ until it completes, so new keys must not touch it. The clear is
    // needed because a moved-from string has no promised content.
    sending_ = std::move(pending_);
    pending_.clear();
    asio::async_write(terminal_, asio::buffer(sending_),
                      [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                        self->typing_ = false;
                        // Sends what gathered during the write; after an error nothing more is
                        // tried here.
                        if (!error) self->write_terminal();
                      });
  }

  // The descriptor turns readable when the program ends, and reap then collects its status.
  void watch_exit() {
    exit_watch_.async_wait(
        asio::posix::descriptor_base::wait_read, [self = this->shared_from_this()](beast::error_code error) {
          if (error) return;
          const auto status = self->program_->reap();
          // From here end() neither hangs up nor kills, as the reaped process's number may already
          // belong to another.
          self->exited_ = true;
          self->grace_.cancel();
          self->idle_.cancel();
          // why_ is still empty when the program quit by itself, and the line then says
          // after=program; a logout gives after=logout.
          self->server_.log("end user=" + loggable(self->session_.user) + " from=" + self->session_.address +
                            " pid=" + std::to_string(self->program_->pid()) + " " +
                            (status ? ending(*status) : "status=unknown") +
                            " after=" + (self->why_.empty() ? "program" : self->why_));
          self->close_socket();
          // Runs as a handler of its own after this one, and captures the server rather than the
          // tab.
          asio::post(self->server_.io, [&server = self->server_] { server.tab_ended(); });
        });
  }

  void arm_idle() {
    // Setting a new time cancels the earlier wait, whose handler sees the error and does nothing,
    // so each message from the browser restarts the count.
    idle_.expires_after(server_.sessions.policy().idle);
    idle_.async_wait([self = this->shared_from_this()](beast::error_code error) {
      if (!error) self->end("idle");
    });
  }

  // Closes the WebSocket once no write is under way (one write at a time, a close counts).
  void close_socket() {
    // Set even when the close has to wait, since read_terminal's write handler looks at it to
    // finish the job. closed_ then keeps async_close from being started twice.
    closing_ = true;
    if (writing_ || closed_) return;
    closed_ = true;
    socket_.async_close(websocket::close_code::normal, [self = this->shared_from_this()](beast::error_code) {});
  }

  Server::Impl& server_;
  websocket::stream<Stream> socket_;
  asio::posix::stream_descriptor terminal_;
  asio::posix::stream_descriptor exit_watch_;
  asio::steady_timer idle_;
  asio::steady_timer grace_;
  Session session_;
  std::string token_;
  UserAccount account_;
  std::unique_ptr<TerminalProgram> program_;
  std::array<char, 8192> screen_{};
  beast::flat_buffer keys_;
  // Keys waiting for the terminal, and those being written to it now.
  std::string pending_, sending_;
  // Empty until the server ends the tab for a reason of its own.
  std::string why_;
  // In order: a socket write is under way, a terminal write is under way, a close has been asked
  // for, the close has been started, the program has been reaped.
  bool writing_ = false, typing_ = false, closing_ = false, closed_ = false, exited_ = false;
};

// ---- HttpConnection: requests until an upgrade ---------------------------------------------

template <class Stream>
class HttpConnection final : public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  // Handles one request at a time: read, handle, write, then read again. The pending operation, or
  // the respond callback while a login is being checked, keeps the object alive.
  HttpConnection(Server::Impl& server, Stream stream, std::string remote)
      : server_(server), stream_(std::move(stream)), remote_(std::move(remote)) {}

  void start() {
    // Has to be decided at compile time, since a plain stream has no async_handshake to call.
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      read();
    } else {
      beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (!error) self->read();
                              });
    }
  }

 private:
  void read() {
    // A parser serves a single message, so each request gets a new one. buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(8192);
    beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                       // Covers a timeout, a closed connection and a body over the limit: no
                       // answer is sent, and the socket closes with the object.
                       if (error) return;
                       self->handle(self->parser_->release());
                     });
  }

  void handle(Request request) {
    // A plain GET of the terminal's target goes on to route and ends as not found.
    if (websocket::is_upgrade(request) && request.target() == kTerminalTarget) {
      // The WebSocket has timeouts of its own; this one, left running, would cut the terminal 30
      // seconds after the request.
      beast::get_lowest_layer(stream_).expires_never();
      server_.open_terminal(std::move(stream_), std::move(request), remote_);
      return;
    }
    // The callback may come much later, after a password check and its delay, but it must be
    // called on the io thread.
    server_.route(std::move(request), remote_,
                  [self = this->shared_from_this()](Response response) { self->write(std::move(response)); });
  }

  void write(Response response) {
    // The message must stay in place until the write completes, so the handler shares its
    // ownership.
    auto shared = std::make_shared<Response>(std::move(response));
    http::async_write(stream_, *shared,
                      [self = this->shared_from_this(), shared](beast::error_code error, std::size_t) {
                        if (error || !shared->keep_alive()) return self->finish();
                        self->read();
                      });
  }

  void finish() {
    beast::error_code ignored;
    // Closes the sending side only, so the client receives the whole answer and then its end.
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  Server::Impl& server_;
  Stream stream_;
  std::string remote_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// ---- The routes ---------------------------------------------------------------------------

void Server::Impl::route(Request request, const std::string& remote, const Respond& respond) {
  const std::string target(request.target());
  if (request.method() == http::verb::post && target == "/login") return login(std::move(request), remote, respond);
  if (request.method() == http::verb::post && target == "/logout") return logout(request, remote, respond);
  // A POST to any other target also ends here, whether or not the target exists.
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    return respond(answer(http::status::method_not_allowed, request, "Método no permitido.\n"));
  }
  if (target == "/session") {
    const auto session = session_of(request);
    if (!session) return respond(answer(http::status::unauthorized, request, "Sin sesión.\n"));
    // The body is the bare user name; a 401 is how the page learns that there is no session.
    return respond(answer(http::status::ok, request, session->user));
  }
  if (const Asset* asset = parts.assets.find(target)) {
    return respond(answer(http::status::ok, request, asset->body, asset->content_type));
  }
  respond(answer(http::status::not_found, request, "No existe.\n"));
}

// Runs in three steps: cheap checks here, the account and password on a login thread, and the
// outcome back on the io thread, which alone changes the guard and the sessions.
void Server::Impl::login(Request request, const std::string& remote, const Respond& respond) {
  if (!from_this_site(request)) {
    log("refused from=" + remote + " reason=origin");
    return respond(answer(http::status::forbidden, request, "Origen no permitido.\n"));
  }
  auto form = parse_form(request.body());
  // The raw body holds the password too, so it goes as soon as the fields are read out.
  wipe(request.body());
  if (!form || !form->contains("usuario") || !form->contains("contrasena")) {
    return respond(answer(http::status::bad_request, request, "Formulario incompleto.\n"));
  }
  std::string user = (*form)["usuario"];
  // Shared, so that copies of the handler refer to one string and a single wipe covers them all.
  auto password = std::make_shared<std::string>(std::move((*form)["contrasena"]));
  for (auto& [name, value] : *form) wipe(value);
  // Tested before the account is looked up, so attempts during a lockout cost no login thread and
  // are not counted.
  if (const auto left = guard.locked_out(remote, config.now())) {
    log("refused user=" + loggable(user) + " from=" + remote + " reason=locked-out");
    // Rounded up: 61 seconds give (61 + 59) / 60 = 2 minutes and 60 give 1. locked_out returns at
    // least 1 second, so the text does not say 0.
    const auto minutes = (left->count() + 59) / 60;
    return respond(answer(http::status::too_many_requests, request,
                          "Demasiados intentos fallidos desde esta dirección; intente de nuevo en " +
                              std::to_string(minutes) + (minutes == 1 ? " minuto.\n" : " minutos.\n")));
  }
  // Off the network thread: the account's lookup and PAM. Then back on it for the answer.
  auto head = std::make_shared<Request>(std::move(request));
  // Only the version and the keep-alive wish are still needed, for building the answer.
  head->body().clear();
  asio::post(logins, [this, user, password, remote, head, respond] {
    const auto account = parts.users.find(user);
    // The tests stop at the first refusal. The reason goes to the log alone; the browser gets the
    // same text after the same added delay for all three.
    const char* refusal = nullptr;
    if (!account) {
      refusal = "unknown-user";
    } else if (!allowed(*account)) {
      refusal = "not-allowed";  // checked before PAM: no password of root's is ever tried here
    } else if (!parts.authenticator.check(user, *password, remote)) {
      refusal = "wrong-password";
    }
    wipe(*password);
    // `refusal` points at string literals, so it can cross threads without a copy.
    asio::post(io, [this, user, remote, head, respond, refusal] {
      if (refusal == nullptr) {
        guard.succeeded(remote);
        const std::string token = sessions.open(user, remote, config.now());
        log("login user=" + loggable(user) + " from=" + remote);
        Response response = answer(http::status::ok, *head, user);
        response.set(http::field::set_cookie, session_cookie(token, secure()));
        return respond(std::move(response));
      }
      const bool locks = guard.failed(remote, config.now());
      log("refused user=" + loggable(user) + " from=" + remote + " reason=" + refusal +
          (locks ? " locked-out-now" : ""));
      // The handler holds its own timer, because destroying the timer would cancel the wait. No
      // thread is blocked meanwhile.
      auto delay = std::make_shared<asio::steady_timer>(io, guard.policy().failure_delay);
      delay->async_wait([delay, head, respond](beast::error_code) {
        respond(answer(http::status::unauthorized, *head, "Usuario o contraseña incorrectos.\n"));
      });
    });
  });
}

void Server::Impl::logout(const Request& request, const std::string& remote, const Respond& respond) {
  if (!from_this_site(request)) {
    log("refused from=" + remote + " reason=origin");
    return respond(answer(http::status::forbidden, request, "Origen no permitido.\n"));
  }
  const auto token = cookie_value(header(request, http::field::cookie), kCookieName);
  // Ends only the tabs opened with this token; the same user's other sessions go on.
  if (const auto session = token ? sessions.close(*token) : std::nullopt) {
    log("logout user=" + loggable(session->user) + " from=" + remote);
    for (const auto& weak : tabs) {
      // end() leaves the list alone, since removal happens later in tab_ended, so the loop's
      // iterators stay valid.
      if (auto tab = weak.lock(); tab && tab->token() == *token) tab->end("logout");
    }
  }
  // Sent without a session as well, so a browser with a stale cookie still loses it.
  Response response = answer(http::status::ok, request, "Sesión cerrada.\n");
  response.set(http::field::set_cookie, cleared_cookie(secure()));
  respond(std::move(response));
}

template <class Stream>
void Server::Impl::open_terminal(Stream stream, Request request, const std::string& remote) {
  // The answer of a refused upgrade goes back on a connection of its own, then it closes.
  const auto refuse = [&](http::status status, std::string body) {
    // Moves the stream away, so a caller must return straight after refusing.
    auto shared = std::make_shared<Stream>(std::move(stream));
    auto response = std::make_shared<Response>(answer(status, request, std::move(body)));
    // No HttpConnection is left to read another request from this stream.
    response->keep_alive(false);
    http::async_write(*shared, *response, [shared, response](beast::error_code, std::size_t) {
      beast::error_code ignored;
      beast::get_lowest_layer(*shared).socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
  };
  if (stopping) return refuse(http::status::service_unavailable, "El servidor se está deteniendo.\n");
  if (!from_this_site(request)) {
    log("refused from=" + remote + " reason=origin");
    return refuse(http::status::forbidden, "Origen no permitido.\n");
  }
  const auto token = cookie_value(header(request, http::field::cookie), kCookieName);
  const auto session = token ? sessions.find(*token, config.now()) : std::nullopt;
  if (!session) {
    log("refused from=" + remote + " reason=no-session");
    return refuse(http::status::unauthorized, "Sin sesión.\n");
  }
  // Looked up anew for each terminal, so an account removed since its login is refused although
  // the session still stands.
  const auto account = parts.users.find(session->user);
  if (!account || !allowed(*account)) {
    log("refused user=" + loggable(session->user) + " from=" + remote + " reason=not-allowed");
    return refuse(http::status::forbidden, "Usuario no permitido.\n");
  }
  // Comes last of the checks: a slot once taken is given back only by the Tab's destructor, so no
  // refusal may follow it.
  if (!sessions.take_tab(session->user)) {
    log("refused user=" + loggable(session->user) + " from=" + remote + " reason=session-limit");
    return refuse(http::status::too_many_requests, "Demasiadas pantallas abiertas para este usuario.\n");
  }
  Session here = *session;
  // The session carries the address of the login; the tab logs the one it was opened from.
  here.address = remote;
  auto tab = std::make_shared<Tab<Stream>>(*this, std::move(stream), std::move(here), *token);
  // Listed before the handshake, so that a logout or a stop can already reach it.
  tabs.push_back(tab);
  tab->start(std::move(request), *account);
}

// ---- Server: accepting, stopping ----------------------------------------------------------

template <class Stream>
void Server::Impl::serve(Stream stream, std::string remote) {
  // The pointer made here is gone on return; the operation that start() begins holds the next one.
  std::make_shared<HttpConnection<Stream>>(*this, std::move(stream), std::move(remote))->start();
}

void Server::Impl::accept() {
  acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    if (error) {
      // A single failed accept does not end the service; only the acceptor closed by stop() breaks
      // the chain.
      if (acceptor.is_open()) accept();
      return;
    }
    beast::error_code ignored;
    // A key is a few bytes, and so is a small change of the screen: sent at once, not held
    // back for a bigger packet.
    socket.set_option(tcp::no_delay(true), ignored);
    // With the error argument, a client that has already left does not throw out of the handler.
    const auto peer = socket.remote_endpoint(ignored);
    std::string remote = peer.address().to_string();
    if (tls) {
      serve(beast::ssl_stream<beast::tcp_stream>(std::move(socket), *tls), std::move(remote));
    } else {
      serve(beast::tcp_stream(std::move(socket)), std::move(remote));
    }
    accept();
  });
}

Server::Server(ServerConfig config, ServerParts parts) : impl_(std::make_unique<Impl>(std::move(config), parts)) {
  Impl& impl = *impl_;
  // Repeated here so the rule holds for a caller that does not come through run_serve.
  check_transport(impl.config.listen, impl.config.tls.has_value());
  if (impl.config.tls) {
    auto& context = impl.tls.emplace(asio::ssl::context::tls_server);
    try {
      // Leaves TLS 1.2 as the oldest version accepted.
      context.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
      context.use_certificate_chain_file(impl.config.tls->certificate);
      context.use_private_key_file(impl.config.tls->key, asio::ssl::context::pem);
    } catch (const boost::system::system_error& error) {
      throw ServeError(ServeError::Kind::kTls, impl.config.tls->certificate, error.code().message());
    }
  }
  const std::string where = impl.config.listen.address + ":" + std::to_string(impl.config.listen.port);
  try {
    const tcp::endpoint endpoint{asio::ip::make_address(impl.config.listen.address), impl.config.listen.port};
    impl.acceptor.open(endpoint.protocol());
    // Lets a restarted server bind while connections of the previous run still linger in the
    // system.
    impl.acceptor.set_option(asio::socket_base::reuse_address(true));
    impl.acceptor.bind(endpoint);
    // From here clients can connect, and they wait in the system's queue until run() accepts them.
    impl.acceptor.listen();
  } catch (const boost::system::system_error& error) {
    throw ServeError(ServeError::Kind::kCannotListen, where, error.code().message());
  }
}

Server::~Server() = default;

// Asked of the socket, not the configuration, so port 0 gives the one the system chose. It throws
// once stop has closed the acceptor.
unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run() {
  impl_->accept();
  // The calling thread becomes the io thread until the last tab's end stops the loop.
  impl_->io.run();
}

void Server::stop_on(std::initializer_list<int> signals) {
  auto& set = impl_->signals.emplace(impl_->io);
  for (const int sig : signals) set.add(sig);
  // Waits once. A further signal is still caught by the set, so it neither repeats the stop nor
  // kills the process.
  set.async_wait([this](beast::error_code error, int) {
    if (!error) stop();
  });
}

void Server::stop() {
  // Posted, so stop() may be called from any thread while the state changes only on the io thread.
  asio::post(impl_->io, [&impl = *impl_] {
    impl.stopping = true;
    beast::error_code ignored;
    // The pending accept fails, finds the acceptor closed and does not start again.
    impl.acceptor.close(ignored);
    for (const auto& weak : impl.tabs) {
      if (auto tab = weak.lock()) tab->end("server-stopped");
    }
    // With no tab open there is no program's end to wait for, and this call is what stops the
    // loop.
    impl.tab_ended();
  });
}

}  // namespace catalogo::web
