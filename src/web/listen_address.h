// Where the server listens, read from --listen, and the rule that keeps plain HTTP on this
// machine: without TLS a password would cross the network in the clear, so only a loopback
// address is allowed then. Relies on Asio's address parser (numeric addresses only).
#pragma once

#include <string>
#include <string_view>

namespace catalogo::web {

struct ListenAddress {
  std::string address;  // numeric, IPv4 or IPv6 without brackets
  unsigned short port = 0;
  bool loopback = false;
};

// "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:8443"; port 0 lets the system choose. Throws
// ServeError (kBadListen) on anything else, a host name included.
ListenAddress parse_listen(std::string_view text);

// The default: loopback port 8080 without TLS, every address on port 8443 with it.
ListenAddress default_listen(bool tls);

// Throws ServeError (kNotLoopback) for a non-loopback address without TLS.
void check_transport(const ListenAddress& listen, bool tls);

}  // namespace catalogo::web
