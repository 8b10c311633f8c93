/*
 * Splits an address and port, checks both and records whether the address is loopback, which
 * check_transport then uses to refuse plain HTTP elsewhere.
 */
#include "web/listen_address.h"

#include <boost/asio/ip/address.hpp>
#include <charconv>

#include "web/serve_error.h"

namespace catalogo::web {

ListenAddress parse_listen(std::string_view text) {
  const auto bad = [&] { return ServeError(ServeError::Kind::kBadListen, std::string(text)); };
  // The last colon is the separator: "[::1]:8080" splits into "[::1]" and "8080".
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) throw bad();
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    throw bad();  // an IPv6 address takes brackets, or its port would be ambiguous
  }
  unsigned port = 0;
  const auto [stop, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // "80x" stops early at the x, and 70000 fits an unsigned but is no port, so each needs its own
  // test.
  if (error != std::errc() || stop != port_text.data() + port_text.size() || port > 65535) throw bad();
  boost::system::error_code parse_error;
  const auto address = boost::asio::ip::make_address(std::string(host), parse_error);
  if (parse_error) throw bad();
  // The address is written back from its parsed form, without brackets.
  return {address.to_string(), static_cast<unsigned short>(port), address.is_loopback()};
}

ListenAddress default_listen(bool tls) { return tls ? parse_listen("0.0.0.0:8443") : parse_listen("127.0.0.1:8080"); }

void check_transport(const ListenAddress& listen, bool tls) {
  if (!tls && !listen.loopback) throw ServeError(ServeError::Kind::kNotLoopback, listen.address);
}

}  // namespace catalogo::web
