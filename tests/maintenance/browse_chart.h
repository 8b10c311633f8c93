// The chart the browse's dialog tests run over (searches, and what each dialog step costs),
// and the case-on-each-store parametrisation they share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "support/catalogue_fixture.h"
#include "support/key_script.h"
#include "support/stores.h"

namespace catalogo::testing {

inline Account account(const std::string& number, std::string description) {
  Account a;
  a.cuenta = number.substr(0, 4);
  a.subcuenta = number.substr(4, 4);
  a.ssubcuenta = number.substr(8, 4);
  a.auxiliar = number.substr(12, 4);
  a.descripcio = std::move(description);
  return a;
}

// 1001 … 1030 "Cuenta 1" … "Cuenta 30", then the cash account, two subaccounts and a
// marked one. Description order: Bancos, CAJA, Caja chica, Cuenta 1, Cuenta 10 … Cuenta 9.
inline std::vector<Account> chart() {
  std::vector<Account> accounts = numbered_majors(30);
  accounts.push_back(account("1101000000000000", "CAJA"));
  accounts.push_back(account("1101000100000000", "Caja chica"));
  accounts.push_back(account("1101000200000000", "Bancos"));
  Account gone = account("1102000000000000", "Borrada");
  gone.deleted = true;
  accounts.push_back(gone);
  return accounts;
}

inline Keys downs(int n) { return Keys(static_cast<std::size_t>(n), key::kDown); }

// A case run on one store; the server's run is skipped when make test started no server.
template <class Case>
class OnStore : public ::testing::TestWithParam<std::tuple<Case, Store>> {
 protected:
  void SetUp() override {
    if (store() == Store::Server && !server_available()) {
      GTEST_SKIP() << "CATALOGO_TEST_PG_URI is not set (make test starts a server)";
    }
  }
  const Case& param() const { return std::get<0>(this->GetParam()); }
  Store store() const { return std::get<1>(this->GetParam()); }
};

template <class Case>
std::string case_on_store(const ::testing::TestParamInfo<std::tuple<Case, Store>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + store_text(std::get<1>(info.param));
}

}  // namespace catalogo::testing
