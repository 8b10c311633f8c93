/*
 * Relays each client's traffic to an upstream server and back, late by a fixed delay. One thread
 * accepts clients, connects upstream for each and hands both sockets to a Link, whose readers
 * queue chunks with a due time and whose writers wait for it before sending. The round-trip count
 * and the cut flag belong to the proxy and are shared by its links through references. The
 * destructor ends the accepting thread first, so that the list of links can no longer grow while
 * they are stopped.
 */
#include "support/latency_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace catalogo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so nothing that may change it can come between the failed call and this one.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// A non-empty unix_path wins over host and port. A failed connect gives -1, on which accept_loop
// drops that client and goes on accepting.
int connect_upstream(const LatencyProxy::Upstream& upstream) {
  if (!upstream.unix_path.empty()) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) fail("socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, upstream.unix_path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(upstream.port));
  ::inet_pton(AF_INET, upstream.host.c_str(), &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data; MSG_NOSIGNAL turns a closed peer into an error return
    // instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// One accepted connection: two directions, each a reader that stamps what it reads and a
// writer that passes it on once its delay has run out.
struct LatencyProxy::Link {
  struct Direction {
    int from = -1;
    int to = -1;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<Clock::time_point, std::string>> chunks;  // an empty chunk: the end
    std::thread reader;
    std::thread writer;
  };

  Direction up;    // client to server
  Direction down;  // server to client
  // True at first so that the client's opening chunk counts as a trip.
  std::atomic<bool> server_spoke{true};

  void start(std::chrono::microseconds delay, std::atomic<std::uint64_t>& round_trips, std::atomic<bool>& cut) {
    for (Direction* d : {&up, &down}) {
      const bool client_speaks = d == &up;
      d->reader = std::thread([this, d, delay, client_speaks, &round_trips, &cut] {
        char buffer[65536];
        for (;;) {
          const ssize_t n = ::recv(d->from, buffer, sizeof(buffer), 0);
          if (n < 0 && errno == EINTR) continue;
          // The flag is tested last, so client chunks and ends of stream leave it set, and
          // exchange lets a single link take it.
          if (n > 0 && !client_speaks && cut.exchange(false)) {
            for (int fd : {up.from, down.from}) ::shutdown(fd, SHUT_RDWR);
            continue;  // the reader sees the end next
          }
          // Each chunk has its own due time, so chunks overlap in flight: with a 10 ms delay,
          // reads at 0 and 1 ms go out at 10 and 11 ms, not 10 and 20.
          const auto due = Clock::now() + delay;
          // A request read in several chunks counts once: the first clears the flag, which stays
          // clear until the server speaks.
          if (n > 0 && client_speaks && server_spoke.exchange(false)) ++round_trips;
          if (n > 0 && !client_speaks) server_spoke = true;
          std::lock_guard lock(d->mutex);
          d->chunks.emplace_back(due, n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string());
          d->ready.notify_one();
          if (n <= 0) return;
        }
      });
      d->writer = std::thread([d] {
        for (;;) {
          std::unique_lock lock(d->mutex);
          d->ready.wait(lock, [d] { return !d->chunks.empty(); });
          auto [due, data] = std::move(d->chunks.front());
          d->chunks.pop_front();
          lock.unlock();
          std::this_thread::sleep_until(due);
          // Closing just the sending side passes the end on while the opposite direction can still
          // carry data.
          if (data.empty() || !write_all(d->to, data)) {
            ::shutdown(d->to, SHUT_WR);
            return;
          }
        }
      });
    }
  }

  // The shutdown wakes readers blocked in recv; each queues an end mark, which ends its writer.
  // Closing waits for the joins, so that no thread can use a descriptor number already given to
  // something else.
  void stop() {
    for (int fd : {up.from, down.from}) ::shutdown(fd, SHUT_RDWR);
    for (Direction* d : {&up, &down}) {
      if (d->reader.joinable()) d->reader.join();
      if (d->writer.joinable()) d->writer.join();
    }
    ::close(up.from);
    ::close(down.from);
  }
};

LatencyProxy::LatencyProxy(Upstream upstream, std::chrono::microseconds delay)
    : upstream_(std::move(upstream)), delay_(delay) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    ::close(listener_);
    throw std::system_error(error, std::generic_category(), "listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LatencyProxy::~LatencyProxy() {
  // Set before the shutdown, so that a client accepted at that moment is closed instead of linked.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  std::lock_guard lock(links_mutex_);
  for (auto& link : links_) link->stop();
}

void LatencyProxy::accept_loop() {
  for (;;) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;  // shut down
    }
    if (stopping_) {
      ::close(client);
      return;
    }
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    const int server = connect_upstream(upstream_);
    if (server < 0) {
      ::close(client);
      continue;
    }
    auto link = std::make_unique<Link>();
    link->up.from = link->down.to = client;
    link->down.from = link->up.to = server;
    // The threads keep pointers into the Link; the unique_ptr holds its address steady when the
    // vector grows.
    link->start(delay_, round_trips_, cut_next_reply_);
    std::lock_guard lock(links_mutex_);
    links_.push_back(std::move(link));
  }
}

namespace {

// A URI's part before the query, and its query parameters as name=value texts.
std::pair<std::string, std::vector<std::string>> split_query(const std::string& uri) {
  const std::size_t query = uri.find('?');
  std::vector<std::string> parameters;
  if (query != std::string::npos) {
    // The bound includes the size, so "u?" yields one empty parameter; after the last one, at is
    // size + 1 and the loop ends.
    for (std::size_t at = query + 1; at <= uri.size();) {
      const std::size_t end = std::min(uri.find('&', at), uri.size());
      parameters.push_back(uri.substr(at, end - at));
      at = end + 1;
    }
  }
  return {uri.substr(0, query), parameters};
}

std::string value_of(const std::vector<std::string>& parameters, const std::string& name, const std::string& absent) {
  for (const auto& parameter : parameters) {
    if (parameter.starts_with(name + "=")) return parameter.substr(name.size() + 1);
  }
  return absent;
}

}  // namespace

LatencyProxy::Upstream LatencyProxy::upstream_of(const std::string& uri) {
  const auto parameters = split_query(uri).second;
  const std::string folder = value_of(parameters, "host", "");
  if (!folder.starts_with("/")) throw std::invalid_argument("the URI names no host= socket folder: " + uri);
  // "host=/tmp/pg&port=5433" gives "/tmp/pg/.s.PGSQL.5433".
  return {folder + "/.s.PGSQL." + value_of(parameters, "port", "5432"), "", 0};
}

std::string LatencyProxy::uri_through(const std::string& uri, int port) {
  auto [base, parameters] = split_query(uri);
  std::string out = base + "?host=127.0.0.1&port=" + std::to_string(port);
  for (const auto& parameter : parameters) {
    // The old host and port are dropped, since the proxy's now stand in front; the rest keep their
    // order.
    if (!parameter.starts_with("host=") && !parameter.starts_with("port=")) out += "&" + parameter;
  }
  return out;
}

}  // namespace catalogo::testing
