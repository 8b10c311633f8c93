#include "platform/store/postgres/session.h"

#include <charconv>
#include <memory>

#include "platform/store/store_errors.h"

namespace catalogo::postgres {
namespace {

// Before the database setting, so that the URI may override them: a server that does not
// answer fails the login after 10 s; a dead server is noticed within about 90 s
// (30 s idle, then 6 probes 10 s apart).
constexpr std::pair<const char*, const char*> kDefaults[] = {
    {"connect_timeout", "10"},     {"keepalives", "1"},       {"keepalives_idle", "30"},
    {"keepalives_interval", "10"}, {"keepalives_count", "6"}, {"fallback_application_name", "catalogo"},
};

// The same probing from the server's side, so that the server drops a dead client's session,
// and with it its record locks. Ignored (and harmless) on a Unix socket.
constexpr const char* kServerKeepalives =
    "SELECT set_config('tcp_keepalives_idle', '30', false), set_config('tcp_keepalives_interval', '10', false), "
    "set_config('tcp_keepalives_count', '6', false)";

// libpq's messages end in a newline and may run over several lines; the first says it.
std::string first_line(const char* message) {
  std::string text = message == nullptr ? "" : message;
  const auto end = text.find('\n');
  if (end != std::string::npos) {
    text.resize(end);
  }
  return text;
}

// The password a URI carries ("" when none); nothing when libpq cannot read the URI at all.
std::optional<std::string> password_in(const std::string& database) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(database.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) {
    return std::nullopt;
  }
  std::string password;
  for (auto* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr) {
      password = option->val;
    }
  }
  PQconninfoFree(options);
  return password;
}

// Why libpq cannot read the URI, in words that repeat none of its values (any may be the
// password): the first query parameter libpq does not know, by name, or nothing to add.
std::string unreadable_uri_reason(std::string_view uri) {
  const auto query = uri.find('?');
  if (query == std::string_view::npos) return {};
  PQconninfoOption* known = PQconndefaults();
  std::string reason;
  for (std::string_view rest = uri.substr(query + 1); reason.empty() && !rest.empty();) {
    const auto end = rest.find('&');
    const std::string_view parameter = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = parameter.substr(0, equals);
    bool found = name == "ssl";  // libpq's alias for sslmode=require
    for (auto* option = known; !found && option != nullptr && option->keyword != nullptr; ++option) {
      found = name == option->keyword;
    }
    if (!found) reason = ": it has no parameter \"" + std::string(name) + "\"";
  }
  PQconninfoFree(known);
  return reason;
}

}  // namespace

std::int64_t Result::integer(int row, int column) const {
  const auto digits = text(row, column);
  std::int64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

Session::Session(const ConnectionSettings& settings) {
  for (const auto& [keyword, value] : kDefaults) {
    keywords_.emplace_back(keyword);
    values_.emplace_back(value);
  }
  keywords_.emplace_back("dbname");
  values_.push_back(settings.database);
  keywords_.emplace_back("client_encoding");
  values_.emplace_back("UTF8");
  if (!settings.user.empty()) {
    keywords_.emplace_back("user");
    values_.push_back(settings.user);
  }
  if (!settings.password.empty()) {
    keywords_.emplace_back("password");
    values_.push_back(settings.password);
    secrets_.push_back(settings.password);
  }
  // libpq's complaint about a malformed URI quotes the part it could not read, which may be
  // the password: none of it is repeated.
  const auto in_uri = password_in(settings.database);
  if (!in_uri) {
    throw store_errors::connection_error(
        store_errors::kDatabaseUnreachable,
        "the database setting is not a valid PostgreSQL connection URI" + unreadable_uri_reason(settings.database));
  }
  if (!in_uri->empty()) {
    secrets_.push_back(*in_uri);
  }

  connect();
  if (PQstatus(conn_) != CONNECTION_OK) {
    // A server that answered and said no (password, role, database, rights) refused the
    // login; anything else never reached one.
    const bool refused = PQconnectionUsedPassword(conn_) || PQconnectionNeedsPassword(conn_) ||
                         std::string_view(PQerrorMessage(conn_)).find("FATAL") != std::string_view::npos;
    std::string detail = scrubbed(first_line(PQerrorMessage(conn_)));
    PQfinish(conn_);
    conn_ = nullptr;
    throw store_errors::connection_error(refused ? store_errors::kLoginRefused : store_errors::kDatabaseUnreachable,
                                         std::move(detail));
  }
  try {
    configure();
  } catch (const Failure& failure) {
    PQfinish(conn_);
    conn_ = nullptr;
    throw store_errors::connection_error(store_errors::kDatabaseUnreachable, failure.what());
  }
}

Session::~Session() { PQfinish(conn_); }

void Session::connect() {
  std::vector<const char*> keywords;
  std::vector<const char*> values;
  for (std::size_t i = 0; i < keywords_.size(); ++i) {
    keywords.push_back(keywords_[i].c_str());
    values.push_back(values_[i].c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
  // The server's notices ("already exists, skipping") would land on the program's screen.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
}

void Session::configure() {
  Result result(PQexec(conn_, kServerKeepalives));
  check(result.get());
}

bool Session::healthy() const { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

void Session::reconnect() {
  PQfinish(conn_);
  prepared_.clear();
  ++generation_;
  connect();
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw Failure("", scrubbed(first_line(PQerrorMessage(conn_))), true);
  }
  configure();
}

std::string Session::scrubbed(std::string message) const {
  for (const auto& secret : secrets_) {
    for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at)) {
      message.replace(at, secret.size(), "***");
    }
  }
  return message;
}

void Session::check(const PGresult* result) const {
  const auto status = PQresultStatus(result);
  if (result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN)) {
    return;
  }
  const char* sqlstate = result == nullptr ? nullptr : PQresultErrorField(result, PG_DIAG_SQLSTATE);
  const char* primary = result == nullptr ? nullptr : PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  std::string message = first_line(primary != nullptr ? primary : PQerrorMessage(conn_));
  const bool lost = !healthy() || (sqlstate != nullptr && (std::string_view(sqlstate).starts_with("08") ||
                                                           std::string_view(sqlstate).starts_with("57P")));
  throw Failure(sqlstate == nullptr ? "" : sqlstate, scrubbed(std::move(message)), lost);
}

Result Session::execute(const std::string& sql, const std::vector<Param>& params) {
  if (!healthy()) {
    throw Failure("", "the connection to the server was lost", true);
  }
  auto statement = prepared_.find(sql);
  if (statement == prepared_.end()) {
    std::string name = "catalogo_" + std::to_string(prepared_.size() + 1);
    Result prepared(PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr));
    check(prepared.get());
    statement = prepared_.emplace(sql, std::move(name)).first;
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& param : params) {
    values.push_back(param ? param->c_str() : nullptr);
  }
  Result result(PQexecPrepared(conn_, statement->second.c_str(), static_cast<int>(values.size()), values.data(),
                               nullptr, nullptr, 0));
  check(result.get());
  return result;
}

Result Session::run(const std::string& sql) {
  if (!healthy()) {
    throw Failure("", "the connection to the server was lost", true);
  }
  Result result(PQexec(conn_, sql.c_str()));
  check(result.get());
  return result;
}

void Session::copy_in(const std::string& sql, const std::function<bool(std::string&)>& produce) {
  Result started = run(sql);
  std::string buffer;
  try {
    for (bool more = true; more;) {
      buffer.clear();
      more = produce(buffer);
      if (!buffer.empty() && PQputCopyData(conn_, buffer.data(), static_cast<int>(buffer.size())) != 1) {
        break;
      }
    }
  } catch (...) {
    PQputCopyEnd(conn_, "load abandoned");
    while (PGresult* rest = PQgetResult(conn_)) {
      PQclear(rest);
    }
    throw;
  }
  PQputCopyEnd(conn_, nullptr);
  Result finished(PQgetResult(conn_));
  while (PGresult* rest = PQgetResult(conn_)) {
    PQclear(rest);
  }
  check(finished.get());
}

}  // namespace catalogo::postgres
