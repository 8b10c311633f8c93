/*
 * Opens tables into work areas that are found by alias, and keeps one of them as the current area.
 * An open failure is thrown as a RuntimeError inside a retry loop, where the error handler's
 * answer either runs the attempt again or gives the open up. The reason for a given-up open is
 * kept per alias, so that a later lookup of that alias can report it. Stores are opened from the
 * shared connection, which an open makes itself when there is none.
 */
#include "platform/store/workspace.h"

#include <strings.h>

#include <cctype>

#include "platform/store/store_errors.h"

namespace catalogo {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because a string_view need not end in a zero byte; the count then
  // keeps strncasecmp inside both.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Aliases are names in any case.
std::string upper(std::string_view alias) {
  std::string out(alias);
  // toupper is undefined for negative values, which a plain char above 127 can have, hence the
  // cast.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Workspace::Workspace(ErrorHandler& errors, Connector connector) : errors_(errors), connector_(std::move(connector)) {}

Workspace::~Workspace() { close_all(); }

void Workspace::register_table(TableDef table) { tables_.push_back(std::move(table)); }

bool Workspace::connect(const ConnectionSettings& settings) {
  connection_settings_ = settings;
  try {
    connection_ = connector_(settings, false);
    return true;
  } catch (const RuntimeError&) {
    // A connector that throws leaves the old pointer in place, so it is dropped here for
    // connected() to turn false.
    connection_.reset();
    return false;
  }
}

void Workspace::DBUSEAREA(bool new_area, std::string_view driver, std::string_view table, std::string_view alias,
                          bool shared, bool read_only, std::source_location where) {
  for (;;) {
    try {
      if (!driver.empty()) {
        throw store_errors::open_error(
            table, store_errors::kUnknownDriver,
            msg("there is no table driver {1}; tables open with the store the database setting names",
                {std::string(driver)}));
      }
      if (!shared) {
        throw store_errors::open_error(table, store_errors::kExclusiveOpen,
                                       msg("tables open shared only: other users work on them at the same time"));
      }
      // This runs before the checks below, so a failed open still leaves the old area closed. On a
      // retry current_ is already null and nothing more is closed.
      if (!new_area && current_ != nullptr) {
        // The current area is used again: the table open there closes first.
        std::erase_if(areas_, [&](const auto& area) { return area.get() == current_; });
        current_ = nullptr;
      }
      const TableDef* definition = nullptr;
      for (const auto& known : tables_) {
        // The scan doesn't stop at a match: of two definitions with the same name, the one
        // registered last is used.
        if (same_name(known.name, table)) definition = &known;
      }
      if (definition == nullptr) {
        throw store_errors::open_error(table, store_errors::kUnknownTable,
                                       msg("the program knows no table {1}", {std::string(table)}));
      }
      // The replaced area is gone by now, so its alias can be used again: with CUST current,
      // new_area false and alias "cust" pass.
      for (const auto& area : areas_) {
        if (same_name(area->alias(), alias)) {
          throw store_errors::open_error(table, store_errors::kAliasInUse,
                                         msg("a table is open under the alias {1} already", {std::string(alias)}));
        }
      }
      if (!connection_) {
        try {
          connection_ = connector_(connection_settings_, false);
        } catch (const RuntimeError& error) {
          ErrorInfo info = error.info();
          // Thrown again as an open error on this table, with the connector's codes and detail,
          // for the outer catch to handle.
          throw store_errors::open_error(table, info.sub_code, info.detail, info.os_code);
        }
      }
      auto store = connection_->open_table(*definition);
      areas_.push_back(std::make_unique<WorkArea>(std::string(alias), *definition, std::move(store), *connection_,
                                                  settings_, errors_, read_only, where));
      // The pointer stays good when areas_ grows, since the vector moves the unique_ptrs and not
      // the areas.
      current_ = areas_.back().get();
      skipped_.erase(upper(alias));
      return;
    } catch (const RuntimeError& error) {
      if (errors_.handle(error.met_at(where)) == ErrorAction::Default) {
        // The key is in upper case so that area() finds the reason whatever case it is asked in.
        skipped_[upper(alias)] = error.info().detail;
        return;
      }
    }
  }
}

WorkArea& Workspace::area(std::string_view alias, std::source_location where) {
  for (;;) {
    // Each retry searches again from the start.
    for (const auto& open : areas_) {
      if (same_name(open->alias(), alias)) return *open;
    }
    const auto skipped = skipped_.find(upper(alias));
    errors_.handle(
        store_errors::alias_missing(alias, skipped == skipped_.end() ? Message() : skipped->second).met_at(where));
  }
}

WorkArea& Workspace::select(std::string_view alias, std::source_location where) {
  WorkArea& chosen = area(alias, where);
  current_ = &chosen;
  return chosen;
}

std::optional<CompanyData> Workspace::company(std::source_location where) {
  for (;;) {
    if (!connection_) return std::nullopt;
    try {
      return connection_->company();
    } catch (const RuntimeError& error) {
      if (errors_.handle(error.met_at(where)) == ErrorAction::Default) return std::nullopt;
    }
  }
}

void Workspace::DBCOMMITALL(std::source_location where) {
  for (const auto& open : areas_) open->commit(where);
}

void Workspace::close_all() {
  current_ = nullptr;
  // The areas were built on the connection, so they are destroyed before it.
  areas_.clear();
  connection_.reset();
}

}  // namespace catalogo
