// What the store contract suite stands on: each backend under test (the SQLite file always,
// the PostgreSQL server when make test has started one), an empty database of each test's
// own, a plain SQL session that plays another program (the sqlite3 or psql shell), and a
// small catalogue loaded through the store. The suite itself is written once against the
// work area and runs unchanged on every backend.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "platform/errors/error_handler.h"
#include "platform/store/backend.h"
#include "platform/store/workspace.h"
#include "support/stores.h"

namespace catalogo::contract {

// One backend as the tests reach it.
class BackendUnderTest {
 public:
  virtual ~BackendUnderTest() = default;
  // The settings of an empty database of this test's own.
  virtual ConnectionSettings settings() const = 0;
  // Runs a statement as another program would, outside the store; `$1` … stand for the
  // parameters. Returns the first column of each row.
  virtual std::vector<std::string> sql(const std::string& statement,
                                       const std::vector<std::string>& parameters = {}) = 0;
};

// The backend of the store; nullptr when it cannot be tested here (no server).
std::unique_ptr<BackendUnderTest> make_backend(testing::Store store);

// An account of the catalogue: number as 16 digits, description, deletion mark, type.
struct Account {
  std::string number;
  std::string description;
  bool deleted = false;
  std::string tipo = "";
};

NewRecord record_of(const Account& account);

// The error `body` raises, or nothing.
template <class F>
std::optional<RuntimeError> error_of(F&& body) {
  try {
    body();
    return std::nullopt;
  } catch (const RuntimeError& error) {
    return error;
  }
}

// A test on one backend (the parameter, each_store() in stores.h), with the catalogue table made and `accounts()`
// loaded. Work areas come from workspaces of the test's own, one per "user".
class StoreContract : public ::testing::TestWithParam<testing::Store> {
 protected:
  void SetUp() override;

  // What the test loads; record numbers follow the list from 1.
  virtual std::vector<Account> accounts() const { return {}; }

  // A new user: a workspace of its own connected to the test's database, with CATCUE open.
  WorkArea& open_user(bool hide_deleted = true);
  // Loads more accounts through a connection of its own.
  void load(const std::vector<Account>& more);

  // The current record's account number, 16 characters.
  static std::string number(const WorkArea& area);

  std::unique_ptr<BackendUnderTest> backend_;
  ConnectionSettings settings_;
  RethrowErrorHandler errors_;
  std::vector<std::unique_ptr<Workspace>> users_;
};

}  // namespace catalogo::contract
