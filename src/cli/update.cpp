/*
 * Applies a CSV sheet of changes to existing accounts in two phases. read_sheet turns the whole
 * file into a list of Change values, checking the header with changed_columns and each row with
 * change_of, and throws ImportError at the first fault. update_accounts then takes the list in
 * order: it seeks each account, locks it, writes the fields that differ and notes the outcome in
 * the report. The table is opened before the sheet is read, because whether CODAGRUP is allowed
 * depends on it. A store failure in the second phase is returned in the report, with the accounts
 * it left undone.
 */
#include "cli/update.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "catalog/account.h"
#include "catalog/catcue.h"
#include "catalog/chart_check.h"
#include "catalog/grouping_codes.h"
#include "interchange/csv_source.h"
#include "interchange/messages.h"
#include "interchange/record_mapper.h"
#include "platform/common/cp437.h"
#include "platform/common/quoted.h"
#include "platform/errors/error_handler.h"
#include "platform/store/work_area.h"

namespace catalogo {
namespace {

constexpr std::array<std::string_view, 5> kChangeable = {"DESCRIPCIO", "TIPO", "SUBTIPO", "NATURALEZA", "CODAGRUP"};
constexpr std::array<std::string_view, 3> kClassification = {"TIPO", "SUBTIPO", "NATURALEZA"};

// The lengths are compared first because string_view data need not end in a null, and because
// strncasecmp over the shorter length would take "TIPO" for the start of a longer name.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Mapped values are padded to the field's width; the checks need the bare text, so "A   " becomes
// "A". Only spaces are removed.
std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One account's changes as the sheet gives them.
struct Change {
  std::string key;  // the 16 characters of the account number, the NUMCUENTA key
  std::string number;
  std::string place;
  std::vector<std::pair<int, FieldValue>> fields;  // field index, value at full width
  bool classification = false;
};

// For text fields the table has: at() throws for an index out of range, and std::get for a value
// that is not a string.
std::string text_of(const NewRecord& record, const TableDef& table, std::string_view name) {
  return std::get<std::string>(record.values.at(static_cast<std::size_t>(table.field_index(name))));
}

// The fields the sheet's columns change, and how many of them are the classification.
struct SheetColumns {
  std::vector<int> fields;
  int classification = 0;
};

// The sheet's header: besides the account number's segments, only fields update changes,
// CODAGRUP only where the table has it.
SheetColumns changed_columns(const TableDef& table, const CsvSource& source, const std::string& path,
                             bool table_has_codagrup) {
  SheetColumns columns;
  for (const auto& column : source.columns()) {
    // The segments say which account a row means and are never changed, so they do not enter the
    // list of fields.
    if (std::any_of(kSegmentFields.begin(), kSegmentFields.end(), [&](auto f) { return same_name(f, column); })) {
      continue;
    }
    if (std::none_of(kChangeable.begin(), kChangeable.end(), [&](auto f) { return same_name(f, column); })) {
      throw ImportError(path + ": " +
                        tr("{1} is not a field update changes (DESCRIPCIO, TIPO, SUBTIPO, NATURALEZA, CODAGRUP)",
                           {quoted_prefix(column)}));
    }
    const int field = table.field_index(column);
    if (same_name(column, "CODAGRUP") && !table_has_codagrup) {
      throw ImportError(
          path + ": " +
          tr("the table {1} has no CODAGRUP field for the SAT grouping codes (catalogo init adds it)", {table.name}));
    }
    if (std::any_of(kClassification.begin(), kClassification.end(), [&](auto f) { return same_name(f, column); })) {
      // Only counted here; read_sheet decides whether the number is acceptable.
      ++columns.classification;
    }
    columns.fields.push_back(field);
  }
  return columns;
}

// The account a mapped row names, by its four segments.
std::array<std::string, 4> segments_of(const NewRecord& record, const TableDef& table) {
  std::array<std::string, 4> number;
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = text_of(record, table, kSegmentFields[i]);
  return number;
}

// One row's changes, each value checked: the classification on major accounts only and as a
// valid triple, a grouping code from the SAT's list.
Change change_of(const TableDef& table, const NewRecord& record, const std::array<std::string, 4>& number,
                 std::string place, const std::vector<int>& fields) {
  Change change;
  change.place = std::move(place);
  change.number = account_number(number);
  // Four segments of four digits, joined without the dashes: 1101, 0009, 0000 and 0000 give
  // "1101000900000000".
  change.key = number[0] + number[1] + number[2] + number[3];
  const bool major = level_number(number) == 1;
  for (int field : fields) {
    const std::string& name = table.fields[static_cast<std::size_t>(field)].name;
    const std::string value = text_of(record, table, name);
    const bool classification =
        std::find(kClassification.begin(), kClassification.end(), std::string_view(name)) != kClassification.end();
    // A sheet may mix major accounts with lower ones, so the latter may have these columns as long
    // as the cells are blank. The blank is then skipped, not written, and what the table holds
    // there stays.
    if (classification && !major) {
      if (!trimmed(value).empty()) {
        throw ImportError(change.place + ": " +
                          tr("{1} is set on major accounts only; leave it blank for {2}", {name, change.number}));
      }
      continue;
    }
    // A blank code passes and is kept as a change, so it clears the account's CODAGRUP.
    if (name == "CODAGRUP" && !trimmed(value).empty() && !is_grouping_code(trimmed(value))) {
      throw ImportError(change.place + ": " +
                        tr_cp437(msg("CODAGRUP {1} is not a SAT grouping code", {quoted_prefix(trimmed(value))})));
    }
    change.classification = change.classification || classification;
    // Stored at full width, not trimmed, so that update_accounts can compare it directly with what
    // the table holds.
    change.fields.emplace_back(field, value);
  }
  // Checked after the loop, because whether the three values are valid depends on all of them
  // together. Lower accounts never set the flag and so skip this.
  if (change.classification) {
    if (auto fault =
            classification_fault(trimmed(text_of(record, table, "TIPO")), trimmed(text_of(record, table, "SUBTIPO")),
                                 trimmed(text_of(record, table, "NATURALEZA")))) {
      throw ImportError(change.place + ": " + tr_cp437(*fault));
    }
  }
  return change;
}

// The sheet read and checked whole: its header (changed_columns), then each row mapped to the
// table's fields, its account given once only (change_of).
std::vector<Change> read_sheet(const TableDef& table, const std::string& path, const UpdateOptions& options,
                               bool table_has_codagrup) {
  if (!has_extension(path, ".csv")) throw ImportError(path + ": " + tr("update reads .csv files"));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ImportError(path + ": " + tr("cannot be opened: {1}", {std::strerror(errno)}));
  CsvSource source(in, path, options.windows_1252 ? CsvEncoding::Windows1252 : CsvEncoding::Utf8);
  if (source.has_deletion_column())
    throw ImportError(path + ": " + tr("update does not change deletion marks (DELETED)"));
  // Runs before the mapper is built, so a column that update may not change is refused with
  // update's own message.
  const SheetColumns columns = changed_columns(table, source, path, table_has_codagrup);
  const std::vector<std::string> segments(kSegmentFields.begin(), kSegmentFields.end());
  // Only the segments are required: a sheet that changes just TIPO, SUBTIPO and NATURALEZA needs
  // no DESCRIPCIO.
  const RecordMapper mapper(table, source.columns(), path, {options.transliterate, false}, segments);
  if (columns.fields.empty()) {
    throw ImportError(path + ": " + tr("no field to change (DESCRIPCIO, TIPO, SUBTIPO, NATURALEZA or CODAGRUP)"));
  }
  // Zero leaves the classification alone and three replaces it. A header with only TIPO counts one
  // and is refused, since the new value would be joined to old ones the sheet does not show.
  if (columns.classification != 0 && columns.classification != 3) {
    throw ImportError(path + ": " + tr("TIPO, SUBTIPO and NATURALEZA are changed together, as the edit dialog does"));
  }

  std::vector<Change> changes;
  std::unordered_map<std::uint64_t, std::string> seen;  // account -> place
  SourceRecord row;
  NewRecord record;
  while (source.next(row)) {
    mapper.map(row, source.place(), record);
    const auto number = segments_of(record, table);
    // When the account is already present, emplace changes nothing and returns the earlier entry,
    // whose place goes into the message. Without this check the later of two rows would silently
    // win.
    if (auto [first, added] = seen.emplace(*account_key(number), source.place()); !added) {
      throw ImportError(source.place() + ": " +
                        tr("the account {1} is given before, at {2}", {account_number(number), first->second}));
    }
    changes.push_back(change_of(table, record, number, source.place(), columns.fields));
  }
  return changes;
}

}  // namespace

UpdateReport update_accounts(Connection& connection, const TableDef& table, const std::string& path,
                             const UpdateOptions& options) {
  StoreSettings settings;
  settings.hide_deleted = true;
  RethrowErrorHandler errors;
  auto store = connection.open_table(table);
  const int codagrup = table.field_index("CODAGRUP");
  // Both tests are needed: the definition can have the field while the opened table lacks it. They
  // must come before the store is moved into the work area.
  const bool has_codagrup = codagrup >= 0 && store->has_field(codagrup);
  // Stands outside the try below, so an ImportError goes to the caller and no write has begun.
  const auto changes = read_sheet(table, path, options, has_codagrup);

  WorkArea area(table.name, table, std::move(store), connection, settings, errors, /*read_only=*/false);
  // The seek below passes an account number, so this order has to be active first.
  area.ORDSETFOCUS(kOrderNumcuenta);
  UpdateReport report;
  // Also the index of the account in hand. If the third of five fails during its write, settled is
  // 2: changes[2] is cut short, changes[3] and changes[4] are not reached. If it fails before the
  // write, all three are not reached.
  std::size_t settled = 0;  // the accounts before this one are in the report
  bool writing = false;     // the write of changes[settled] is under way
  try {
    for (const Change& change : changes) {
      const std::string where = change.number + " (" + change.place + ")";
      // Exact match only: a soft seek could stop at the next higher account, which would then
      // receive this one's changes.
      if (!area.DBSEEK(change.key, /*soft=*/false)) {
        report.not_found.push_back(where);
        ++settled;
        continue;
      }
      if (!area.RLOCK()) {
        report.locked.push_back(where);
        ++settled;
        continue;
      }
      std::vector<WorkArea::Assignment> fields;
      for (const auto& [field, value] : change.fields) {
        const std::string& name = table.fields[static_cast<std::size_t>(field)].name;
        // Both sides have the field's full width, so padding makes no difference. Fields that
        // already agree are left out, and an account with none left is not written at all.
        if (area.FIELDGET(name) != value) fields.push_back({name, value});
      }
      // True only across REPLACE and commit, the span in which a failure leaves it unknown whether
      // the values arrived.
      writing = !fields.empty();
      // With nothing to write, Written stands in as the outcome, so the account is counted as
      // unchanged below.
      const auto outcome = fields.empty() ? WorkArea::Replaced::Written : area.REPLACE(fields);
      if (!fields.empty() && outcome == WorkArea::Replaced::Written && change.classification) area.commit();
      writing = false;
      if (outcome != WorkArea::Replaced::Written) {
        // Another program wrote one of these fields while the lock was held (theirs stays),
        // or took the lock when this run's was lost.
        report.locked.push_back(where);
      } else {
        // The conditional yields the counter itself, not a copy, so the increment lands in the
        // report.
        ++(fields.empty() ? report.unchanged : report.changed);
      }
      // Advanced before the unlock: should DBUNLOCK fail, this account is already reported and
      // must not be listed again as not reached.
      ++settled;
      area.DBUNLOCK();
    }
  } catch (const RuntimeError& error) {
    report.stopped = error;
    // Starts at the account in hand, since those before settled have their entry. Only that first
    // one can be the interrupted write.
    for (std::size_t rest = settled; rest < changes.size(); ++rest) {
      const std::string where = changes[rest].number + " (" + changes[rest].place + ")";
      if (rest == settled && writing) {
        report.cut_short = where;
      } else {
        report.not_reached.push_back(where);
      }
    }
  }
  return report;
}

}  // namespace catalogo
