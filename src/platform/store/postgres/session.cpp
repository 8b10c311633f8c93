#include "platform/store/postgres/session.h"

#include <libintl.h>
#include <poll.h>
#include <strings.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>

#include "platform/common/quoted.h"
#include "platform/store/postgres/schema.h"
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
Message unreadable_uri_reason(std::string_view uri) {
  const auto query = uri.find('?');
  if (query == std::string_view::npos) return {};
  PQconninfoOption* known = PQconndefaults();
  Message reason;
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
    if (!found) reason = msg(": it has no parameter {1}", {quoted_prefix(name)});
  }
  PQconninfoFree(known);
  return reason;
}

// libpq answers in the language of LC_MESSAGES, and gettext converts its texts to the charset
// of the character type — ASCII in the C locale the program keeps, "fall? la conexi?n". The
// program's texts are UTF-8 whatever the character type, so are libpq's. Its catalogue is
// named after the library's major version ("libpq5-15").
void messages_in_utf8() {
  const std::string domain = "libpq5-" + std::to_string(PQlibVersion() / 10000);
  bind_textdomain_codeset(domain.c_str(), "UTF-8");
}

}  // namespace

std::optional<std::string> server_conninfo(std::string_view database) {
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (database.size() >= scheme.size() && strncasecmp(database.data(), scheme.data(), scheme.size()) == 0) {
      return std::string(scheme) + std::string(database.substr(scheme.size()));
    }
  }
  if (database.find('=') == std::string_view::npos || database.find("://") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string text(database);
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return std::nullopt;
  PQconninfoFree(options);
  return text;
}

std::int64_t Result::integer(int row, int column) const {
  const auto digits = text(row, column);
  std::int64_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

Session::Session(const ConnectionSettings& settings, bool make_company)
    : company_(settings.company), answer_seconds_(settings.answer_seconds) {
  for (const auto& [keyword, value] : kDefaults) {
    keywords_.emplace_back(keyword);
    values_.emplace_back(value);
  }
  // What was sent and is not acknowledged by then counts as lost too (TCP only).
  keywords_.emplace_back("tcp_user_timeout");
  values_.push_back(std::to_string(answer_seconds_ * 1000));
  const std::string database = server_conninfo(settings.database).value_or(settings.database);
  keywords_.emplace_back("dbname");
  values_.push_back(database);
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
  const auto in_uri = password_in(database);
  if (!in_uri) {
    throw store_errors::connection_error(
        store_errors::kDatabaseUnreachable,
        msg("the database setting is not a valid PostgreSQL connection URI") + unreadable_uri_reason(database));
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
    throw store_errors::connection_error(store_errors::kDatabaseUnreachable, failure.message());
  }
  if (!company_.empty()) {
    try {
      enter_company(make_company);
    } catch (...) {
      PQfinish(conn_);
      conn_ = nullptr;
      throw;
    }
  }
}

Session::~Session() { PQfinish(conn_); }

void Session::connect() {
  messages_in_utf8();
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
  run(kServerKeepalives);
  // Every statement names its tables unqualified: the company's schema is the only one
  // they are looked for in (the system catalogue aside), whatever the login's own path.
  if (!company_.empty())
    execute("SELECT pg_catalog.set_config('search_path', $1, false)", {quote_identifier(company_)});
}

void Session::enter_company(bool make) {
  // NULL: no such schema; false: the login lacks USAGE on it.
  const std::string usable =
      "SELECT (SELECT pg_catalog.has_schema_privilege(oid, 'USAGE') FROM pg_catalog.pg_namespace WHERE nspname = "
      "$1), current_user::text";
  try {
    const auto state = [&] {
      const Result row = execute(usable, {company_});
      return std::pair{row.null(0, 0) ? std::optional<bool>() : std::optional<bool>(row.flag(0, 0)),
                       std::string(row.text(0, 1))};
    };
    auto [usage, role] = state();
    if (!usage && make) {
      run("CREATE SCHEMA IF NOT EXISTS " + quote_identifier(company_));
      std::tie(usage, role) = state();
    }
    if (!usage) {
      throw store_errors::connection_error(
          store_errors::kTableMissing,
          msg("there is no company \"{1}\" on the server (catalogo init with that company makes it)", {company_}));
    }
    if (!*usage) {
      throw store_errors::connection_error(
          store_errors::kAccessDenied,
          msg("the role {1} may not read the company \"{2}\" (it lacks USAGE on the schema {2})", {role, company_}));
    }
  } catch (const Failure& failure) {
    throw store_errors::connection_error(
        failure.sqlstate() == "42501" ? store_errors::kAccessDenied : store_errors::kDatabaseUnreachable,
        msg("the company \"{1}\": {2}", {company_, failure.message()}));
  }
}

bool Session::readable_before(std::chrono::steady_clock::time_point deadline) const {
  for (;;) {
    int wait_ms = -1;
    if (bounded_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait_ms = static_cast<int>(left.count());
    }
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    const int ready = ::poll(&socket, 1, wait_ms);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // libpq's read then reports what is wrong
  }
}

std::chrono::steady_clock::time_point Session::answer_deadline() const {
  return std::chrono::steady_clock::now() + std::chrono::seconds(answer_seconds_);
}

PGresult* Session::next_result(std::chrono::steady_clock::time_point deadline) {
  while (PQisBusy(conn_) != 0) {
    if (!readable_before(deadline)) {
      // A cancel request could hang on the same server: the session is dropped instead.
      PQfinish(conn_);
      conn_ = nullptr;
      throw Failure("", msg("the server did not answer within {1} s", {std::to_string(answer_seconds_)}), true);
    }
    if (PQconsumeInput(conn_) == 0) break;
  }
  return PQgetResult(conn_);
}

PGresult* Session::await_result() {
  const auto deadline = answer_deadline();
  PGresult* kept = nullptr;
  try {
    for (;;) {
      PGresult* next = next_result(deadline);
      if (next == nullptr) return kept;
      const auto status = PQresultStatus(next);
      if (kept != nullptr && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
        PQclear(next);
      } else {
        PQclear(kept);
        kept = next;
      }
      if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) return kept;
    }
  } catch (...) {
    PQclear(kept);
    throw;
  }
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

const std::string& Session::prepared(const std::string& sql, int parameters) {
  auto statement = prepared_.find(sql);
  if (statement == prepared_.end()) {
    std::string name = "catalogo_" + std::to_string(prepared_.size() + 1);
    if (PQsendPrepare(conn_, name.c_str(), sql.c_str(), parameters, nullptr) == 0) {
      check(nullptr);
    }
    Result made(await_result());
    check(made.get());
    statement = prepared_.emplace(sql, std::move(name)).first;
  }
  return statement->second;
}

namespace {

std::vector<const char*> values_of(const std::vector<Param>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& param : params) {
    values.push_back(param ? param->c_str() : nullptr);
  }
  return values;
}

}  // namespace

Result Session::execute(const std::string& sql, const std::vector<Param>& params) {
  if (!healthy()) {
    throw Failure("", msg("the connection to the server was lost"), true);
  }
  const std::string& name = prepared(sql, static_cast<int>(params.size()));
  const auto values = values_of(params);
  if (PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) ==
      0) {
    check(nullptr);
  }
  Result result(await_result());
  check(result.get());
  return result;
}

std::vector<Result> Session::execute_all(const std::vector<Statement>& statements) {
  if (!healthy()) {
    throw Failure("", msg("the connection to the server was lost"), true);
  }
  // A statement new to the session is prepared in the same pipeline, just before its first
  // use there, and known as prepared once that has gone through.
  struct Step {
    std::string name;
    bool prepare = false;
  };
  std::vector<Step> steps(statements.size());
  std::unordered_map<std::string, std::string> fresh;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string& sql = *statements[i].sql;
    if (const auto known = prepared_.find(sql); known != prepared_.end()) {
      steps[i].name = known->second;
    } else if (const auto again = fresh.find(sql); again != fresh.end()) {
      steps[i].name = again->second;
    } else {
      steps[i] = {"catalogo_" + std::to_string(prepared_.size() + fresh.size() + 1), true};
      fresh.emplace(sql, steps[i].name);
    }
  }
  if (PQenterPipelineMode(conn_) != 1) {
    check(nullptr);
  }
  bool sent = true;
  std::size_t commands = 0;
  for (std::size_t i = 0; i < statements.size() && sent; ++i) {
    const auto values = values_of(statements[i].params);
    const int count = static_cast<int>(values.size());
    if (steps[i].prepare) {
      sent = PQsendPrepare(conn_, steps[i].name.c_str(), statements[i].sql->c_str(), count, nullptr) == 1;
      commands += sent ? 1 : 0;
    }
    sent = sent && PQsendQueryPrepared(conn_, steps[i].name.c_str(), count, values.data(), nullptr, nullptr, 0) == 1;
    commands += sent ? 1 : 0;
  }
  sent = sent && PQpipelineSync(conn_) == 1;
  // Each command's result (the preparations' among them, in the order sent), then the end
  // of its results; then the pipeline's sync.
  std::vector<Result> answers;
  answers.reserve(commands);
  const auto deadline = answer_deadline();
  for (std::size_t i = 0; i < commands && sent; ++i) {
    answers.emplace_back(next_result(deadline));
    if (answers.back().get() == nullptr) {
      break;
    }
    while (PGresult* rest = next_result(deadline)) {
      PQclear(rest);
    }
  }
  const bool complete = sent && answers.size() == commands;
  if (complete) {
    Result sync(next_result(deadline));
    PQexitPipelineMode(conn_);
  }
  std::vector<Result> results;
  results.reserve(statements.size());
  std::size_t answer = 0;
  for (std::size_t i = 0; i < statements.size() && answer < answers.size(); ++i) {
    if (steps[i].prepare) {
      const Result& made = answers[answer++];
      if (PQresultStatus(made.get()) == PGRES_COMMAND_OK) prepared_.emplace(*statements[i].sql, steps[i].name);
      check(made.get());
      if (answer == answers.size()) break;
    }
    check(answers[answer].get());
    results.push_back(std::move(answers[answer++]));
  }
  if (!complete || results.size() != statements.size()) {
    check(nullptr);
  }
  return results;
}

void Session::stream(const std::string& sql, const std::vector<Param>& params,
                     const std::function<void(const Result&)>& row) {
  if (!healthy()) {
    throw Failure("", msg("the connection to the server was lost"), true);
  }
  const std::string& name = prepared(sql, static_cast<int>(params.size()));
  const auto values = values_of(params);
  if (PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) ==
          0 ||
      PQsetSingleRowMode(conn_) == 0) {
    check(nullptr);
  }
  std::optional<Result> ending;  // the statement's last result: its end, or its failure
  // Each row's wait starts when the one before it came: a long stream is no stall. A
  // Failure from next_result has dropped the session, and nothing is left to read.
  while (PGresult* next = next_result(answer_deadline())) {
    Result result(next);
    if (PQresultStatus(next) != PGRES_SINGLE_TUPLE) {
      if (!ending) ending.emplace(std::move(result));
      continue;
    }
    try {
      row(result);
    } catch (...) {
      abandon_stream();
      throw;
    }
  }
  if (!ending) check(nullptr);
  check(ending->get());
}

void Session::abandon_stream() {
  if (!healthy()) return;
  if (PGcancel* cancel = PQgetCancel(conn_)) {
    char error[256];
    PQcancel(cancel, error, sizeof error);  // the statement then ends early, with an error the reader does not need
    PQfreeCancel(cancel);
  }
  try {
    const auto deadline = answer_deadline();
    while (PGresult* rest = next_result(deadline)) {
      PQclear(rest);
    }
  } catch (const Failure&) {
    // next_result has dropped the session; the next statement reports it.
  }
}

Result Session::run(const std::string& sql) {
  if (!healthy()) {
    throw Failure("", msg("the connection to the server was lost"), true);
  }
  if (PQsendQuery(conn_, sql.c_str()) == 0) {
    check(nullptr);
  }
  Result result(await_result());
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
