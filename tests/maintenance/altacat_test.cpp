// The new-account dialog, headless over a real catalogue on each store: its box and fields,
// a subaccount stored with Enter (its grouping code inherited), each refusal in its warning
// with nothing stored, a major account through the classification's lists and questions, Esc
// at every step storing nothing, another user taking the number (while the lists are open, or
// just before the write) and a connection lost in the write, each bringing back what was
// typed and chosen, and a catalogue opened read-only. Every run checks that the screen, the
// cursor and the colour setting are put back.
#include "maintenance/altacat.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/app_fixture.h"
#include "catalog/new_account.h"
#include "platform/runtime/template.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/store_errors.h"
#include "platform/store/store_wrappers.h"
#include "platform/terminal/key_codes.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::all_attr;
using testing::cells_text;
using testing::OnEachStore;

constexpr std::uint8_t kColor2 = 0x70;
constexpr std::uint8_t kColor5 = 0x3F;
constexpr std::uint8_t kColor7 = 0x4F;

// Keys as the user presses them: key codes, and texts typed one character a key.
using Script = std::vector<std::variant<int, std::string>>;

std::vector<testing::Account> chart() {
  return {
      {"1101", "0000", "0000", "0000", "Caja", "Activo", "Circulante", "Deudora"},
      {"1101", "0001", "0000", "0000", "Caja chica", "", "", ""},
      {"2101", "0000", "0000", "0000", "Proveedores", "Pasivo", "Circulante", "Acreedora"},
  };
}

std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// True when some row of the screen shows the text.
bool shows(const Frame& s, const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (cells_text(s, row, 0, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

// What the next add does around its write, once: run before it reaches the store, and lose
// the connection before or after it (the store dropping the session's locks).
struct AddHooks {
  std::function<void()> before;
  bool lose_before = false;
  bool lose_after = false;
};

class HookedAppend final : public TableStoreWrapper {
 public:
  HookedAppend(std::unique_ptr<TableStore> target, AddHooks& hooks)
      : TableStoreWrapper(std::move(target)), hooks_(hooks) {}
  std::optional<StoredRecord> append(const std::vector<FieldValue>& values, int order) override {
    if (hooks_.before) std::exchange(hooks_.before, nullptr)();
    lose(hooks_.lose_before);
    auto added = TableStoreWrapper::append(values, order);
    lose(hooks_.lose_after);
    return added;
  }

 private:
  void lose(bool& when) {
    if (!std::exchange(when, false)) return;
    TableStoreWrapper::unlock_all();
    throw store_errors::connection_lost("CATCUE", "the test cut the connection");
  }
  AddHooks& hooks_;
};

class Altacat : public OnEachStore {
 protected:
  void SetUp() override {
    OnEachStore::SetUp();
    if (IsSkipped()) return;
    catalogue_ = std::make_unique<testing::TempCatalogue>(chart(), GetParam());
    runtime_.open(*catalogue_);
    runtime_.console.SETCOLOR(expand_template("&color1,&color2", runtime_.variables));
    runtime_.console.SETCURSOR(kCursorNone);
    area().DBGOTO(2);
  }

  WorkArea& area() { return *runtime_.tables.current(); }

  void play(const Script& script) {
    for (const auto& step : script) {
      if (const int* code = std::get_if<int>(&step)) {
        runtime_.terminal.key(*code);
      } else {
        runtime_.terminal.type(std::get<std::string>(step));
      }
    }
  }
  // Runs the dialog to its end on the script, which it uses up; the screen, the cursor and
  // the colour setting are as they were before it.
  void finish(const Script& script) {
    const Frame before = runtime_.console.frame();
    const std::string colours = runtime_.console.SETCOLOR();
    play(script);
    ALTACAT(runtime_.rt);
    EXPECT_TRUE(runtime_.terminal.script_done()) << "the dialog ended before the last key";
    EXPECT_EQ(runtime_.console.frame().cells, before.cells);
    EXPECT_EQ(runtime_.console.SETCURSOR(), kCursorNone);
    EXPECT_EQ(runtime_.console.SETCOLOR(), colours);
  }
  // Runs the dialog until it waits for a key past the script; the screen it shows then.
  const Frame& stop_at(const Script& script) {
    play(script);
    EXPECT_THROW(ALTACAT(runtime_.rt), ScriptExhausted);
    return runtime_.terminal.screen();
  }
  std::string number() {
    return area().field_text("CUENTA") + "-" + area().field_text("SUBCUENTA") + "-" + area().field_text("SSUBCUENTA") +
           "-" + area().field_text("AUXILIAR");
  }
  std::string classification() {
    return trimmed(area().field_text("TIPO")) + "/" + trimmed(area().field_text("SUBTIPO")) + "/" +
           trimmed(area().field_text("NATURALEZA")) + "/" + area().field_text("INFLA") + "/" +
           area().field_number("CALCUL").to_string();
  }
  // Nothing was stored and the account the dialog was opened on is still current.
  void expect_nothing_stored(std::int64_t count = 3) {
    EXPECT_EQ(area().RECCOUNT(), count);
    EXPECT_EQ(area().RECNO(), 2);
  }

  // Keys that start Fondo fijo, a subaccount of Caja, and a major account, Ventas, whose lists
  // choose Resultado, Ingreso and Acreedora.
  static Script subaccount() { return {"1101000200000000Fondo fijo", key::kEnter}; }
  static Script major() {
    return {"4101000000000000Ventas",
            key::kEnter,
            key::kDown,
            key::kDown,
            key::kDown,
            key::kEnter,
            key::kEnter,
            key::kDown,
            key::kEnter};
  }
  // What the other user adds.
  static NewAccount theirs(const std::string& cuenta, const std::string& subcuenta) {
    NewAccount account;
    account.segments = {cuenta, subcuenta, "0000", "0000"};
    account.description = "Ingresos";
    if (subcuenta == "0000") {
      account.tipo = "Resultado";
      account.subtipo = "Ingreso";
      account.naturaleza = "Acreedora";
    }
    return account;
  }

  AddHooks hooks_;
  // The error box is the program's, answered with keys.
  testing::TestRuntime runtime_{true, [this](const ConnectionSettings& settings, bool create) {
                                  return std::make_unique<WrappingConnection<HookedAppend, AddHooks>>(
                                      open_connection(settings, create), hooks_);
                                }};
  std::unique_ptr<testing::TempCatalogue> catalogue_;
  testing::MainVariables shared_{runtime_};
};

TEST_P(Altacat, ShowsItsBoxWithTheNumberAndDescriptionFields) {
  const Frame& s = stop_at({});
  EXPECT_EQ(cells_text(s, 10, 1, 47), "\xC9" + std::string(45, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 11, 2, 45), "               Alta de cuenta                ");
  EXPECT_EQ(cells_text(s, 12, 3, 14), "Cuenta      : ");
  EXPECT_EQ(cells_text(s, 12, 17, 19), "0000-0000-0000-0000");
  EXPECT_EQ(cells_text(s, 13, 3, 14), "Descripci\xA2n : ");
  EXPECT_EQ(cells_text(s, 13, 17, 30), std::string(30, ' '));
  EXPECT_TRUE(all_attr(s, 11, 2, 45, kColor5));
  EXPECT_TRUE(all_attr(s, 12, 17, 4, kColor2)) << "the entry fields";
  EXPECT_TRUE(all_attr(s, 13, 17, 30, kColor2));
  EXPECT_EQ(s.cursor_row, 12);
  EXPECT_EQ(s.cursor_col, 17);
  EXPECT_EQ(s.cursor_shape, kCursorNormal);
}

TEST_P(Altacat, TheNumberTakesDigitsOnlyAndAFullSegmentMovesOn) {
  const Frame& s = stop_at({"11a01-0002"});  // a letter and a dash are passed over
  EXPECT_EQ(cells_text(s, 12, 17, 19), "1101-0002-0000-0000");
  EXPECT_EQ(s.cursor_col, 27) << "in the third segment";
  const Frame& full = stop_at({"1101000200000000"});
  EXPECT_EQ(full.cursor_row, 13) << "sixteen digits reach the description";
  EXPECT_EQ(full.cursor_col, 17);
}

TEST_P(Altacat, EnterOnTheDescriptionStoresASubaccountWithItsParentsGroupingCode) {
  ASSERT_TRUE(area().DBSEEK("1101000000000000", false));
  ASSERT_TRUE(area().RLOCK());
  area().FIELDPUT("CODAGRUP", std::string("101.01"));
  area().DBUNLOCK();
  area().DBGOTO(2);
  finish({"1101000200000000Fondo fijo", key::kEnter});
  EXPECT_EQ(number(), "1101-0002-0000-0000") << "the new account is current";
  EXPECT_EQ(trimmed(area().field_text("DESCRIPCIO")), "Fondo fijo");
  EXPECT_EQ(classification(), "/// /0");
  EXPECT_EQ(trimmed(area().field_text("CODAGRUP")), "101.01");
  EXPECT_FALSE(area().DELETED());
  EXPECT_EQ(area().RECCOUNT(), 4);
}

struct Refusal {
  const char* name;
  const char* typed;  // the number's sixteen digits and the description
  const char* message;
};

TEST_P(Altacat, EachRefusalIsShownAndTheReadGoesOnWithWhatWasTyped) {
  for (const Refusal& c : std::vector<Refusal>{
           {"exists", "1101000100000000Otra", "La cuenta ya existe"},
           {"no major account", "9999000100000000Otra", "No existe la cuenta de mayor"},
           {"no subaccount", "1101000200010000Otra", "No existe la subcuenta"},
           {"no sub-subaccount", "1101000100010001Otra", "No existe la sub-subcuenta"},
           {"segment after 0000", "1101000000010000Otra", "No se permite un nivel despu\x82s de 0000"},
           {"blank description", "1101000200000000", "Falta la descripci\xA2n"},
           {"major account 0000", "0000000000000000Nada", "N\xA3mero de cuenta no v\xA0lido"},
       }) {
    SCOPED_TRACE(c.name);
    const Frame& s = stop_at({c.typed, key::kEnter});
    EXPECT_EQ(cells_text(s, 11, 11, std::string(c.message).size()), c.message);
    EXPECT_TRUE(all_attr(s, 11, 11, std::string(c.message).size(), kColor7));
    // The warning dismissed, the fields hold what was typed and the cursor is back on the
    // first segment.
    const Frame& again = stop_at({c.typed, key::kEnter, key::kEnter});
    const std::string typed = c.typed;
    std::string description = typed.substr(16);
    description.resize(30, ' ');
    EXPECT_EQ(cells_text(again, 12, 17, 19),
              typed.substr(0, 4) + "-" + typed.substr(4, 4) + "-" + typed.substr(8, 4) + "-" + typed.substr(12, 4));
    EXPECT_EQ(cells_text(again, 13, 17, 30), description);
    EXPECT_FALSE(shows(again, c.message));
    EXPECT_EQ(again.cursor_row, 12);
    // Esc then leaves it.
    finish({c.typed, key::kEnter, key::kEnter, key::kEsc});
    expect_nothing_stored();
  }
}

TEST_P(Altacat, ARefusalMendedInTheFieldsIsStored) {
  // A number already held; the warning closed, Down to the subaccount segment, typed again,
  // and Enter through the last segments and the description.
  finish({"1101000100000000Fondo fijo", key::kEnter, key::kEnter, key::kDown, "0002", key::kEnter, key::kEnter,
          key::kEnter});
  EXPECT_EQ(number(), "1101-0002-0000-0000");
  EXPECT_EQ(trimmed(area().field_text("DESCRIPCIO")), "Fondo fijo");
}

TEST_P(Altacat, AMajorAccountGoesThroughTheClassificationListsAndQuestions) {
  // The type list first, from the top.
  const Frame& lists = stop_at({"4101000000000000Ventas", key::kEnter});
  EXPECT_EQ(cells_text(lists, 14, 27, 11), "   Tipo    ");
  EXPECT_EQ(cells_text(lists, 16, 27, 11), " Activo    ");
  EXPECT_EQ(cells_text(lists, 11, 2, 45), "               Alta de cuenta                ") << "the dialog stays behind";
  // Resultado (the fourth type), Ingreso, Acreedora: no questions.
  finish({"4101000000000000Ventas", key::kEnter, key::kDown, key::kDown, key::kDown, key::kEnter, key::kEnter,
          key::kDown, key::kEnter});
  EXPECT_EQ(number(), "4101-0000-0000-0000");
  EXPECT_EQ(trimmed(area().field_text("DESCRIPCIO")), "Ventas");
  EXPECT_EQ(classification(), "Resultado/Ingreso/Acreedora/ /0");
  // Activo, Circulante, Deudora, " Sí " and " Diario ".
  finish({"1102000000000000Bancos", key::kEnter, key::kEnter, key::kDown, key::kEnter, key::kEnter, "S", "D"});
  EXPECT_EQ(number(), "1102-0000-0000-0000");
  EXPECT_EQ(classification(), "Activo/Circulante/Deudora/S/2");
  // Pasivo, Fijo, Acreedora, " No ": the second question is not asked.
  finish(
      {"2102000000000000Acreedores", key::kEnter, key::kDown, key::kEnter, key::kEnter, key::kDown, key::kEnter, "N"});
  EXPECT_EQ(number(), "2102-0000-0000-0000");
  EXPECT_EQ(classification(), "Pasivo/Fijo/Acreedora/N/0");
  EXPECT_EQ(area().RECCOUNT(), 6);
}

TEST_P(Altacat, EscAtAnyStepStoresNothing) {
  const std::string major = "1102000000000000Bancos";
  for (const Script& script : std::vector<Script>{
           {key::kEsc},
           {"1102", key::kEsc},
           {major, key::kEsc},                                                           // the description
           {major, key::kEnter, key::kEsc},                                              // type list
           {major, key::kEnter, key::kEnter, key::kEsc},                                 // subtype list
           {major, key::kEnter, key::kEnter, key::kEnter, key::kEsc},                    // nature list
           {major, key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEsc},       // inflation question
           {major, key::kEnter, key::kEnter, key::kEnter, key::kEnter, "S", key::kEsc},  // calculation question
           {"1101000100000000Otra", key::kEnter, key::kEsc, key::kEsc},                  // the refusal's warning
       }) {
    finish(script);
    expect_nothing_stored();
  }
}

struct Taken {
  const char* name;
  Script typed;  // up to the write
  std::string cuenta, subcuenta;
  bool while_lists_open;  // else from the store's add itself, after every check
  Script mended;          // after the warning: a free number, then Enter through the rest
  std::string stored, classification;
};

TEST_P(Altacat, ANumberAnotherUserTakesMeanwhileBringsBackWhatWasTypedAndChosen) {
  const Script mend_major = {"4102",      key::kEnter, key::kEnter, key::kEnter, key::kEnter,
                             key::kEnter, key::kEnter, key::kEnter};  // the fields, then each list as it starts
  const Script mend_subaccount = {key::kDown, "0003", key::kEnter, key::kEnter, key::kEnter};
  for (const Taken& c : std::vector<Taken>{
           {"major account, while the lists are open", major(), "4101", "0000", true, mend_major, "4102-0000-0000-0000",
            "Resultado/Ingreso/Acreedora/ /0"},
           {"major account, just before the write", major(), "4101", "0000", false, mend_major, "4102-0000-0000-0000",
            "Resultado/Ingreso/Acreedora/ /0"},
           {"subaccount, just before the write", subaccount(), "1101", "0002", false, mend_subaccount,
            "1101-0003-0000-0000", "/// /0"},
       }) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<testing::TestRuntime> other;
    AddOutcome outcome;
    // Each run on a catalogue of its own, where the other user adds the number as the type
    // list takes its first key ("4101…Ventas" and Enter are keys 1 … 23), or as the store is
    // about to add ours.
    const auto fresh = [&] {
      runtime_.tables.close_all();
      catalogue_ = std::make_unique<testing::TempCatalogue>(chart(), GetParam());
      runtime_.open(*catalogue_);
      area().DBGOTO(2);
      other = std::make_unique<testing::TestRuntime>();
      other->open(*catalogue_);
      outcome = {};
      const auto take = [&] { outcome = add_account(*other->tables.current(), theirs(c.cuenta, c.subcuenta)); };
      runtime_.hooked.on_key = [take, lists = c.while_lists_open, keys = 0](int) mutable {
        if (++keys == 24 && lists) take();
      };
      if (!c.while_lists_open) hooks_.before = take;
    };
    const auto then = [&](Script more) {
      Script script = c.typed;
      script.insert(script.end(), more.begin(), more.end());
      return script;
    };

    fresh();
    const Frame& warned = stop_at(c.typed);
    EXPECT_TRUE(outcome.added);
    EXPECT_EQ(cells_text(warned, 11, 11, 19), "La cuenta ya existe");
    EXPECT_TRUE(all_attr(warned, 11, 11, 19, kColor7));

    // Closed, the dialog shows the fields as typed, the cursor on the first segment.
    fresh();
    const Frame& back = stop_at(then({key::kEnter}));
    EXPECT_EQ(cells_text(back, 11, 2, 45), "               Alta de cuenta                ");
    EXPECT_EQ(cells_text(back, 12, 17, 19), c.cuenta + "-" + c.subcuenta + "-0000-0000");
    EXPECT_EQ(trimmed(cells_text(back, 13, 17, 30)), std::get<std::string>(c.typed.front()).substr(16));
    EXPECT_FALSE(shows(back, "La cuenta ya existe"));
    EXPECT_FALSE(shows(back, "Naturaleza")) << "the classification's box is gone";
    EXPECT_EQ(back.cursor_row, 12);
    EXPECT_EQ(back.cursor_col, 17);

    // A free number, and Enter through the rest: the description typed, each list on what
    // was chosen.
    fresh();
    Script mended = then({key::kEnter});
    mended.insert(mended.end(), c.mended.begin(), c.mended.end());
    finish(mended);
    EXPECT_EQ(number(), c.stored);
    EXPECT_EQ(trimmed(area().field_text("DESCRIPCIO")), std::get<std::string>(c.typed.front()).substr(16));
    EXPECT_EQ(classification(), c.classification);
    EXPECT_EQ(area().RECCOUNT(), 5);

    // Esc leaves it as Esc in the dialog does: nothing of ours stored, no lock left, theirs
    // the one account of that number.
    fresh();
    finish(then({key::kEnter, key::kEsc}));
    expect_nothing_stored(4);
    WorkArea& theirs_area = *other->tables.current();
    EXPECT_TRUE(theirs_area.DBSEEK(c.cuenta + c.subcuenta + "00000000", false));
    EXPECT_EQ(trimmed(theirs_area.field_text("DESCRIPCIO")), "Ingresos");
    EXPECT_TRUE(theirs_area.RLOCK()) << "no lock of ours on it";
    theirs_area.DBSKIP(1);
    EXPECT_TRUE(theirs_area.EOF_() || theirs_area.field_text("SUBCUENTA") != c.subcuenta ||
                theirs_area.field_text("CUENTA") != c.cuenta)
        << "one account of that number";
    runtime_.hooked.on_key = nullptr;
    hooks_.before = nullptr;
  }
}

struct LostAdd {
  const char* name;
  bool lose_before, lose_after;
  Script typed;
  std::string added, classification;
};

TEST_P(Altacat, AConnectionLostInTheWriteIsRetriedAndTheAccountAddedOnce) {
  for (const LostAdd& c : std::vector<LostAdd>{
           {"subaccount, lost before the write", true, false, subaccount(), "1101-0002-0000-0000", "/// /0"},
           {"subaccount, lost after it landed", false, true, subaccount(), "1101-0002-0000-0000", "/// /0"},
           {"major account, lost after it landed", false, true, major(), "4101-0000-0000-0000",
            "Resultado/Ingreso/Acreedora/ /0"},
       }) {
    SCOPED_TRACE(c.name);
    catalogue_ = std::make_unique<testing::TempCatalogue>(chart(), GetParam());
    runtime_.tables.close_all();
    runtime_.open(*catalogue_);
    area().DBGOTO(2);
    hooks_.lose_before = c.lose_before;
    hooks_.lose_after = c.lose_after;
    Frame box;
    runtime_.hooked.on_key = [&](int key) {
      if (key == 'R') box = runtime_.terminal.screen();
    };
    Script script = c.typed;
    script.insert(script.end(), {"R"});  // Retry in the lost connection's box
    finish(script);
    EXPECT_TRUE(shows(box, "Retry")) << "the connection's box was up";
    EXPECT_EQ(number(), c.added) << "the new account is current";
    EXPECT_EQ(classification(), c.classification);
    EXPECT_EQ(area().RECCOUNT(), 4) << "added once";
    runtime_.hooked.on_key = nullptr;
  }
}

TEST_P(Altacat, ACatalogueOpenedReadOnlySaysSoAndAsksNothing) {
  runtime_.rt.tables.DBUSEAREA(false, "", "CATCUE", "CATCUE", true, /*read_only=*/true);
  area().ORDSETFOCUS("NUMCUENTA");
  area().DBGOTO(2);
  const Frame& s = stop_at({});
  EXPECT_EQ(cells_text(s, 11, 11, 25), "Cat\xA0logo s\xA2lo de consulta");
  EXPECT_TRUE(all_attr(s, 11, 11, 25, kColor7));
  EXPECT_FALSE(shows(s, "Alta de cuenta"));
  finish({key::kEnter});  // closes the warning and the dialog
  expect_nothing_stored();
}

INSTANTIATE_TEST_SUITE_P(Stores, Altacat, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
