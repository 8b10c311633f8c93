/*
 * Adds accounts to the catalogue's table and takes deletion marks off, refusing with a fixed
 * message when a rule is broken. An add first passes the checks that need no table (number,
 * description, classification), then the seeks for a duplicate and for each upper account, and
 * only then builds the values and appends them. The seeks move the work area, so its record and
 * order are noted beforehand and put back after a refusal. The append can still find the number
 * taken, and that answer is examined before it counts as a refusal.
 */
#include "catalog/new_account.h"

#include <algorithm>

#include "catalog/account.h"
#include "catalog/chart_check.h"
#include "catalog/grouping_codes.h"
#include "platform/store/field_codec.h"

namespace catalogo {
namespace {

// Indexed by the missing level less one: 0 for the major account, 1 for the subaccount, 2 for the
// sub-subaccount.
constexpr std::array<std::string_view, 3> kMissingParent = {kNoMajorAccount, kNoSubaccount, kNoSubSubaccount};

// Exactly four digits, so that four joined segments give a 16-character key with each level at a
// fixed place.
bool digits(std::string_view text) {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

std::string joined(const std::array<std::string, 4>& segments) {
  return segments[0] + segments[1] + segments[2] + segments[3];
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The current record's number, the four segments joined.
std::string current_key(const WorkArea& area) {
  std::string key;
  for (auto field : kSegmentFields) key += area.field_text(field);
  return key;
}

// The area put back on the record and order it had.
class PlaceKeeper {
 public:
  // Must be made before anything seeks, since it notes the order and record at that moment.
  // Restoring is an explicit call and not the destructor's work, because a successful add has to
  // stay on the new record.
  explicit PlaceKeeper(WorkArea& area) : area_(area), order_(area.INDEXORD()), recno_(area.RECNO()) {}
  void restore() {
    area_.ORDSETFOCUS(order_);
    area_.DBGOTO(recno_);
  }
  int order() const { return order_; }

 private:
  WorkArea& area_;
  int order_;
  std::int64_t recno_;
};

// When `fault` is set, `codagrup` is empty and means nothing.
struct Placement {
  std::optional<std::string_view> fault;
  std::string codagrup;  // the nearest upper account's grouping code, trimmed
};

// The checks against the table, in NUMCUENTA order: the number, then each upper level from
// the major account down.
Placement place(WorkArea& area, const std::array<std::string, 4>& segments) {
  // Leaves the area in this order and on whatever record the last seek reached; the callers
  // restore it through a PlaceKeeper.
  area.ORDSETFOCUS(kOrderNumcuenta);
  if (area.DBSEEK(joined(segments), /*soft=*/false)) return {kAccountExists, {}};
  const bool has_codagrup = area.FIELDPOS("CODAGRUP") > 0;
  Placement placement;
  const int level = level_number(segments);
  // For 1101-0001-0002-0000 the loop seeks 1101-0000-0000-0000, then 1101-0001-0000-0000. Going
  // from the top down makes the highest missing level the one reported. A major account has no
  // upper level and skips the loop.
  for (int upper = 1; upper < level; ++upper) {
    std::array<std::string, 4> parent = segments;
    std::fill(parent.begin() + upper, parent.end(), std::string(kUnusedSegment));
    if (!area.DBSEEK(joined(parent), /*soft=*/false))
      return {kMissingParent.at(static_cast<std::size_t>(upper - 1)), {}};
    if (has_codagrup) {
      // A lower level's code replaces the one found above it, and a blank one leaves it standing,
      // so the nearest code wins.
      if (auto code = trimmed(area.field_text("CODAGRUP")); !code.empty()) placement.codagrup = code;
    }
  }
  return placement;
}

std::optional<std::string_view> classification_refusal(const NewAccount& account) {
  if (classification_problem(account)) return kBadClassification;
  // A code given as blanks passes here and is stored blank; only nullopt makes add_account inherit
  // one.
  if (account.codagrup && !blank(*account.codagrup) && !is_grouping_code(trimmed(*account.codagrup))) {
    return kBadGroupingCode;
  }
  return std::nullopt;
}

// `values` must hold one entry for each field of the table's definition, in its order; at() throws
// if it is shorter.
void set_text(std::vector<FieldValue>& values, std::string_view field, std::string_view text) {
  values.at(static_cast<std::size_t>(catcue_table().field_index(field))) = std::string(text);
}

// The fields of an added account that the user gave or chose.
constexpr std::array<std::string_view, 7> kChosenFields = {"DESCRIPCIO", "TIPO", "SUBTIPO", "NATURALEZA",
                                                           "CODAGRUP",   kInfla, kCalcul};

// Whether the visible account of this number holds what `values` would have written to the
// fields the user gave: then the add was made already (its answer lost with the connection,
// say, and the write made again on Retry) and is done. Left on that account when it does.
bool holds_added(WorkArea& area, const std::string& key, const std::vector<FieldValue>& values) {
  area.ORDSETFOCUS(kOrderNumcuenta);
  if (!area.DBSEEK(key, /*soft=*/false)) return false;
  const TableDef& table = catcue_table();
  return std::all_of(kChosenFields.begin(), kChosenFields.end(), [&](std::string_view name) {
    const int field = table.field_index(name);
    // A field this table lacks cannot differ, so it counts as equal. The others are compared after
    // fit_to_field, in the form the field holds, since the text as given could differ from the
    // stored text by its fitting alone.
    return area.FIELDPOS(name) == 0 ||
           area.FIELDGET(name) == fit_to_field(table, field, values.at(static_cast<std::size_t>(field)));
  });
}

}  // namespace

std::optional<Message> classification_problem(const NewAccount& account) {
  const std::array<std::pair<const char*, const std::string*>, 3> given = {
      {{"--tipo", &account.tipo}, {"--subtipo", &account.subtipo}, {"--naturaleza", &account.naturaleza}}};
  if (level_number(account.segments) != 1) {
    // Blank options count as not given, so a lower level passes with all three blank and fails
    // with even one filled in.
    if (std::all_of(given.begin(), given.end(), [](const auto& g) { return blank(*g.second); })) return std::nullopt;
    return msg("A subaccount takes no --tipo, --subtipo or --naturaleza: only its major account is classified");
  }
  std::string missing;
  for (const auto& [option, value] : given) {
    if (blank(*value)) missing += (missing.empty() ? "" : ", ") + std::string(option);
  }
  // All the missing options are named at once; the values are checked against each other only when
  // none is missing.
  if (!missing.empty()) return msg("A major account needs --tipo, --subtipo and --naturaleza; missing: {1}", {missing});
  return classification_fault(account.tipo, account.subtipo, account.naturaleza);
}

std::optional<std::string_view> number_fault(const std::array<std::string, 4>& segments) {
  // The form is checked first, so the search for unused segments below can rely on four-digit
  // text.
  if (!std::all_of(segments.begin(), segments.end(), [](const std::string& s) { return digits(s); }) ||
      segments[0] == kUnusedSegment) {
    return kBadNumber;
  }
  // From the first "0000" on, every segment must be "0000": 1101-0000-0001-0000 is refused. When
  // no segment is unused the range is empty and the number passes.
  const auto unused = std::find(segments.begin() + 1, segments.end(), kUnusedSegment);
  if (std::any_of(unused, segments.end(), [](const std::string& s) { return s != kUnusedSegment; })) {
    return kLevelAfterUnused;
  }
  return std::nullopt;
}

std::optional<std::string_view> unclassified_fault(WorkArea& area, const std::array<std::string, 4>& segments,
                                                   std::string_view description) {
  // The number comes first because place() builds its search keys from the segments and needs them
  // well formed.
  if (auto fault = number_fault(segments)) return fault;
  if (blank(description)) return kBlankDescription;
  PlaceKeeper keeper(area);
  const auto fault = place(area, segments).fault;
  keeper.restore();
  return fault;
}

AddOutcome add_account(WorkArea& area, const NewAccount& account) {
  // These three checks run before the area is touched, so their refusals have nothing to restore.
  if (auto fault = number_fault(account.segments)) return {false, fault};
  if (blank(account.description)) return {false, kBlankDescription};
  if (auto fault = classification_refusal(account)) return {false, fault};
  PlaceKeeper keeper(area);
  const Placement placement = place(area, account.segments);
  if (placement.fault) {
    keeper.restore();
    return {false, placement.fault};
  }
  std::vector<FieldValue> values = account_values(joined(account.segments), account.description, account.tipo);
  set_text(values, "SUBTIPO", account.subtipo);
  set_text(values, "NATURALEZA", account.naturaleza);
  set_text(values, "CODAGRUP", account.codagrup ? trimmed(*account.codagrup) : placement.codagrup);
  set_text(values, kInfla, account.infla);
  values.at(static_cast<std::size_t>(catcue_table().field_index(kCalcul))) = Decimal(account.calcul, 0);
  // place() left the area in NUMCUENTA order; the caller's order is put back before the append so
  // that the new record is current in it.
  area.ORDSETFOCUS(keeper.order());
  switch (area.append(values)) {
    case WorkArea::Appended::Added:
      return {true, std::nullopt};
    // The seek in place() found the number free, yet the store says it is held: either another
    // account took it in between, or this very add was already written. Comparing the stored
    // fields tells the two apart.
    case WorkArea::Appended::KeyHeld: {
      const bool done = holds_added(area, joined(account.segments), values);
      // Noted before restore() moves the area away, so that the account can be made current again
      // once the caller's order is back.
      const std::int64_t added = area.RECNO();
      keeper.restore();
      if (!done) return {false, kAccountExists};
      area.DBGOTO(added);
      return {true, std::nullopt};
    }
    case WorkArea::Appended::Refused:
      keeper.restore();
      return {false, kReadOnlyCatalogue};
    case WorkArea::Appended::Failed:
      break;
  }
  // A failed append returns neither `added` nor a refusal, which is how a caller tells it from a
  // broken rule.
  keeper.restore();
  return {false, std::nullopt};
}

AddOutcome undelete_account(WorkArea& area, const std::array<std::string, 4>& segments) {
  if (auto fault = number_fault(segments)) return {false, fault};
  const std::string key = joined(segments);
  area.ORDSETFOCUS(kOrderNumcuenta);
  std::optional<std::int64_t> deleted;
  // Walks all the records with this number, which lie together in this order. One without the mark
  // ends the search with a refusal; otherwise the last one walked is the one recalled.
  for (area.DBSEEK(key, /*soft=*/false); !area.EOF_() && current_key(area) == key; area.DBSKIP(1)) {
    if (!area.DELETED()) return {false, kNotDeleted};
    deleted = area.RECNO();
  }
  if (!deleted) return {false, kNoDeletedAccount};
  area.DBGOTO(*deleted);
  if (!area.RLOCK()) return {false, kAccountLocked};
  // Another user may have taken the mark off meanwhile; the lock's read shows it.
  const bool still_deleted = area.DELETED();
  // The mark is read again under the lock and the lock released on both paths before the answer is
  // given.
  if (still_deleted) area.DBRECALL();
  area.DBUNLOCK();
  if (!still_deleted) return {false, kNotDeleted};
  return {true, std::nullopt};
}

}  // namespace catalogo
