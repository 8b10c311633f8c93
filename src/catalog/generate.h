// Synthetic account catalogues for scale tests and "catalogo init --generate N": N accounts
// with the shape of a real chart (major accounts of every type with their classification,
// subaccounts, sub-subaccounts and auxiliaries, Spanish descriptions, balances on most leaf
// accounts, a few marked deleted), made one record at a time so that millions never sit in
// memory. The same count always gives the same catalogue.
#pragma once

#include <cstdint>

#include "platform/store/backend.h"

namespace catalogo {

class AccountGenerator {
 public:
  // REQUIRES: 0 <= count <= max_count().
  explicit AccountGenerator(std::int64_t count);

  // The most accounts the four-digit segments allow.
  static std::int64_t max_count();

  // Fills `record` with the next account, in account-number order with record numbers
  // 1, 2, …; false when all `count` have been given.
  bool next(NewRecord& record);

 private:
  struct Segments {
    int major = 0;  // index of the major account, 0 …
    int sub = 0;    // 0: level not used
    int subsub = 0;
    int auxiliary = 0;
  };
  void advance();
  void fill(NewRecord& record);
  std::uint64_t random();

  std::int64_t count_;
  std::int64_t made_ = 0;
  int branching_ = 2;  // children per account at each level
  int majors_ = 1;
  Segments at_;
  std::uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

}  // namespace catalogo
