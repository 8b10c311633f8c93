/*
 * Turns the entries of a table's history into text, and picks from the same entries the accounts
 * to send again. write_history formats and writes each entry inside the read callback, so no list
 * of changes is built up. accounts_to_send_again passes its entries through a test on the field
 * and another on the account's level. history_account and is_day check typed text on their own;
 * write_history calls neither and hands its options on as given.
 */
#include "interchange/history.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "catalog/account.h"
#include "interchange/messages.h"

namespace catalogo {
namespace {

constexpr const char* kCsvHeader = "fecha,usuario,origen,cuenta,registro,campo,anterior,nuevo";

bool all_digits(std::string_view text) {
  // An empty text is refused, so "1101-" fails in history_account. Taking unsigned char matters
  // because isdigit is undefined for negative values.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The texts between the "-" of an account number.
std::vector<std::string> parts_of(const std::string& number) {
  // There is at least one part, and empty ones are kept: "1101--1" gives "1101", "" and "1".
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end = number.find('-'); end != std::string::npos; end = number.find('-', start)) {
    parts.push_back(number.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(number.substr(start));
  return parts;
}

// The time to the second: the history keeps milliseconds, which a reader does not need.
std::string to_the_second(const std::string& when) { return when.substr(0, 19); }

// A CSV field, quoted only when it must be.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What happened, in words: "DESCRIPCIO: "Caja" -> "Caja y bancos"", "marked as deleted" …
std::string change_text(const HistoryEntry& entry) {
  // The field also carries events of the whole record, so these are tested before the last line,
  // which would show them as a column's name.
  if (entry.field == kAdded) return tr("added: \"{1}\"", {entry.new_value});
  if (entry.field == kRemoved) return tr("removed from the table: \"{1}\"", {entry.old_value});
  if (entry.field == "deleted") return entry.new_value == "1" ? tr("marked as deleted") : tr("deletion mark taken off");
  return tr("{1}: \"{2}\" -> \"{3}\"", {upper(entry.field), entry.old_value, entry.new_value});
}

std::string readable_line(const HistoryEntry& entry) {
  return tr("{1} UTC  {2} ({3})  {4} record {5}  {6}",
            {to_the_second(entry.when), entry.user.empty() ? tr("unknown user") : entry.user, entry.origin,
             entry.account, std::to_string(entry.recno), change_text(entry)});
}

std::string csv_line(const HistoryEntry& entry) {
  // The order must match kCsvHeader. The time is written whole here, and the record number needs
  // no quoting.
  std::string line;
  for (const std::string* text : {&entry.when, &entry.user, &entry.origin, &entry.account}) {
    line += csv_field(*text) + ",";
  }
  line += std::to_string(entry.recno) + ",";
  return line + csv_field(entry.field) + "," + csv_field(entry.old_value) + "," + csv_field(entry.new_value);
}

// The changes that make the SAT's chart out of date: of an account's existence, number,
// description or grouping code.
bool changes_what_is_sent(const std::string& field) {
  static constexpr std::array<std::string_view, 9> kSent = {
      kAdded, kRemoved, "deleted", "cuenta", "subcuenta", "ssubcuenta", "auxiliar", "descripcio", "codagrup"};
  // The comparison is exact, so field names must come in lower case as listed.
  return std::find(kSent.begin(), kSent.end(), field) != kSent.end();
}

}  // namespace

std::optional<std::string> history_account(const std::string& typed) {
  std::array<std::string, 4> segments = {"0000", "0000", "0000", "0000"};
  const auto parts = parts_of(typed);
  // Checked before the loop, which would otherwise write past the four segments.
  if (parts.size() > segments.size()) return std::nullopt;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].size() > 4 || !all_digits(parts[i])) return std::nullopt;
    // Pads on the left, and segments not typed stay "0000": "11-2" becomes 0011, 0002, 0000, 0000.
    segments[i] = std::string(4 - parts[i].size(), '0') + parts[i];
  }
  return account_number(segments);
}

bool is_day(const std::string& day) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  // Once the pieces are known to be digits, stoi can neither throw nor accept a sign or a blank.
  if (!all_digits(day.substr(0, 4)) || !all_digits(day.substr(5, 2)) || !all_digits(day.substr(8, 2))) return false;
  const int year = std::stoi(day.substr(0, 4));
  const int month = std::stoi(day.substr(5, 2));
  const int number = std::stoi(day.substr(8, 2));
  // The month must be in range before it indexes kDays.
  if (month < 1 || month > 12 || number < 1) return false;
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2024-02-29 passes, as 28 + 1 allows it; 1900-02-29 does not, since 1900 divides by 100 but not
  // by 400.
  return number <= kDays[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
}

void write_history(Connection& connection, const TableDef& table, const HistoryOptions& options, std::ostream& out) {
  HistoryFilter filter;
  filter.account = options.account;
  filter.since = options.since;
  filter.user = options.user;
  // Written before reading, so a CSV without changes still has its header row.
  if (options.csv) out << kCsvHeader << "\n";
  connection.read_history(table, filter, [&](const HistoryEntry& entry) {
    out << (options.csv ? csv_line(entry) : readable_line(entry)) << "\n";
  });
}

std::set<std::string> accounts_to_send_again(Connection& connection, const TableDef& table) {
  std::set<std::string> accounts;
  // Without a history, reading would throw; here it simply means nothing to send.
  if (!connection.has_history(table)) return accounts;
  HistoryFilter filter;
  filter.since_last_sending = true;
  connection.read_history(table, filter, [&](const HistoryEntry& entry) {
    if (!changes_what_is_sent(entry.field)) return;
    const auto parts = parts_of(entry.account);
    // Guards the four indexes used below.
    if (parts.size() != 4) return;
    // The set keeps an account once, however many of its changes qualify.
    if (level_number({parts[0], parts[1], parts[2], parts[3]}) <= 2) accounts.insert(entry.account);
  });
  return accounts;
}

}  // namespace catalogo
