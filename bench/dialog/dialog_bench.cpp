// bench_dialog DATABASE [--before BINARY] [--after BINARY] [--delays MS,MS,...] [--repeat N] [--accounts N]
//
// Every dialog step of the browse, as a user makes it, in the real program on a
// pseudo-terminal (bench/common/dialog_driver.h): on DATABASE (a file or a postgresql:// URI;
// when its table is empty or missing, "catalogo init --generate N" fills it first, 1,000,000
// accounts unless told), each step `repeat` times (default 100), from its last key to the
// screen settling, with its bytes, its statements to the store and, on the server store
// through the latency proxy at each delay of --delays, its round trips:
//   F2 found, redrawn; F2 not found, its message; the key back after the miss; F3 found;
//   Enter on an auxiliary account (the edit open, its lock taken); its description stored
//   (the first letter's case changed, then back) and the browse redrawn;
//   a major account of type Activo classified (Enter on its description, the type, subtype
//   and nature lists, " Sí " to the first question, then " Promedio " or " Diario "), its
//   subtype changed between Fijo and Circulante and back, the browse redrawn;
//   Del on an auxiliary account with no movements (the checks, the question shown) and " Sí "
//   (marked, redrawn), the mark taken off after each with "catalogo undelete" out of band.
// The "whole" rows add up one edit's steps from Enter to the browse redrawn: the round trips
// of one edit. Each step leaves the table as it found it but for the answers to the two
// questions, which stay stored on the major accounts classified.
//
// With --before, an earlier build (bench/browse/before_after.sh with BENCH=bench_dialog makes
// one from a commit) runs the same steps first and the figures stand side by side; --after
// sets another build in this tree's place.
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/dialog_driver.h"
#include "e2e/browse_screen.h"

namespace {

using namespace catalogo::bench;
using catalogo::e2e::lit_row;
using catalogo::e2e::VtScreen;

bool has(const VtScreen& s, int row, const char* text) { return s.row_text(row).find(text) != std::string::npos; }

// The description field waiting for keys, the four figures shown.
bool edit_open(const VtScreen& s) {
  return has(s, 11, "Descripción :") && has(s, 15, "Saldo Actual") && s.cursor_row() == 11 && s.cursor_col() == 17;
}

// The browse again, the highlighted row's text from `col` beginning with `text`.
Settled browse_shows(int col, std::string text) {
  return [col, text = std::move(text)](const VtScreen& s) {
    return !has(s, 11, "Descripción :") && lit_row(s) >= 0 &&
           s.text(lit_row(s), col, static_cast<int>(text.size())) == text;
  };
}

enum Step {
  kFound,
  kMissMessage,
  kMissBack,
  kDescriptionFound,
  kOpen,
  kDescribed,
  kDescriptionWhole,
  kClassified,
  kClassificationWhole,
  kQuestion,
  kMarked,
};

std::vector<Series> empty_series() {
  return {
      {"F2 found, redrawn", {}},           {"F2 not found, message", {}},          {"F2 not found, key back", {}},
      {"F3 found, redrawn", {}},           {"Enter: edit open, lock taken", {}},   {"description stored, redrawn", {}},
      {"  description edit, whole", {}},   {"classification stored, redrawn", {}}, {"  classification edit, whole", {}},
      {"Del: checks, question shown", {}}, {"Del, Si: marked, redrawn", {}}};
}

Sample sum(const std::vector<Sample>& parts) {
  Sample total;
  for (const Sample& s : parts) {
    total.ms += s.ms;
    total.bytes += s.bytes;
    total.statements += s.statements;
    total.trips += s.trips;
  }
  return total;
}

// The description's first letter changed between upper and lower case: open, type, store.
bool describe(DialogDriver& driver, std::vector<Series>& out) {
  const int row = lit_row(driver.screen());
  const std::string first = driver.screen().text(row, 20, 1);
  const char now = first.empty() ? 'A' : first[0];
  const char typed = now >= 'a' && now <= 'z' ? static_cast<char>(now - 'a' + 'A') : static_cast<char>(now - 'A' + 'a');
  Sample open, stored;
  if (!driver.step("\r", edit_open, open)) return driver.fail("Enter on the account");
  if (!driver.typed(std::string(1, typed), 11, 18)) return driver.fail("the description typed");
  if (!driver.step("\r", browse_shows(20, std::string(1, typed)), stored)) return driver.fail("the description stored");
  out[kOpen].samples.push_back(open);
  out[kDescribed].samples.push_back(stored);
  out[kDescriptionWhole].samples.push_back(sum({open, stored}));
  return true;
}

// A major account of type Activo: its subtype changed between Fijo and Circulante through the
// lists, " Sí " and then " Promedio " or " Diario " to the questions.
bool classify(DialogDriver& driver, std::vector<Series>& out) {
  const bool to_fijo = driver.screen().text(lit_row(driver.screen()), 59, 4) != "Fijo";
  const std::string home = "\x1b[1~";
  struct Key {
    std::string bytes;
    Settled settled;
    const char* what;
  };
  const std::vector<Key> keys{
      {"\r", edit_open, "Enter on the major account"},
      {"\r", [](const VtScreen& s) { return s.text(14, 30, 4) == "Tipo"; }, "the type list"},
      {home + "\r", [](const VtScreen& s) { return has(s, 16, "Sub Tipo"); }, "the subtype list"},
      {home + (to_fijo ? "" : "\x1b[B") + "\r", [](const VtScreen& s) { return has(s, 19, "Naturaleza"); },
       "the nature list"},
      {home + "\r", [](const VtScreen& s) { return has(s, 17, "inflacionario"); }, "the first question"},
      {"s", [](const VtScreen& s) { return has(s, 18, "Forma de calculo"); }, "the second question"},
      {to_fijo ? "p" : "d", browse_shows(59, to_fijo ? "Fijo " : "Circulante"), "the classification stored"},
  };
  std::vector<Sample> parts;
  for (const Key& key : keys) {
    Sample s;
    if (!driver.step(key.bytes, key.settled, s)) return driver.fail(key.what);
    parts.push_back(s);
  }
  out[kClassified].samples.push_back(parts.back());
  out[kClassificationWhole].samples.push_back(sum(parts));
  return true;
}

// Del and " Sí " on an auxiliary account with no movements, then the mark taken off out of
// band, on the database itself (not through the proxy).
bool delete_and_recall(DialogDriver& driver, const Account& leaf, const std::string& database,
                       std::vector<Series>& out) {
  Sample question, marked;
  if (!driver.step(
          "\x1b[3~", [](const VtScreen& s) { return has(s, 18, "Desea darla de Baja"); }, question)) {
    return driver.fail("Del on " + leaf.shown);
  }
  if (!driver.step(
          "s", [](const VtScreen& s) { return has(s, 5, "< Borrada >") && !has(s, 16, "Cuenta :"); }, marked)) {
    return driver.fail("the deletion of " + leaf.shown);
  }
  // The program may let the lock go a moment after the screen shows the mark (its release
  // still on the way to the server): a refusal is tried again.
  for (int attempt = 1;; ++attempt) {
    const auto recalled =
        catalogo::e2e::run_without_terminal({CATALOGO_BINARY, "--database", database, "undelete", leaf.shown});
    if (recalled.status == catalogo::e2e::ExitStatus::exit_code(0)) {
      if (attempt > 1) std::fprintf(stderr, "catalogo undelete %s: done at try %d\n", leaf.shown.c_str(), attempt);
      break;
    }
    if (attempt == 50) {
      std::fprintf(stderr, "catalogo undelete %s: %s%s\n", leaf.shown.c_str(), recalled.out.c_str(),
                   recalled.err.c_str());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  out[kQuestion].samples.push_back(question);
  out[kMarked].samples.push_back(marked);
  return true;
}

int run(const Options& options) {
  const auto leaves = spread_accounts(options.database, options.repeat, [](const Account& a) {
    return a.number.substr(12) != "0000" && !a.moves && a.description[0] >= 'A' && a.description[0] <= 'Z';
  });
  const auto majors = spread_accounts(options.database, options.repeat, [](const Account& a) {
    return a.major && a.tipo == "Activo" && (a.subtipo == "Fijo" || a.subtipo == "Circulante");
  });
  if (leaves.empty() || majors.empty()) {
    std::fprintf(stderr, "%s lacks auxiliary accounts with no movements or Activo major accounts\n",
                 options.database.c_str());
    return 1;
  }
  return run_compared(options, "dialog steps",
                      [&](const std::string& binary, const std::string& database,
                          const catalogo::testing::LatencyProxy* proxy, std::vector<Series>& out) {
                        DialogDriver driver(binary, database, proxy);
                        out = empty_series();
                        for (int i = 0; i < options.repeat; ++i) {
                          const Account& leaf = leaves[static_cast<std::size_t>(i) % leaves.size()];
                          const Account& major = majors[static_cast<std::size_t>(i) % majors.size()];
                          Sample found, message, back, unused, named;
                          if (!search_number(driver, leaf, found) || !describe(driver, out) || !describe(driver, out) ||
                              !search_miss(driver, message, back) ||
                              !delete_and_recall(driver, leaf, options.database, out) ||
                              !search_number(driver, major, unused) || !classify(driver, out) ||
                              !classify(driver, out) || !search_description(driver, leaf, named)) {
                            return false;
                          }
                          out[kFound].samples.push_back(found);
                          out[kMissMessage].samples.push_back(message);
                          out[kMissBack].samples.push_back(back);
                          out[kDescriptionFound].samples.push_back(named);
                        }
                        return true;
                      });
}

}  // namespace

int main(int argc, char** argv) { return bench_main(argc, argv, "bench_dialog", 100, run); }
