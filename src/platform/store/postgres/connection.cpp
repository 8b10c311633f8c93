#include "platform/store/postgres/connection.h"

#include <vector>

#include "platform/store/load_feed.h"
#include "platform/store/postgres/company.h"
#include "platform/store/postgres/errors.h"
#include "platform/store/postgres/history.h"
#include "platform/store/postgres/schema.h"
#include "platform/store/postgres/session.h"
#include "platform/store/postgres/table.h"
#include "platform/store/store_errors.h"

namespace catalogo::postgres {
namespace {

// How much of a load goes to the server at once.
constexpr std::size_t kCopyChunk = 1 << 20;

// Appends a value in COPY's text format, where a backslash starts an escape.
void append_copy_value(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

void append_copy_row(std::string& out, std::int64_t recno, const StoredRow& row) {
  out += std::to_string(recno);
  out += row.deleted ? "\tt" : "\tf";
  for (const auto& text : row.texts) {
    out += '\t';
    append_copy_value(out, text);
  }
  out += '\n';
}

class StoreConnection final : public Connection {
 public:
  StoreConnection(const ConnectionSettings& settings, bool create)
      : settings_(settings), session_(std::make_shared<Session>(settings, create)) {}

  // The first table open shares the connection's own session, so that a user of the program
  // (one table) costs the server one connection; every further handle, whose locks must be
  // its own, gets a session of its own.
  std::unique_ptr<TableStore> open_table(const TableDef& table) override {
    const bool lent = session_.use_count() > 1;
    auto session = lent ? std::make_shared<Session>(settings_) : session_;
    auto store = std::make_unique<Table>(table, session, settings_.origin);
    if (lent) {
      std::erase_if(table_sessions_, [](const std::weak_ptr<Session>& s) { return s.expired(); });
      table_sessions_.push_back(session);
    }
    return store;
  }

  void reconnect() override {
    std::vector<std::shared_ptr<Session>> sessions{session_};
    for (const auto& weak : table_sessions_) {
      if (auto session = weak.lock()) {
        sessions.push_back(std::move(session));
      }
    }
    for (const auto& session : sessions) {
      if (session->healthy()) {
        continue;
      }
      try {
        session->reconnect();
      } catch (const Failure& failure) {
        throw store_errors::connection_lost("", failure.message());
      }
    }
  }

  // Making the table, counting it and loading it run as long as its rows make them.
  void create_table(const TableDef& table) override {
    const Schema sql(table);
    const Session::UnboundedWaits unbounded(*session_);
    try {
      // Only the owner may change a table, its triggers and functions; anyone else finds
      // it made (an importer's init is then a no-op).
      if (session_->execute(sql.ours_or_missing_sql(), {}).flag(0, 0)) {
        session_->run(sql.create_sql() + HistorySql(table).create_sql());
      }
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Write, table.name, failure);
    }
  }

  std::int64_t row_count(const TableDef& table) override {
    try {
      Result result = session_->execute(Schema(table).count_sql(), {});
      return result.rows() == 0 ? 0 : result.integer(0, 0);
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Open, table.name, failure);
    }
  }

  Recount recount(const TableDef& table, bool repair) override {
    const Schema sql(table);
    const Session::UnboundedWaits unbounded(*session_);
    Recount counts;
    try {
      if (repair) {
        session_->run("BEGIN");
        // No writer between the counting and the setting.
        session_->run(sql.lock_for_load_sql());
      }
      const Result both = session_->execute(sql.counts_sql(), {});
      counts = {both.integer(0, 0), both.integer(0, 1)};
      if (repair) {
        if (counts.rows != counts.kept) session_->execute(sql.recount_sql(), {});
        session_->run("COMMIT");
      }
    } catch (const Failure& failure) {
      roll_back();
      throw failure_error(store_errors::Operation::Write, table.name, failure);
    }
    return counts;
  }

  void load(const TableDef& table, const std::function<bool(NewRecord&)>& next) override {
    const Schema sql(table);
    const Session::UnboundedWaits unbounded(*session_);
    try {
      session_->run("BEGIN");
      session_->execute(set_origin_sql(), {settings_.origin});
      session_->run(sql.lock_for_load_sql());
      const bool bulk = session_->execute(sql.bulk_allowed_sql(), {}).flag(0, 0);
      const HistorySql history(table);
      // Only the owner may switch a trigger off; anyone else's load is recorded row by row.
      const bool history_after = has_history(table) && session_->execute(sql.ours_or_missing_sql(), {}).flag(0, 0);
      if (bulk) {
        session_->run(sql.drop_for_load_sql());
      }
      if (history_after) {
        session_->run(history.drop_for_load_sql());
      }
      std::int64_t highest = session_->execute(sql.max_recno_sql(), {}).integer(0, 0);
      const std::int64_t highest_before = highest;
      std::int64_t loaded = 0;
      // The server makes the keys itself (generated columns).
      LoadFeed feed(table, next, /*with_keys=*/false);
      LoadFeed::Batch batch;
      std::size_t copied = 0;  // rows of the batch in hand already copied
      session_->copy_in(sql.copy_sql(), [&](std::string& buffer) {
        while (buffer.size() < kCopyChunk) {
          if (copied == batch.used) {
            if (!feed.take(batch)) {
              return false;
            }
            copied = 0;
            continue;
          }
          const StoredRow& row = batch.rows[copied++];
          const std::int64_t recno = row.recno == 0 ? highest + 1 : row.recno;
          highest = std::max(highest, recno);
          append_copy_row(buffer, recno, row);
          ++loaded;
        }
        return true;
      });
      if (bulk) {
        session_->run(sql.remake_after_load_sql() + sql.unique_indexes_sql());
        session_->execute(sql.add_to_count_sql(), {std::to_string(loaded)});
      }
      if (history_after) {
        session_->execute(history.record_load_sql(), {settings_.origin, std::to_string(highest_before)});
        session_->run(history.remake_after_load_sql());
      }
      if (highest > 0) {
        session_->execute(sql.advance_sequence_sql(), {sql.table_name(), std::to_string(highest)});
      }
      session_->run("COMMIT");
    } catch (const Failure& failure) {
      roll_back();
      // What a load's statements need: the lock and the highest number, the rows, the sequence.
      static constexpr Right kLoadRights[] = {{"SELECT"}, {"INSERT"}, {"UPDATE"}, {"UPDATE", true}};
      throw failure_error(*session_, kLoadRights, store_errors::Operation::Write, table.name, failure);
    } catch (...) {
      roll_back();
      throw;
    }
  }

  std::optional<CompanyData> company() override { return read_company(*session_); }
  void create_company_table() override { postgres::create_company_table(*session_); }
  void write_company(const std::optional<std::string>& name, const std::optional<std::string>& rfc) override {
    postgres::write_company(*session_, name, rfc);
  }
  std::vector<CompanyListing> companies(const TableDef& table) override { return list_companies(*session_, table); }

  bool has_history(const TableDef& table) override {
    try {
      return session_->execute(HistorySql(table).exists_sql(), {}).flag(0, 0);
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Open, table.name, failure);
    }
  }

  // Read a page at a time, newest first, so that memory stays flat however long the history.
  void read_history(const TableDef& table, const HistoryFilter& filter,
                    const std::function<void(const HistoryEntry&)>& each) override {
    static constexpr int kPage = 1000;
    const HistorySql sql(table);
    require_history(table);
    try {
      Param below;
      HistoryEntry entry;
      for (;;) {
        const Result page = session_->execute(
            sql.read_sql(), {filter.account, filter.since, filter.user,
                             std::string(filter.since_last_sending ? "true" : "false"), below, std::to_string(kPage)});
        for (int row = 0; row < page.rows(); ++row) {
          entry.when = page.text(row, 0);
          entry.user = page.text(row, 1);
          entry.origin = page.text(row, 2);
          entry.account = page.text(row, 3);
          entry.recno = page.integer(row, 4);
          entry.field = page.text(row, 5);
          entry.old_value = page.text(row, 6);
          entry.new_value = page.text(row, 7);
          each(entry);
        }
        if (page.rows() < kPage) return;
        below = std::string(page.text(page.rows() - 1, 8));
      }
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Read, table.name, failure);
    }
  }

  void record_sending(const TableDef& table, int year, int month) override {
    require_history(table);
    try {
      session_->execute(HistorySql(table).record_sending_sql(), {std::to_string(year), std::to_string(month)});
    } catch (const Failure& failure) {
      throw failure_error(store_errors::Operation::Write, table.name, failure);
    }
  }

 private:
  void require_history(const TableDef& table) {
    if (!has_history(table)) {
      throw store_errors::open_error(
          table.name, store_errors::kTableMissing,
          msg("the database has no table {1} (catalogo init makes it)", {HistorySql(table).history_table()}));
    }
  }

  // After a failed load; on a dropped session the server has rolled back already.
  void roll_back() {
    try {
      if (session_->healthy()) {
        session_->run("ROLLBACK");
      }
    } catch (const Failure&) {
    }
  }

  ConnectionSettings settings_;  // every table's session logs in with these
  std::shared_ptr<Session> session_;
  std::vector<std::weak_ptr<Session>> table_sessions_;
};

}  // namespace

bool names_server(std::string_view database) { return server_conninfo(database).has_value(); }

std::unique_ptr<Connection> open_connection(const ConnectionSettings& settings, bool create) {
  return std::make_unique<StoreConnection>(settings, create);
}

}  // namespace catalogo::postgres
