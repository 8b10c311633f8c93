// The rules a request must pass, as plain functions of its headers and body, so that they are
// tested without a socket: the session cookie (its value read back, its attributes set), the
// same-origin check of a WebSocket or a login, the login form's fields, and names made safe
// for a log line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace catalogo::web {

inline constexpr std::string_view kCookieName = "catalogo_sesion";

// The value of cookie `name` in a Cookie header ("a=1; b=2"); nothing when absent.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name);

// The Set-Cookie header for a session: scripts cannot read it (HttpOnly), it goes only to
// this site (SameSite=Strict), and with TLS only over TLS (Secure).
std::string session_cookie(std::string_view token, bool tls);
// The Set-Cookie header that makes the browser forget the session.
std::string cleared_cookie(bool tls);

// Whether `origin` (the Origin header) is this site as the browser reached it: the scheme of
// the server's transport and the Host header, exactly. A missing Origin is not this site.
bool same_origin(std::string_view origin, std::string_view host, bool tls);

// The fields of an application/x-www-form-urlencoded body; nothing when it is malformed (a
// bad %-escape, a field given twice).
std::optional<std::map<std::string, std::string>> parse_form(std::string_view body);

// `text` fit for one log line: control characters, spaces and quotes as '?', at most 64 bytes.
std::string loggable(std::string_view text);

}  // namespace catalogo::web
