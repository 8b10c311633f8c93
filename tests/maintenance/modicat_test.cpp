// The account edit, headless over a real catalogue: the description's keys, the figures, the
// insert indicator, the lists (where they start, what they offer, Left/Right/Esc abandoning)
// and what is stored for each way through, with the explicit commits counted; another user
// holding the account at the start or at the store, another user's description written
// while the classification is chosen, and a table made without the edit's own fields.
#include "maintenance/modicat.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/app_fixture.h"
#include "platform/runtime/template.h"
#include "platform/store/connect/open_connection.h"
#include "platform/store/store_wrappers.h"
#include "platform/terminal/key_codes.h"
#include "support/on_each_store.h"

namespace catalogo {
namespace {

using testing::all_attr;
using testing::cells_text;

constexpr std::uint8_t kColor2 = 0x70;
constexpr std::uint8_t kColor5 = 0x3F;
constexpr std::uint8_t kColor6 = 0x7F;
constexpr std::uint8_t kColor7 = 0x4F;
constexpr std::uint8_t kColor8 = 0x1F;
constexpr std::uint8_t kColor9 = 0x0F;

constexpr const char* kCaja = "1101000000000000";         // major, Activo
constexpr const char* kCajaChica = "1101000100000000";    // subaccount
constexpr const char* kProveedores = "2101000000000000";  // major, Pasivo
constexpr const char* kCapital = "3101000000000000";      // major, no type
constexpr const char* kOrden = "8101000000000000";        // major, Orden

std::vector<testing::Account> chart() {
  return {
      {"1101", "0000", "0000", "0000", "Caja", "Activo", "Circulante", "Deudora"},
      {"1101", "0001", "0000", "0000", "Caja chica", "", "", ""},
      {"2101", "0000", "0000", "0000", "Proveedores", "Pasivo", "Circulante", "Acreedora"},
      {"3101", "0000", "0000", "0000", "Capital social", "", "", ""},
      {"8101", "0000", "0000", "0000", "Cuentas de orden", "Orden", "Ninguno", "Deudora"},
  };
}

// The cases of the tables below print and are named by their name.
template <class Case>
requires std::is_convertible_v<decltype(Case::name), const char*> std::ostream& operator<<(std::ostream& out,
                                                                                           const Case& c) {
  return out << c.name;
}
constexpr auto case_name = [](const auto& row) { return std::string(row.param.name); };

// Keys as the user presses them: key codes, and texts typed one character a key.
using Script = std::vector<std::variant<int, std::string>>;

// The explicit commits (flushes) made on every table opened through it.
class CountingStore : public TableStoreWrapper {
 public:
  CountingStore(std::unique_ptr<TableStore> target, int& flushes)
      : TableStoreWrapper(std::move(target)), flushes_(flushes) {}
  void flush() override {
    ++flushes_;
    TableStoreWrapper::flush();
  }

 private:
  int& flushes_;
};

using CountingConnection = WrappingConnection<CountingStore, int>;

// The catalogue without the edit's own fields, as a table made before them.
TableDef without_own_fields() {
  TableDef table = catcue_table();
  std::erase_if(table.fields, [](const FieldDef& field) { return field.optional; });
  return table;
}

class Modicat : public ::testing::Test {
 protected:
  void SetUp() override { make(testing::Store::Embedded); }

  // The chart on the store, made from `table`, opened as the program opens it.
  void make(testing::Store store, const TableDef& table = catcue_table()) {
    catalogue = std::make_unique<testing::TempCatalogue>(chart(), store, table);
    runtime.open(*catalogue);
    // What the main screen frame leaves: COLOR1 standard, COLOR2 enhanced and unselected.
    runtime.console.SETCOLOR(expand_template("&color1,&color2", runtime.variables));
  }

  WorkArea& area() { return *runtime.tables.current(); }
  void on(const char* number) { ASSERT_TRUE(area().DBSEEK(number, false)) << number; }

  void play(const Script& script) {
    for (const auto& step : script) {
      if (const int* code = std::get_if<int>(&step)) {
        runtime.terminal.key(*code);
      } else {
        runtime.terminal.type(std::get<std::string>(step));
      }
    }
  }
  // Runs the dialog to its end on the script, which it uses up.
  void finish(const Script& script) {
    play(script);
    const int before = flushes;
    MODICAT(runtime.rt);
    commits = flushes - before;
    EXPECT_TRUE(runtime.terminal.script_done()) << "the dialog ended before the last key";
  }
  // Runs the dialog until it waits for a key past the script; the screen it shows then.
  const Frame& stop_at(const Script& script) {
    play(script);
    EXPECT_THROW(MODICAT(runtime.rt), ScriptExhausted);
    return runtime.terminal.screen();
  }
  // A field of the current record as the database holds it now.
  std::string stored(const char* field) {
    area().DBGOTO(area().RECNO());
    return area().field_text(field);
  }
  void put(const char* field, const FieldValue& value) {
    ASSERT_TRUE(area().RLOCK());
    area().FIELDPUT(field, value);
    area().DBUNLOCK();
  }

  int flushes = 0;
  int commits = 0;  // explicit commits in the last finish()
  std::unique_ptr<testing::TempCatalogue> catalogue;
  testing::TestRuntime runtime{false, [this](const ConnectionSettings& settings, bool create) {
                                 return std::make_unique<CountingConnection>(open_connection(settings, create),
                                                                             flushes);
                               }};
  testing::MainVariables shared{runtime};
};

// ---- The description ----

struct DescriptionCase {
  const char* name;
  const char* account;
  Script script;
  std::string description;  // as stored afterwards, at full width
};

std::string padded(std::string text) {
  text.resize(30, ' ');
  return text;
}

const std::vector<DescriptionCase> kDescriptionCases = {
    {"EscFirstKeepsIt", kCajaChica, {key::kEsc}, padded("Caja chica")},
    {"TypingThenEscKeepsTheOld", kCajaChica, {"Nuevo", key::kEsc}, padded("Caja chica")},
    {"TypingThenDownThenEscKeepsWhatWasTypedBeforeDown",
     kCajaChica,
     {"Nuevo", key::kDown, "xy", key::kEsc},
     padded("Nuevochica")},
    {"EnterStoresIt", kCajaChica, {"Fondo", key::kEnter}, padded("Fondochica")},
    {"ThirtyCharactersEndTheEditAndAreStored",
     kCajaChica,
     {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
    {"PgDnStoresIt", kCajaChica, {key::ctrl('y'), "Otra", key::kPgDn}, padded("Otra")},
    {"AMajorAccountsDescriptionStaysWhenTheTypeListIsLeft",
     kCaja,
     {"Efectivo", key::kEnter, key::kEsc},
     padded("Efectivo")},
    {"EscOnAMajorAccountEndsBeforeTheLists", kCaja, {"Efectivo", key::kEsc}, padded("Caja")},
};

class ModicatDescription : public Modicat, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(ModicatDescription, StoresWhatTheReadLoopEndedWith) {
  const DescriptionCase& c = GetParam();
  on(c.account);
  const std::string before = stored("TIPO");
  finish(c.script);
  EXPECT_EQ(stored("DESCRIPCIO"), c.description);
  EXPECT_EQ(stored("TIPO"), before);
  EXPECT_EQ(commits, 0) << "only the classification is committed explicitly";
}

INSTANTIATE_TEST_SUITE_P(Keys, ModicatDescription, ::testing::ValuesIn(kDescriptionCases), case_name);

TEST_F(Modicat, DrawsTheEditBoxWithTheFieldInColor2AndTheCursorOnIt) {
  on(kCajaChica);
  const Frame& s = stop_at({});
  EXPECT_EQ(cells_text(s, 10, 1, 47), "\xC9" + std::string(45, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 11, 1, 16), "\xBA Descripci\xA2n : ");
  EXPECT_TRUE(all_attr(s, 11, 2, 15, kColor5));
  EXPECT_EQ(cells_text(s, 11, 17, 30), padded("Caja chica"));
  EXPECT_TRUE(all_attr(s, 11, 17, 30, kColor2));
  EXPECT_EQ(cells_text(s, 11, 47, 1), "\xBA") << "the field ends at the inside edge of the box";
  EXPECT_EQ(s.cursor_row, 11);
  EXPECT_EQ(s.cursor_col, 17);
  EXPECT_EQ(s.cursor_shape, kCursorNormal);
  EXPECT_EQ(cells_text(s, 0, 60, 3), "   ") << "overwrite mode";
}

TEST_F(Modicat, ASubaccountPutsTheScreenBackAtOnceAfterTheReadLoop) {
  on(kCajaChica);
  runtime.console.SETCURSOR(kCursorNone);
  const std::string colours = runtime.console.SETCOLOR();
  const Frame before = runtime.console.frame();
  finish({"Z", key::kEnter});
  const Frame& after = runtime.console.frame();
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(after.cursor_shape, kCursorNone);
  EXPECT_EQ(runtime.console.SETCOLOR(), colours);
  EXPECT_EQ(stored("DESCRIPCIO"), padded("Zaja chica"));
}

TEST_F(Modicat, InsShowsItsIndicatorAndTheModeOutlivesTheDialog) {
  on(kCajaChica);
  const Frame& one = stop_at({key::kIns});
  EXPECT_EQ(cells_text(one, 0, 60, 3), "Ins");
  EXPECT_TRUE(all_attr(one, 0, 60, 3, kColor5));
  runtime.settings.insert_mode = false;

  const Frame& two = stop_at({key::kIns, key::kIns});
  EXPECT_EQ(cells_text(two, 0, 60, 3), "   ");

  const std::string top = cells_text(runtime.console.frame(), 0, 0, 80);
  finish({key::kIns, "Mi ", key::kEnter});
  EXPECT_TRUE(runtime.settings.insert_mode);
  EXPECT_EQ(cells_text(runtime.console.frame(), 0, 0, 80), top) << "the indicator goes with the screen restore";
  EXPECT_EQ(stored("DESCRIPCIO"), padded("Mi Caja chica"));
}

struct FigureCase {
  std::int64_t cents;
  const char* shown;  // 18 characters
};

TEST_F(Modicat, ShowsTheFourJanuaryFiguresThroughThePicture) {
  const FigureCase cases[] = {
      {-123450, "         -1,234.50"},
      {0, "              0.00"},
      {100000000000000, "***************.**"},
      {-10000000000000, "***************.**"},
  };
  const char* fields[] = {"INIENE", "CARENE", "ABOENE", "INIFEB"};
  const char* labels[] = {"Saldo Anterior         : ", "Movimientos Deudores   : ", "Movimientos Acreedores : ",
                          "Saldo Actual           : "};
  on(kCajaChica);
  for (int i = 0; i < 4; ++i) put(fields[i], Decimal(cases[i].cents, 2));
  const Frame& s = stop_at({});
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(fields[i]);
    EXPECT_EQ(cells_text(s, 12 + i, 3, 25), labels[i]);
    EXPECT_EQ(cells_text(s, 12 + i, 28, 18), cases[i].shown);
    EXPECT_TRUE(all_attr(s, 12 + i, 3, 43, kColor5));
  }
}

TEST_F(Modicat, ACatalogueOpenedReadOnlyShowsTheAccountAndSaysSo) {
  runtime.rt.tables.DBUSEAREA(false, "", "CATCUE", "CATCUE", true, /*read_only=*/true);
  area().ORDSETFOCUS("NUMCUENTA");
  on(kCaja);
  const Frame& s = stop_at({});
  // The warning under the edit box, which shows the description and the figures.
  EXPECT_EQ(cells_text(s, 18, 11, 25), "Cat\xA0logo s\xA2lo de consulta");
  EXPECT_TRUE(all_attr(s, 18, 11, 25, kColor7));
  EXPECT_EQ(cells_text(s, 11, 3, 18), "Descripci\xA2n : Caja");
  EXPECT_EQ(cells_text(s, 12, 3, 43), "Saldo Anterior         :               0.00");
  EXPECT_EQ(cells_text(s, 15, 3, 43), "Saldo Actual           :               0.00");
  finish({key::kEnter});  // closes the warning and the dialog
  EXPECT_EQ(stored("DESCRIPCIO"), padded("Caja"));
  EXPECT_EQ(commits, 0);
}

// ---- The lists ----

TEST_F(Modicat, TheTypeListIsDrawnInItsBoxWithItsHeading) {
  on(kCaja);
  const Frame& s = stop_at({key::kEnter});
  EXPECT_EQ(cells_text(s, 7, 43, 27), " Tipo       :              ");
  EXPECT_EQ(cells_text(s, 9, 43, 13), " Naturaleza :");
  EXPECT_TRUE(all_attr(s, 8, 43, 27, kColor6));
  EXPECT_EQ(cells_text(s, 13, 26, 13), "\xC9" + std::string(11, '\xCD') + "\xBB");
  EXPECT_EQ(cells_text(s, 14, 27, 11), "   Tipo    ");
  EXPECT_TRUE(all_attr(s, 14, 27, 11, kColor8));
  EXPECT_EQ(cells_text(s, 15, 27, 11), std::string(11, '\xC4'));
  EXPECT_TRUE(all_attr(s, 15, 27, 11, kColor6));
  const char* types[] = {" Activo    ", " Pasivo    ", " Capital   ", " Resultado ", " Orden     "};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cells_text(s, 16 + i, 27, 11), types[i]);
  EXPECT_EQ(cells_text(s, 21, 26, 13), "\xC8" + std::string(11, '\xCD') + "\xBC");
  EXPECT_EQ(s.cursor_shape, kCursorNone);
}

struct StartCase {
  const char* name;
  const char* account;
  int highlighted_row;
};

class ModicatTypeStart : public Modicat, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ModicatTypeStart, OpensOnTheStoredType) {
  on(GetParam().account);
  const Frame& s = stop_at({key::kEnter});
  for (int row = 16; row <= 20; ++row) {
    EXPECT_TRUE(all_attr(s, row, 27, 11, row == GetParam().highlighted_row ? kColor9 : kColor6)) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, ModicatTypeStart,
                         ::testing::Values(StartCase{"Activo", kCaja, 16}, StartCase{"Pasivo", kProveedores, 17},
                                           StartCase{"BlankStartsOnTheFirst", kCapital, 16},
                                           StartCase{"Orden", kOrden, 20}),
                         case_name);

TEST_F(Modicat, ResultadoOffersFiveSubtypesFromRow18) {
  on(kCaja);
  const Frame& s = stop_at({key::kEnter, key::kEnd, key::kUp, key::kEnter});
  EXPECT_EQ(cells_text(s, 7, 56, 11), " Resultado ");
  EXPECT_EQ(cells_text(s, 16, 39, 12), "  Sub Tipo  ");
  EXPECT_TRUE(all_attr(s, 16, 39, 12, kColor8));
  const char* subtypes[] = {" Ingreso    ", " Costo      ", " Gasto      ", " Otros      ", " ISR / PTU  "};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cells_text(s, 18 + i, 39, 12), subtypes[i]);
  EXPECT_EQ(cells_text(s, 23, 38, 14), "\xC8" + std::string(12, '\xCD') + "\xBC");
  EXPECT_TRUE(all_attr(s, 18, 39, 12, kColor9));
}

TEST_F(Modicat, OrdenOffersNingunoAloneInRow18) {
  on(kCaja);
  const Frame& s = stop_at({key::kEnter, key::kEnd, key::kEnter});
  EXPECT_EQ(cells_text(s, 18, 39, 12), " Ninguno    ");
  EXPECT_EQ(cells_text(s, 19, 38, 14), "\xC8" + std::string(12, '\xCD') + "\xBC");
}

TEST_F(Modicat, TheNatureListAndTheChoicesShownInTheClassificationBox) {
  on(kCaja);
  const Frame& s = stop_at({key::kEnter, key::kEnter, key::kEnter});  // the stored subtype
  EXPECT_EQ(cells_text(s, 8, 56, 12), " Circulante ");
  EXPECT_EQ(cells_text(s, 19, 52, 12), " Naturaleza ");
  EXPECT_EQ(cells_text(s, 21, 52, 12), "  Deudora   ");
  EXPECT_EQ(cells_text(s, 22, 52, 12), "  Acreedora ");
  EXPECT_TRUE(all_attr(s, 21, 52, 12, kColor9));
}

TEST_F(Modicat, TheListsGoAndTheQuestionAsksInColor5WithSiHighlighted) {
  on(kCaja);
  const Frame& s = stop_at({key::kEnter, key::kEnter, key::kEnter, key::kDown, key::kEnter});
  EXPECT_EQ(cells_text(s, 9, 56, 12), "  Acreedora ");
  EXPECT_EQ(cells_text(s, 17, 15, 43), "\xA8 Para componente inflacionario ?  S\xA1   No ");
  EXPECT_TRUE(all_attr(s, 17, 49, 4, kColor2));
  EXPECT_TRUE(all_attr(s, 17, 54, 4, kColor5));
  // The three lists' images are back: the edit box where the type list covered it, and the
  // rows under the question box as they were before the dialog.
  EXPECT_EQ(cells_text(s, 14, 1, 47), "\xBA Movimientos Acreedores :               0.00 \xBA");
  for (int row = 21; row <= 24; ++row) {
    EXPECT_EQ(cells_text(s, row, 0, 80), std::string(80, ' ')) << "row " << row;
    EXPECT_TRUE(all_attr(s, row, 0, 80, 0x07)) << "row " << row;
  }
}

// ---- What is stored ----

// A second user of the same catalogue, in a runtime of its own.
struct OtherUser {
  explicit OtherUser(const testing::TempCatalogue& catalogue) { runtime.open(catalogue); }
  WorkArea& area() { return *runtime.tables.current(); }
  void take(const char* number) {
    ASSERT_TRUE(area().DBSEEK(number, false));
    ASSERT_TRUE(area().RLOCK());
  }
  testing::TestRuntime runtime;
};

struct StoreCase {
  const char* name;
  const char* account;
  Script script;  // after the description's Enter
  const char* tipo;
  const char* subtipo;
  const char* naturaleza;
  const char* infla;
  int calcul;
};

const std::vector<StoreCase> kStoreCases = {
    {"ActivoFijoDeudoraNo",
     kCaja,
     {key::kEnter, key::kHome, key::kEnter, key::kEnter, 'n'},
     "Activo",
     "Fijo",
     "Deudora",
     "N",
     0},
    {"ActivoSiPromedio",
     kCaja,
     {key::kEnter, key::kHome, key::kEnter, key::kEnter, 'S', key::kHome, key::kEnter},
     "Activo",
     "Fijo",
     "Deudora",
     "S",
     1},
    {"PasivoSiDiario",
     kCaja,
     {key::kDown, key::kEnter, key::kDown, key::kEnter, key::kDown, key::kEnter, 's', 'd'},
     "Pasivo",
     "Circulante",
     "Acreedora",
     "S",
     2},
    {"CapitalNoWithEnter",
     kCapital,
     {key::kPgDn, key::kUp, key::kUp, key::kEnter, key::kEnter, key::kEnter, key::kRight, key::kEnter},
     "Capital",
     "Ninguno",
     "Deudora",
     "N",
     0},
    {"ResultadoIsrPtuAsksNothing",
     kCaja,
     {key::kEnd, key::kUp, key::kEnter, key::kEnd, key::kEnter, key::kEnter},
     "Resultado",
     "ISR / PTU",
     "Deudora",
     " ",
     0},
    {"OrdenAsksNothing",
     kCaja,
     {key::kEnd, key::kEnter, key::kEnter, key::kEnd, key::kEnter},
     "Orden",
     "Ninguno",
     "Acreedora",
     " ",
     0},
    {"SpaceWrapsFromOrdenToActivo",
     kOrden,
     {' ', key::kEnter, ' ', key::kEnter, key::kEnter, 'N'},
     "Activo",
     "Circulante",
     "Deudora",
     "N",
     0},
    {"ALetterDoesNothingInAList",
     kCaja,
     {'P', key::kEnter, 'c', key::kEnter, key::kEnter, 'n'},
     "Activo",
     "Circulante",
     "Deudora",
     "N",
     0},
};

class ModicatStores : public Modicat, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(ModicatStores, TheTrimmedChoicesAndTheAnswersUnderOneCommit) {
  const StoreCase& c = GetParam();
  on(c.account);
  put("INFLA", std::string("S"));
  put("CALCUL", Decimal(2, 0));
  Script script{key::kEnter};
  script.insert(script.end(), c.script.begin(), c.script.end());
  finish(script);
  EXPECT_EQ(stored("TIPO"), padded(c.tipo).substr(0, 10));
  EXPECT_EQ(stored("SUBTIPO"), padded(c.subtipo).substr(0, 10));
  EXPECT_EQ(stored("NATURALEZA"), padded(c.naturaleza).substr(0, 10));
  EXPECT_EQ(stored("INFLA"), c.infla);
  EXPECT_EQ(area().field_number("CALCUL"), Decimal(c.calcul, 0));
  EXPECT_EQ(commits, 1);
  OtherUser other(*catalogue);
  other.take(c.account);  // no lock is left held
}

INSTANTIATE_TEST_SUITE_P(Choices, ModicatStores, ::testing::ValuesIn(kStoreCases), case_name);

struct AbandonCase {
  const char* name;
  Script script;  // after the description's Enter
};

const std::vector<AbandonCase> kAbandonCases = {
    {"LeftInTheTypeList", {key::kLeft}},
    {"RightInTheTypeList", {key::kDown, key::kRight}},
    {"EscInTheSubtypeList", {key::kEnter, key::kEsc}},
    {"LeftInTheSubtypeList", {key::kEnter, key::kLeft}},
    {"RightInTheNatureList", {key::kEnter, key::kEnter, key::kRight}},
    {"EscAtTheInflationQuestion", {key::kEnter, key::kEnter, key::kEnter, key::kEsc}},
    {"SiThenEscAtTheCalculationQuestion", {key::kEnter, key::kEnter, key::kEnter, 's', key::kEsc}},
};

class ModicatAbandons : public Modicat, public ::testing::WithParamInterface<AbandonCase> {};

TEST_P(ModicatAbandons, StoresNoClassificationAndPutsEverythingBack) {
  on(kCaja);
  runtime.console.SETCURSOR(kCursorNone);
  const std::string colours = runtime.console.SETCOLOR();
  const Frame before = runtime.console.frame();
  Script script{"Nuevo", key::kEnter};
  script.insert(script.end(), GetParam().script.begin(), GetParam().script.end());
  finish(script);
  EXPECT_EQ(runtime.console.frame().cells, before.cells) << "the classification box is gone too";
  EXPECT_EQ(runtime.console.SETCURSOR(), kCursorNone);
  EXPECT_EQ(runtime.console.SETCOLOR(), colours);
  EXPECT_EQ(stored("DESCRIPCIO"), padded("Nuevo")) << "the description stored before stays";
  EXPECT_EQ(stored("TIPO"), "Activo    ");
  EXPECT_EQ(stored("SUBTIPO"), "Circulante");
  EXPECT_EQ(stored("NATURALEZA"), "Deudora   ");
  EXPECT_EQ(stored("INFLA"), " ");
  EXPECT_EQ(commits, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, ModicatAbandons, ::testing::ValuesIn(kAbandonCases), case_name);

// ---- Other users ----

// On each store; the server's run is skipped when make test started none.
class ModicatShared : public Modicat, public ::testing::WithParamInterface<testing::Store> {
 protected:
  void SetUp() override {
    if (GetParam() == testing::Store::Server && !testing::server_available()) GTEST_SKIP() << "no test server";
    make(GetParam(), table());
  }
  virtual TableDef table() const { return catcue_table(); }
};

TEST_P(ModicatShared, AnAccountAnotherUserHoldsIsNotEditedAndTheWarningSaysWhy) {
  OtherUser other(*catalogue);
  other.take(kCaja);
  on(kCaja);
  const Frame& s = stop_at({});
  EXPECT_EQ(cells_text(s, 11, 9, 34), "\xBA Cuenta en uso por otro usuario \xBA");
  EXPECT_TRUE(all_attr(s, 11, 10, 32, kColor7));
  EXPECT_EQ(cells_text(s, 11, 3, 5), "     ") << "the description is not offered";

  const Frame before = runtime.console.frame();
  finish({'Z'});
  EXPECT_EQ(runtime.console.frame().cells, before.cells);
  EXPECT_EQ(stored("DESCRIPCIO"), padded("Caja"));
  EXPECT_EQ(commits, 0);
}

TEST_P(ModicatShared, TheClassificationIsNotStoredWhenAnotherUserTookTheAccountMeanwhile) {
  OtherUser other(*catalogue);
  on(kCaja);
  // The other user takes the account as the nature is chosen; the screen is kept as the key
  // that closes the warning comes.
  Frame warned;
  runtime.hooked.on_key = [&, keys = 0](int) mutable {
    ++keys;
    if (keys == 5) other.take(kCaja);
    if (keys == 8) {  // the key for the warning: another user renames the account meanwhile
      warned = runtime.terminal.screen();
      ASSERT_TRUE(other.area().RLOCK());
      other.area().FIELDPUT("DESCRIPCIO", std::string("Renombrada"));
      other.area().DBUNLOCK();
    }
  };
  finish({key::kEnter, key::kEnter, key::kDown, key::kEnter, key::kDown, key::kEnter, 'n', key::kEsc});
  EXPECT_EQ(cells_text(warned, 11, 11, 30), "Cuenta en uso por otro usuario");
  EXPECT_EQ(stored("TIPO"), "Activo    ");
  EXPECT_EQ(stored("SUBTIPO"), "Circulante");
  EXPECT_EQ(stored("NATURALEZA"), "Deudora   ");
  EXPECT_EQ(stored("INFLA"), " ");
  EXPECT_EQ(commits, 0);
}

// The description is saved before the lists; what the browse redraws after lists left with
// Esc is what is stored then, not what that save read back.
TEST_P(ModicatShared, AfterTheListsTheBrowseReadsTheAccountAgain) {
  OtherUser other(*catalogue);
  on(kCaja);
  runtime.hooked.on_key = [&, keys = 0](int) mutable {
    if (++keys != 3) return;  // the type list is open
    other.take(kCaja);
    other.area().FIELDPUT("DESCRIPCIO", std::string("Efectivo"));
    other.area().DBUNLOCK();
  };
  finish({'Z', key::kEnter, key::kEsc});
  area().DBSKIP(0);  // the browse's redraw of the row
  EXPECT_EQ(area().field_text("DESCRIPCIO"), padded("Efectivo"));
}

TEST_P(ModicatShared, ADescriptionAnotherUserStoresWhileTheClassificationIsChosenStays) {
  OtherUser other(*catalogue);
  on(kCaja);
  // The other user edits the description once this one is at the type list.
  runtime.hooked.on_key = [&, keys = 0](int) mutable {
    if (++keys != 2) return;
    other.take(kCaja);
    other.area().FIELDPUT("DESCRIPCIO", std::string("Efectivo y equivalentes"));
    other.area().DBUNLOCK();
  };
  finish({key::kEnter, key::kDown, key::kEnter, key::kUp, key::kEnter, key::kEnter, 's', key::kEnter});
  EXPECT_EQ(stored("DESCRIPCIO"), padded("Efectivo y equivalentes"));
  EXPECT_EQ(stored("TIPO"), "Pasivo    ");
  EXPECT_EQ(stored("SUBTIPO"), "Fijo      ");
  EXPECT_EQ(stored("INFLA"), "S");
  EXPECT_EQ(area().field_number("CALCUL"), Decimal(1, 0));
}

TEST_P(ModicatShared, EnterThroughAMajorAccountsEditStoresNothingNew) {
  on(kProveedores);
  put("INFLA", std::string("N"));
  const std::string before = stored("TIPO") + stored("SUBTIPO") + stored("NATURALEZA") + stored("INFLA");
  // The description, the type, the subtype, the nature, the inflation question.
  finish({key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter});
  EXPECT_EQ(stored("TIPO") + stored("SUBTIPO") + stored("NATURALEZA") + stored("INFLA"), before);
  EXPECT_EQ(before, "Pasivo    CirculanteAcreedora N");
  EXPECT_EQ(commits, 0);  // nothing written, nothing to commit
}

// Questions never answered (INFLA blank, CALCUL 0, as a catalogue from the old program holds
// them): Enter through them on an unchanged classification is no answer; a letter typed, a
// move to the other answer or a changed list is one.
struct UnansweredCase {
  const char* name;
  Script script;  // after the description's Enter
  const char* subtipo;
  const char* infla;
  int calcul;
};
void PrintTo(const UnansweredCase& c, std::ostream* out) { *out << c.name; }

const UnansweredCase kUnanswered[] = {
    {"EnterThroughStoresNothing", Script(5, key::kEnter), "Circulante", " ", 0},
    {"SiTypedIsAnAnswer", {key::kEnter, key::kEnter, key::kEnter, 's', key::kEnter}, "Circulante", "S", 1},
    {"PromedioTypedIsAnAnswer", {key::kEnter, key::kEnter, key::kEnter, key::kEnter, 'p'}, "Circulante", "S", 1},
    {"NoChosenIsAnAnswer", {key::kEnter, key::kEnter, key::kEnter, key::kRight, key::kEnter}, "Circulante", "N", 0},
    {"DiarioChosenIsAnAnswer",
     {key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kRight, key::kEnter},
     "Circulante",
     "S",
     2},
    {"AnotherSubtypeAsksForAnswers",
     {key::kEnter, key::kHome, key::kEnter, key::kEnter, key::kEnter, key::kEnter},
     "Fijo",
     "S",
     1},
};

class ModicatUnanswered : public Modicat,
                          public ::testing::WithParamInterface<std::tuple<testing::Store, UnansweredCase>> {
 protected:
  void SetUp() override {
    const testing::Store store = std::get<0>(GetParam());
    if (store == testing::Store::Server && !testing::server_available()) GTEST_SKIP() << "no test server";
    make(store);
  }
};

TEST_P(ModicatUnanswered, EnterThroughIsNoAnswer) {
  const UnansweredCase& c = std::get<1>(GetParam());
  on(kProveedores);  // Pasivo, Circulante, Acreedora
  ASSERT_EQ(stored("INFLA"), " ");
  ASSERT_EQ(area().field_number("CALCUL"), Decimal(0, 0));
  Script script{key::kEnter};
  script.insert(script.end(), c.script.begin(), c.script.end());
  finish(script);
  EXPECT_EQ(stored("TIPO") + stored("SUBTIPO") + stored("NATURALEZA"),
            std::string("Pasivo    ") + padded(c.subtipo).substr(0, 10) + "Acreedora ");
  EXPECT_EQ(stored("INFLA"), c.infla);
  EXPECT_EQ(area().field_number("CALCUL"), Decimal(c.calcul, 0));
  EXPECT_EQ(commits, std::string(c.infla) == " " ? 0 : 1) << "nothing new, nothing written";
}

INSTANTIATE_TEST_SUITE_P(Stores, ModicatUnanswered,
                         ::testing::Combine(testing::each_store(), ::testing::ValuesIn(kUnanswered)),
                         [](const auto& row) {
                           return testing::store_text(std::get<0>(row.param)) + std::get<1>(row.param).name;
                         });

// Another user changes the account while this one has the lists open (no lock is held
// then): a conflict only when it is what the lists choose.
struct MeanwhileCase {
  const char* name;
  std::function<void(WorkArea&)> change;  // made by the other user, holding the lock
  std::string warning;                    // what the user is told; "" for nothing
  std::string tipo;                       // stored afterwards
  bool deleted;
};

class ModicatMeanwhile : public Modicat,
                         public ::testing::WithParamInterface<std::tuple<testing::Store, MeanwhileCase>> {
 protected:
  void SetUp() override {
    const testing::Store store = std::get<0>(GetParam());
    if (store == testing::Store::Server && !testing::server_available()) GTEST_SKIP() << "no test server";
    make(store);
  }
};

TEST_P(ModicatMeanwhile, AChangeByAnotherUserWhileTheListsAreOpen) {
  const MeanwhileCase& c = std::get<1>(GetParam());
  OtherUser other(*catalogue);
  on(kCaja);
  Frame warned;
  runtime.hooked.on_key = [&, keys = 0](int) mutable {
    ++keys;
    if (keys == 2) {  // the type list is open
      other.take(kCaja);
      c.change(other.area());
      other.area().DBUNLOCK();
    }
    if (keys == 8) {  // the key for the warning: another user renames the account meanwhile
      warned = runtime.terminal.screen();
      ASSERT_TRUE(other.area().RLOCK());
      other.area().FIELDPUT("DESCRIPCIO", std::string("Renombrada"));
      other.area().DBUNLOCK();
    }
  };
  // Pasivo, its first subtype, the nature as stored, " No ", then a key for any warning.
  Script script{key::kEnter, key::kDown, key::kEnter, key::kHome, key::kEnter, key::kEnter, 'n'};
  if (!c.warning.empty()) script.emplace_back(key::kEsc);
  finish(script);
  if (c.warning.empty()) {
    EXPECT_EQ(cells_text(warned, 11, 11, 34).find("otro usuario"), std::string::npos);
  } else {
    EXPECT_EQ(cells_text(warned, 11, 11, static_cast<int>(c.warning.size())), c.warning);
    EXPECT_TRUE(all_attr(warned, 11, 11, static_cast<int>(c.warning.size()), kColor7));
  }
  // The browse's redraw after the dialog reads what is stored after the warning's key.
  area().DBSKIP(0);
  if (!c.warning.empty()) EXPECT_EQ(area().field_text("DESCRIPCIO").substr(0, 10), "Renombrada");
  area().DBGOTO(area().RECNO());
  EXPECT_EQ(area().field_text("TIPO"), padded(c.tipo).substr(0, 10));
  EXPECT_EQ(area().DELETED(), c.deleted);
  EXPECT_TRUE(other.area().RLOCK()) << "no lock is left held";
}

const MeanwhileCase kMeanwhile[] = {
    {"ABalancePosted", [](WorkArea& a) { a.FIELDPUT("CARENE", Decimal(150, 2)); }, "", "Pasivo", false},
    {"TheDescription", [](WorkArea& a) { a.FIELDPUT("DESCRIPCIO", std::string("Efectivo")); }, "", "Pasivo", false},
    {"TheClassification",
     [](WorkArea& a) {
       a.REPLACE({{"TIPO", std::string("Capital")}, {"SUBTIPO", std::string("Ninguno")}});
     },
     "Cuenta modificada por otro usuario", "Capital", false},
    {"TheMark", [](WorkArea& a) { a.DBDELETE(); }, "Cuenta borrada por otro usuario", "Activo", true},
};

INSTANTIATE_TEST_SUITE_P(Stores, ModicatMeanwhile,
                         ::testing::Combine(testing::each_store(), ::testing::ValuesIn(kMeanwhile)),
                         [](const auto& row) {
                           return testing::store_text(std::get<0>(row.param)) + std::get<1>(row.param).name;
                         });

// ---- A table made without the edit's own fields, on each store ----

class ModicatOnAnOlderTable : public ModicatShared {
 protected:
  TableDef table() const override { return without_own_fields(); }
};

TEST_P(ModicatOnAnOlderTable, StoresTheClassificationAlone) {
  on(kCaja);
  ASSERT_EQ(area().FIELDPOS("INFLA"), 0);
  finish({key::kEnter, key::kDown, key::kEnter, key::kUp, key::kEnter, key::kEnter, 's', 'd'});
  EXPECT_EQ(stored("TIPO"), "Pasivo    ");
  EXPECT_EQ(stored("SUBTIPO"), "Fijo      ");
  EXPECT_EQ(stored("NATURALEZA"), "Deudora   ");
  EXPECT_EQ(commits, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, ModicatShared, testing::each_store(), testing::store_name);
INSTANTIATE_TEST_SUITE_P(Stores, ModicatOnAnOlderTable, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo
