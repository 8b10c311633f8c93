/*
 * Runs the web server on a thread of the test process, over a temporary catalogue and a fixed
 * table of users, and drives it as a browser would. start() has to come first; then logged_in()
 * turns a login into a cookie, and browsing() opens a Tab with it. A Tab has no thread of its own:
 * its screen advances only while one of its wait calls pumps its io_context. The log is written
 * while the test reads it, so its lines are guarded by a mutex. finish() stops the server and
 * joins its thread.
 */
#include "web/server_fixture.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>

namespace catalogo::web::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

void MemoryLog::record(std::string_view event) {
  {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(event);
  }
  changed_.notify_all();
}

// The parts have to stand in one line, in any order. Lines recorded before the call count too, so
// an event that came early is not missed.
bool MemoryLog::wait_for(const std::vector<std::string>& parts, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [&] {
    for (const std::string& line : lines_) {
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      if (all) return true;
    }
    return false;
  });
}

std::vector<std::string> MemoryLog::lines() const {
  const std::lock_guard lock(mutex_);
  // A copy, so that the caller can go through it while new events are recorded.
  return lines_;
}

std::string MemoryLog::text() const {
  std::string text;
  for (const std::string& line : lines()) text += line + "\n";
  return text;
}

Tab::Tab(unsigned short port, const std::string& cookie, const std::string& origin) : socket_(io_) {
  beast::get_lowest_layer(socket_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  socket_.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
    // An empty cookie or origin leaves the header out altogether, which lets a test connect
    // without it.
    if (!cookie.empty()) request.set(http::field::cookie, cookie);
    if (!origin.empty()) request.set(http::field::origin, origin);
  }));
  socket_.binary(true);
  // The asynchronous handshake: the blocking one of this Boost leaves a refusal's answer out.
  websocket::response_type response;
  // Bounds the handshake alone; it is lifted afterwards because the limit would otherwise also hit
  // later reads on this stream.
  beast::get_lowest_layer(socket_).expires_after(15s);
  socket_.async_handshake(response, "127.0.0.1:" + std::to_string(port), "/terminal",
                          [this](beast::error_code error) { closed_ = static_cast<bool>(error); });
  io_.run();
  beast::get_lowest_layer(socket_).expires_never();
  status_ = response.result_int();
}

// Runs at most one handler and tells whether one ran, not whether the screen changed. A read still
// pending when the time runs out stays pending, and reading_ keeps the next call from starting a
// second one, which the stream does not allow.
bool Tab::pump_once(std::chrono::steady_clock::time_point until) {
  if (closed_) return false;
  if (!reading_) {
    reading_ = true;
    socket_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
      reading_ = false;
      if (error) {
        closed_ = true;
        return;
      }
      screen_.feed(beast::buffers_to_string(buffer_.data()));
      // Without this the next message would be appended to these bytes, and they would be fed to
      // the screen twice.
      buffer_.consume(buffer_.size());
    });
  }
  // A context that has run out of work stays stopped and would return at once without running the
  // new read.
  io_.restart();
  return io_.run_one_until(until) > 0;
}

bool Tab::wait_for_text(int row, std::string_view text, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (screen_.row_text(row).find(text) == std::string::npos) {
    // A pump that ran a handler always leads to another look at the row, so text that arrives
    // right at the deadline or just before the close is still found.
    if (!pump_once(until) && (closed_ || std::chrono::steady_clock::now() >= until)) return false;
  }
  return true;
}

// The end of the connection shows up as a failed read, so the tab has to keep reading to notice
// it.
bool Tab::wait_closed(std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!closed_) {
    if (!pump_once(until) && std::chrono::steady_clock::now() >= until) return closed_;
  }
  return true;
}

void Tab::send(std::string_view bytes) { socket_.write(asio::buffer(bytes.data(), bytes.size())); }

// Goes through the WebSocket closing handshake, unlike cut(), which drops the TCP connection
// without a close frame, as a lost link would. Both set closed_ themselves, so later pumps return
// at once.
void Tab::close() {
  beast::error_code ignored;
  socket_.close(websocket::close_code::normal, ignored);
  closed_ = true;
}

void Tab::cut() {
  beast::error_code ignored;
  beast::get_lowest_layer(socket_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(socket_).socket().close(ignored);
  closed_ = true;
}

void WebServerTest::start(const std::function<void(ServerConfig&)>& adjust) {
  // The one account in the catalogue; browsing() waits for its number on the screen.
  catalogo::testing::Account caja;
  caja.cuenta = "1101";
  caja.descripcio = "Caja";
  caja.tipo = "Activo";
  caja.subtipo = "Circulante";
  caja.naturaleza = "Deudora";
  catalogue_ = std::make_unique<catalogo::testing::TempCatalogue>(std::vector<catalogo::testing::Account>{caja});
  const std::string home = std::filesystem::path(catalogue_->settings().database).parent_path().string();
  users_ = std::make_unique<TableUsers>(
      std::map<std::string, UserAccount>{{"ana", UserAccount{"ana", 4242, 4242, home, "/bin/sh", {4242}, 022}},
                                         {"luis", UserAccount{"luis", 4343, 4343, home, "/bin/sh", {4343}, 022}},
                                         {"root", UserAccount{"root", 0, 0, "/root", "/bin/sh", {0}, 022}}});
  assets_ = std::make_unique<Assets>(CATALOGO_WEB_DIR);
  ServerConfig config;
  // Port 0 takes a free port, so test runs do not collide; the real number is read from the server
  // below.
  config.listen = parse_listen("127.0.0.1:0");
  config.login.failure_delay = 0ms;
  config.login.max_failures = 3;
  config.server_uid = 4242;
  config.program.executable = CATALOGO_BINARY;
  config.program.arguments = {"--database", catalogue_->settings().database};
  config.program.work_folder = home;
  // Comes after the defaults so that a test can override them, and before tls_ is read, since it
  // may turn TLS on. The config is moved away right after that.
  if (adjust) adjust(config);
  tls_ = config.tls.has_value();
  server_ = std::make_unique<Server>(std::move(config), ServerParts{passwords_, *users_, log_, *assets_});
  port_ = server_->port();
  thread_ = std::thread([this] { server_->run(); });
}

void WebServerTest::finish() {
  // Makes a second call, or one without a start(), do nothing.
  if (!server_) return;
  // The join waits for run() to return; destroying the server before that would pull it from under
  // its thread.
  server_->stop();
  thread_.join();
  server_.reset();
}

namespace {

// One request and its reply on a connected stream, plain or TLS.
template <class Stream>
Reply round_trip(Stream& stream, const http::request<http::string_body>& out) {
  http::write(stream, out);
  beast::flat_buffer buffer;
  http::response<http::string_body> in;
  http::read(stream, buffer, in);
  // A reply without Set-Cookie gives an empty string here.
  return {in.result_int(), in.body(), std::string(in[http::field::set_cookie])};
}

// A socket from `from` to the server; a reply that never comes fails the test instead of
// hanging it.
tcp::socket connected(asio::io_context& io, const std::string& from, unsigned short port) {
  tcp::socket socket(io);
  socket.open(tcp::v4());
  socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  const timeval wait{15, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  return socket;
}

}  // namespace

Reply WebServerTest::request(const std::string& method, const std::string& target, const std::string& body,
                             const std::map<std::string, std::string>& headers, const std::string& from) {
  asio::io_context io;
  http::request<http::string_body> out{http::string_to_verb(method), target, 11};
  out.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
  if (!body.empty()) out.set(http::field::content_type, "application/x-www-form-urlencoded");
  // Set after the defaults, so a test can replace Host or Content-Type with its own value.
  for (const auto& [name, value] : headers) out.set(name, value);
  out.body() = body;
  // Works out Content-Length from the body, so it has to follow the assignment.
  out.prepare_payload();
  tcp::socket socket = connected(io, from, port_);
  if (!tls_) return round_trip(socket, out);
  asio::ssl::context context(asio::ssl::context::tls_client);
  context.set_verify_mode(asio::ssl::verify_none);
  beast::ssl_stream<tcp::socket> secure(std::move(socket), context);
  secure.handshake(asio::ssl::stream_base::client);
  return round_trip(secure, out);
}

// Speaks plain HTTP to the server even when it expects TLS. tls_ is lowered for this one request
// and put back even if it throws, so later requests use TLS again.
Reply WebServerTest::plain_request(const std::string& method, const std::string& target) {
  const bool tls = tls_;
  tls_ = false;
  Reply reply;
  try {
    reply = request(method, target);
  } catch (...) {
    tls_ = tls;
    throw;
  }
  tls_ = tls;
  return reply;
}

Reply WebServerTest::login(const std::string& user, const std::string& password, const std::string& from) {
  // The values go into the form unescaped, so they must not contain "&", "+" or "%".
  return request("POST", "/login", "usuario=" + user + "&contrasena=" + password, {{"Origin", origin()}}, from);
}

std::string WebServerTest::logged_in(const std::string& user) {
  const Reply reply = login(user, user + "-clave");
  EXPECT_EQ(reply.status, 200u) << reply.body << log_.text();
  // Keeps what a Cookie header needs: "catalogo_sesion=t0k; Path=/" becomes "catalogo_sesion=t0k".
  return reply.set_cookie.substr(0, reply.set_cookie.find(';'));
}

std::unique_ptr<Tab> WebServerTest::browsing(const std::string& cookie) {
  auto open = tab(cookie);
  EXPECT_EQ(open->status(), 101u);
  // The key is sent only once this text is up, so that the program is there to receive it.
  EXPECT_TRUE(open->wait_for_text(1, "Conectado con ADS remoto")) << open->screen().dump() << log_.text();
  open->send("x");
  EXPECT_TRUE(open->wait_for_text(7, "1101-0000-0000-0000")) << open->screen().dump();
  return open;
}

}  // namespace catalogo::web::testing
