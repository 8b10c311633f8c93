// A network far away, for benchmarks and tests: a TCP relay on 127.0.0.1 that forwards each
// connection it accepts to a server (a Unix socket or a TCP address) and holds every chunk
// for a fixed delay in each direction before passing it on, as a link with that one-way
// latency would. It can cut a connection just after the server answered. It counts round trips: each time a client
// speaks after the server has answered (or first), which is what a request-response protocol waits for.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace catalogo::testing {

class LatencyProxy {
 public:
  // Where the relay connects: a Unix socket's path, or a TCP host (numeric) and port.
  struct Upstream {
    std::string unix_path;
    std::string host;
    int port = 0;
  };

  // Listens on an ephemeral port of 127.0.0.1. Throws std::system_error when it cannot.
  LatencyProxy(Upstream upstream, std::chrono::microseconds delay);
  ~LatencyProxy();
  LatencyProxy(const LatencyProxy&) = delete;
  LatencyProxy& operator=(const LatencyProxy&) = delete;

  int port() const { return port_; }
  std::uint64_t round_trips() const { return round_trips_.load(); }
  // The next answer any server sends is dropped, and its connection cut both ways: the
  // server has done the request, the client never hears so (a link lost at that moment).
  void cut_after_next_reply() { cut_next_reply_ = true; }

  // A server-store URI (the form with a host= parameter, as the test server gives it) made
  // to reach the server through a proxy on `port`.
  static std::string uri_through(const std::string& uri, int port);
  // The server a URI of that form names: its socket folder's .s.PGSQL.<port> file.
  static Upstream upstream_of(const std::string& uri);

 private:
  struct Link;
  void accept_loop();

  Upstream upstream_;
  std::chrono::microseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::uint64_t> round_trips_{0};
  std::atomic<bool> cut_next_reply_{false};
  std::atomic<bool> stopping_{false};
  std::mutex links_mutex_;
  std::vector<std::unique_ptr<Link>> links_;
  std::thread acceptor_;
};

}  // namespace catalogo::testing
