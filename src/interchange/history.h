// history: the table's changes as its history keeps them, newest first, as readable lines or
// CSV; and the SAT's re-send rule that check applies, read from the same history. Relies on
// the store's history (backend.h), which the database's triggers write.
#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "platform/store/backend.h"

namespace catalogo {

struct HistoryOptions {
  std::string account;  // as typed: "1101", "1101-0001", "1101-0001-0000-0000"
  std::string since;    // "AAAA-MM-DD"
  std::string user;
  bool csv = false;
};

// The account number as the history keeps it ("1101-1" is "1101-0001-0000-0000"); nullopt
// when the text is not one: up to four segments of one to four digits joined by "-".
std::optional<std::string> history_account(const std::string& typed);

// Whether `day` is a real day written AAAA-MM-DD.
bool is_day(const std::string& day);

// Writes the changes the options let through to `out`. Throws RuntimeError from the store
// (the table has no history: catalogo init makes it).
void write_history(Connection& connection, const TableDef& table, const HistoryOptions& options, std::ostream& out);

// The accounts of the levels the SAT is sent (major accounts and first-level subaccounts)
// added, removed, marked or unmarked as deleted, or changed in number, description or
// grouping code since the last recorded sending; none when there is no history or no
// sending recorded.
std::set<std::string> accounts_to_send_again(Connection& connection, const TableDef& table);

}  // namespace catalogo
