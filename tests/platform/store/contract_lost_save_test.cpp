// A save whose connection is lost, on every backend: the error handler's Retry connects
// again, the write takes the record's lock again and goes on by the record as stored then:
// already written before the loss (done, not written twice), not written (written now),
// changed by another program meanwhile (the conflict rule), locked by another user meanwhile
// (not written). Never a "Lock required" box.
#include <gtest/gtest.h>

#include <functional>

#include "platform/store/connect/open_connection.h"
#include "platform/store/contract_fixture.h"
#include "platform/store/store_errors.h"
#include "platform/store/store_wrappers.h"

namespace catalogo::contract {
namespace {

// When the next write loses its connection: before it reaches the database, or after it
// has been made there (its answer lost). Either way the database drops the session's locks.
enum class Loss { None, BeforeWrite, AfterWrite };

class LosingStore final : public TableStoreWrapper {
 public:
  LosingStore(std::unique_ptr<TableStore> target, Loss& loss) : TableStoreWrapper(std::move(target)), loss_(loss) {}
  std::optional<std::int64_t> write_fields(std::int64_t recno, std::int64_t revision,
                                           const std::vector<FieldWrite>& writes) override {
    lose(Loss::BeforeWrite);
    auto written = TableStoreWrapper::write_fields(recno, revision, writes);
    lose(Loss::AfterWrite);
    return written;
  }
  std::optional<std::int64_t> set_deleted(std::int64_t recno, std::int64_t revision, bool deleted) override {
    lose(Loss::BeforeWrite);
    auto written = TableStoreWrapper::set_deleted(recno, revision, deleted);
    lose(Loss::AfterWrite);
    return written;
  }

 private:
  void lose(Loss when) {
    if (loss_ != when) return;
    loss_ = Loss::None;
    TableStoreWrapper::unlock_all();
    throw store_errors::connection_lost("CATCUE", "the test cut the connection");
  }
  Loss& loss_;
};

// Retry for every error, after running the test's hook once (what happens while the box is up).
class RetryHandler final : public ErrorHandler {
 public:
  std::function<void()> while_shown;
  std::vector<ErrorInfo> seen;
  ErrorAction handle(const RuntimeError& error) override {
    seen.push_back(error.info());
    if (seen.size() > 3) throw error;
    if (while_shown) std::exchange(while_shown, nullptr)();
    return ErrorAction::Retry;
  }
};

struct LostSave {
  const char* name;
  Loss loss;
  std::string meanwhile;  // run as another program would while the box is up ("" for nothing)
  bool other_user_locks;  // another user locks the account while the box is up
  bool mark;              // the write is the deletion mark, else the description "Acreedores"
  WorkArea::Replaced outcome;
  std::string descripcio;  // stored afterwards
  bool deleted;
  int revisions;  // revisions the record went through
};

class LostSaves : public StoreContract {
 protected:
  std::vector<Account> accounts() const override {
    return {{"1000000000000000", "Activo", false, "Activo"}, {"2100000000000000", "Proveedores", false, "Pasivo"}};
  }
  std::string stored(const std::string& column) {
    return backend_->sql("SELECT " + column + " FROM catcue WHERE recno = 2").at(0);
  }
  WorkArea& losing_user() {
    workspace_ = std::make_unique<Workspace>(handler_, [this](const ConnectionSettings& settings, bool create) {
      return std::make_unique<WrappingConnection<LosingStore, Loss>>(open_connection(settings, create), loss_);
    });
    workspace_->register_table(catcue_table());
    workspace_->settings().hide_deleted = false;
    EXPECT_TRUE(workspace_->connect(settings_));
    workspace_->DBUSEAREA(true, "", "CATCUE", "CATCUE", true, false);
    return workspace_->area("CATCUE");
  }

  Loss loss_ = Loss::None;
  RetryHandler handler_;
  std::unique_ptr<Workspace> workspace_;
};

TEST_P(LostSaves, RetryTakesTheLockAgainAndGoesOnByTheRecordAsStored) {
  const std::string no = GetParam() == testing::Store::Embedded ? "0" : "false";
  using R = WorkArea::Replaced;
  const std::vector<LostSave> cases = {
      {"lost before the write", Loss::BeforeWrite, "", false, false, R::Written, "Acreedores", false, 1},
      {"lost after the write landed", Loss::AfterWrite, "", false, false, R::Written, "Acreedores", false, 1},
      {"a balance posted meanwhile", Loss::BeforeWrite, "UPDATE catcue SET carene = carene + 1", false, false,
       R::Written, "Acreedores", false, 2},
      {"landed, then a balance posted", Loss::AfterWrite, "UPDATE catcue SET carene = carene + 1", false, false,
       R::Written, "Acreedores", false, 2},
      {"the description changed meanwhile", Loss::BeforeWrite, "UPDATE catcue SET descripcio = 'Otra'", false, false,
       R::Changed, "Otra", false, 1},
      {"another user locked it meanwhile", Loss::BeforeWrite, "", true, false, R::InUse, "Proveedores", false, 0},
      {"the mark, lost before it", Loss::BeforeWrite, "", false, true, R::Written, "Proveedores", true, 1},
      {"the mark, lost after it landed", Loss::AfterWrite, "", false, true, R::Written, "Proveedores", true, 1},
      {"the mark, a balance posted meanwhile", Loss::BeforeWrite, "UPDATE catcue SET carene = carene + 1", false, true,
       R::Changed, "Proveedores", false, 1},
  };
  // Each write as REPLACE (or DBDELETE) and DBUNLOCK, and as the one step of a save (or of
  // the mark with the record after it read).
  for (const bool as_save : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (as_save ? ", in one step" : ""));
      backend_->sql("UPDATE catcue SET descripcio = 'Proveedores', carene = 0, deleted = " + no + " WHERE recno = 2");
      const std::int64_t before = std::stoll(stored("revision"));
      handler_.seen.clear();
      WorkArea& area = losing_user();
      area.DBGOTO(2);
      ASSERT_TRUE(area.RLOCK());
      WorkArea& other = open_user(/*hide_deleted=*/false);
      other.DBGOTO(2);
      handler_.while_shown = [&] {
        if (!c.meanwhile.empty()) backend_->sql(c.meanwhile + " WHERE recno = 2");
        if (c.other_user_locks) ASSERT_TRUE(other.RLOCK());
      };
      WorkArea::After after = area.read_with_next();
      loss_ = c.loss;
      const WorkArea::Assignment description{"DESCRIPCIO", std::string("Acreedores")};
      const R outcome = as_save ? (c.mark ? area.mark_deleted(after) : area.save({description}))
                                : (c.mark ? area.DBDELETE() : area.REPLACE({description}));
      EXPECT_EQ(outcome, c.outcome);
      area.DBUNLOCK();
      other.DBUNLOCK();
      // One box, the lost connection's, with Retry.
      ASSERT_EQ(handler_.seen.size(), 1u);
      EXPECT_EQ(handler_.seen[0].kind, ErrorKind::ConnectionLost);
      EXPECT_EQ(stored("trim(descripcio)"), c.descripcio);
      EXPECT_EQ(stored("CASE WHEN deleted THEN 1 ELSE 0 END"), c.deleted ? "1" : "0");
      EXPECT_EQ(std::stoll(stored("revision")), before + c.revisions);
      // The area holds the record as stored, and no lock is left behind.
      EXPECT_EQ(area.field_text("DESCRIPCIO").substr(0, c.descripcio.size()), c.descripcio);
      EXPECT_EQ(area.DELETED(), c.deleted);
      EXPECT_TRUE(other.RLOCK());
      other.DBUNLOCK();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, LostSaves, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
