// What the store benchmark shares with each backend's bare queries: the database under test
// and the interface through which a backend runs, with no table layer around it, the very
// SQL each work-area operation wraps. A backend registers its BareQueries for the databases
// it serves; without one, only the work-area figures are shown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace catalogo::bench {

// The row a bare query ended on, to move on from.
struct BareRow {
  std::string key;
  std::int64_t recno = 0;
  bool found = false;
};

// The catalogue's statements run bare: prepared once, parameters bound, the row stepped to
// and its columns taken as the database gives them; no conversion, no work area.
class BareQueries {
 public:
  virtual ~BareQueries() = default;
  // Connects and makes the first query a table open makes; returns when done.
  virtual void open_and_read_first() = 0;
  virtual std::int64_t record_count() = 0;
  virtual std::int64_t count_rows() = 0;  // COUNT(*), for comparison
  // Visible rows in order 1 (account number) or 2 (description).
  virtual BareRow first(int order) = 0;
  virtual BareRow last(int order) = 0;
  virtual BareRow next(int order, const BareRow& from) = 0;
  virtual BareRow previous(int order, const BareRow& from) = 0;
  // `key` as the order's keys are (folded for order 2).
  virtual BareRow seek(int order, const std::string& key) = 0;
  // Locks the record, writes a text into its TIPO in a durable transaction, unlocks.
  virtual void lock_write_unlock(std::int64_t recno, const std::string& tipo) = 0;
};

using BareFactory = std::function<std::unique_ptr<BareQueries>(const std::string& database)>;

// Registers a backend's bare queries for the databases `serves` accepts.
bool register_bare(std::function<bool(const std::string& database)> serves, BareFactory make);

}  // namespace catalogo::bench
