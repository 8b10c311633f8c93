#include "cli/account_commands.h"

#include <algorithm>
#include <array>

#include "catalog/account.h"
#include "catalog/new_account.h"
#include "interchange/messages.h"
#include "platform/common/code_pages.h"
#include "platform/common/cp437.h"
#include "platform/errors/error_handler.h"

namespace catalogo {
namespace {

constexpr int kRefused = 1;

// The four segments of a number written with dashes ("1101-1", short segments padded with
// zeros as import pads them, missing ones unused) or as its 16 digits; nullopt when it is
// neither.
std::optional<std::array<std::string, 4>> parse_number(const std::string& text) {
  std::array<std::string, 4> segments;
  segments.fill(std::string(kUnusedSegment));
  const bool digits_only = text.find_first_not_of("0123456789") == std::string::npos;
  if (digits_only && text.size() == 16) {
    for (std::size_t i = 0; i < 4; ++i) segments[i] = text.substr(i * 4, 4);
    return segments;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t dash = text.find('-', at);
    const std::string part = text.substr(at, dash == std::string::npos ? std::string::npos : dash - at);
    if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    segments[i] = std::string(4 - part.size(), '0') + part;
    if (dash == std::string::npos) return segments;
    at = dash + 1;
  }
  return std::nullopt;  // a fifth segment
}

// The description in code page 437; a letter it lacks is written as its nearest one (Á as
// A), a typographic dash, quote or space as its plain form. nullopt when a character has
// neither.
std::optional<std::string> description_cp437(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const auto step = cp437::decode_utf8(utf8);
    if (step.length == 0) return std::nullopt;
    utf8.remove_prefix(step.length);
    if (auto form = code_pages::nearest_cp437_form(step.code_point)) {
      out += *form;
    } else if (auto byte = cp437::from_unicode(step.code_point)) {
      out += static_cast<char>(*byte);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// One line on standard error: the number as given or shown, and why (UTF-8; refuse_cp437 for
// the system's own messages, in code page 437).
int refuse(const BulkContext& context, const std::string& number, std::string_view why) {
  context.err << "catalogo: " << number << ": " << why << "\n";
  return kRefused;
}
int refuse_cp437(const BulkContext& context, const std::string& number, std::string_view why) {
  return refuse(context, number, cp437::to_utf8(why));
}

// The catalogue's table in a work area on `connection`, in NUMCUENTA order.
struct OpenCatalogue {
  OpenCatalogue(const BulkContext& context, bool hide_deleted)
      : connection(context.connector(context.settings, /*create=*/false)),
        settings{hide_deleted, false},
        area(context.table.name, context.table, connection->open_table(context.table), *connection, settings, errors,
             /*read_only=*/false) {
    area.ORDSETFOCUS(kOrderNumcuenta);
  }
  std::unique_ptr<Connection> connection;
  StoreSettings settings;
  RethrowErrorHandler errors;
  WorkArea area;
};

}  // namespace

int run_add(const BulkContext& context, const AddOptions& options) {
  const auto segments = parse_number(options.number);
  if (!segments) return refuse_cp437(context, options.number, kBadNumber);
  const std::string shown = account_number(*segments);
  NewAccount account;
  account.segments = *segments;
  const auto description = description_cp437(options.description);
  if (!description) {
    return refuse(context, shown, tr("The description holds a character that code page 437 cannot show"));
  }
  // A tab or a line break would be stored as a byte the screen shows as a symbol.
  if (std::any_of(description->begin(), description->end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
      })) {
    return refuse(context, shown, tr("The description holds a control character (a tab or a line break, say)"));
  }
  if (const auto width =
          context.table.fields.at(static_cast<std::size_t>(context.table.field_index("DESCRIPCIO"))).width;
      description->size() > static_cast<std::size_t>(width)) {
    return refuse(context, shown, tr("The description is longer than {1} characters", {std::to_string(width)}));
  }
  account.description = *description;
  account.tipo = options.tipo;
  account.subtipo = options.subtipo;
  account.naturaleza = options.naturaleza;
  account.codagrup = options.codagrup;
  OpenCatalogue catalogue(context, /*hide_deleted=*/true);
  const auto outcome = add_account(catalogue.area, account);
  if (outcome.refusal == kBadClassification) {
    if (const auto problem = classification_problem(account)) return refuse(context, shown, tr(*problem));
  }
  if (!outcome.added) return refuse_cp437(context, shown, outcome.refusal.value_or(kAccountExists));
  context.out << tr("Account {1} added: {2}.", {shown, cp437::to_utf8(*description)}) << "\n";
  return 0;
}

int run_undelete(const BulkContext& context, const std::string& number) {
  const auto segments = parse_number(number);
  if (!segments) return refuse_cp437(context, number, kBadNumber);
  const std::string shown = account_number(*segments);
  OpenCatalogue catalogue(context, /*hide_deleted=*/false);
  const auto outcome = undelete_account(catalogue.area, *segments);
  if (!outcome.added) return refuse_cp437(context, shown, outcome.refusal.value_or(kNotDeleted));
  context.out << tr("Account {1} is no longer marked as deleted.", {shown}) << "\n";
  return 0;
}

}  // namespace catalogo
