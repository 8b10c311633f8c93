// The classification of a major account as the user chooses it: the classification box, the
// type, subtype and nature lists, and for Activo, Pasivo and Capital the two questions (the
// inflation component and the way of calculating the balance). Shared by the account edit
// and any dialog that classifies an account. Relies on the list picker, the prompt menu,
// SBOX, CENTRA and DIA_LINE; reads and writes no table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/catcue.h"
#include "platform/runtime.h"
#include "platform/store/work_area.h"

namespace catalogo {

// A classification as stored: the names without their blanks, the answers as INFLA and
// CALCUL hold them (not asked: kInflaNotAsked, kCalculNotAsked).
struct Classification {
  std::string type;
  std::string subtype;
  std::string nature;
  std::string infla = std::string(kInflaNotAsked);
  int calcul = kCalculNotAsked;

  bool operator==(const Classification&) const = default;
};

// The current record's classification; the answers as not asked where the table lacks them.
Classification stored_classification(const WorkArea& area);

// The fields a classification is written in (INFLA and CALCUL where the table has them), for
// one REPLACE.
std::vector<WorkArea::Assignment> classification_fields(const WorkArea& area, const Classification& chosen);

// The box and the three lists, each starting on `current`'s value (its first entry when that
// is blank or not among them), then the questions where the type asks them (questions never
// answered, taken as they start with Enter on an unchanged type, subtype and nature, keep the
// stored answers). Shows each
// choice in the box as it is made and puts back what the lists covered. The classification
// chosen, or nothing when the user leaves with Esc (or Left or Right in a list).
// REQUIRES: the palette is visible.
std::optional<Classification> choose_classification(Runtime& rt, const Classification& current);

}  // namespace catalogo
