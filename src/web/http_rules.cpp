/*
 * Turns header and body text into checked values and builds the cookie headers, keeping no state
 * between calls. A form that cannot be read comes back as an empty optional, not an exception.
 * Both cookie builders share one set of attributes, so the browser takes the clearing cookie for
 * the same one.
 */
#include "web/http_rules.h"

namespace catalogo::web {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a%2Bb+c" becomes "a+b c".
std::optional<std::string> url_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 refuses it.
      if (i + 2 >= s.size()) return std::nullopt;
      const int high = hex_digit(s[i + 1]), low = hex_digit(s[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string attributes(bool tls) {
  return std::string("; Path=/; HttpOnly; SameSite=Strict") + (tls ? "; Secure" : "");
}

}  // namespace

std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto semicolon = header.find(';');
    const std::string_view pair = trimmed(header.substr(0, semicolon));
    // Moved on before the pair is examined, so the loop ends even when no semicolon is left.
    header = semicolon == std::string_view::npos ? std::string_view() : header.substr(semicolon + 1);
    const auto equals = pair.find('=');
    if (equals != std::string_view::npos && trimmed(pair.substr(0, equals)) == name) {
      // Only the first '=' separates, so "a=b=c" gives "b=c"; the first cookie of that name wins.
      return std::string(trimmed(pair.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

std::string session_cookie(std::string_view token, bool tls) {
  return std::string(kCookieName) + "=" + std::string(token) + attributes(tls);
}

std::string cleared_cookie(bool tls) { return std::string(kCookieName) + "=" + attributes(tls) + "; Max-Age=0"; }

bool same_origin(std::string_view origin, std::string_view host, bool tls) {
  if (origin.empty() || host.empty()) return false;
  return origin == std::string(tls ? "https://" : "http://") + std::string(host);
}

std::optional<std::map<std::string, std::string>> parse_form(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    // Without '=' the whole pair is the name and the value is empty.
    auto name = url_decoded(pair.substr(0, equals));
    auto value = url_decoded(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    // Names are compared once decoded, so "a=1&%61=2" counts as a repeated field.
    if (!name || !value || !fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
  }
  return fields;
}

std::string loggable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 64)) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly fall below
    // 0x20.
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f || c == '"' || c == ' ') ? '?' : c;
  }
  return out;
}

}  // namespace catalogo::web
