// Seeks on every backend: exact and soft, prefixes, past the end, marked records passed
// over, and the description order folded to one case with the Spanish letters.
#include <gtest/gtest.h>

#include "platform/common/cp437.h"
#include "platform/store/contract_fixture.h"

namespace catalogo::contract {
namespace {

std::string cp(const char* utf8) { return cp437::from_utf8(utf8); }

// Record numbers follow the list.
const std::vector<Account> kCatalogue = {
    {"1101000000000000", "CAJA"},                        // 1
    {"1102000000000000", "Bancos"},                      // 2
    {"1102000100000000", cp("PEÑA Núñez, José")},        // 3
    {"1102000200000000", cp("Peña Núñez, María")},       // 4
    {"1103000000000000", cp("Güemes, Ramón"), true},     // 5 marked
    {"1103000100000000", cp("GÜEMES Ibáñez, Inés")},     // 6
    {"2000000000000000", cp("Depreciación acumulada")},  // 7
    {"2100000000000000", "Zapata"},                      // 8
};

class Seeks : public StoreContract {
 protected:
  std::vector<Account> accounts() const override { return kCatalogue; }
};

struct SeekCase {
  const char* order;
  std::string value;
  bool soft;
  bool found;
  std::int64_t recno;  // 0: end of file
};

TEST_P(Seeks, ExactAndSoftSeeksInBothOrders) {
  const std::vector<SeekCase> cases = {
      {"NUMCUENTA", "1102000100000000", false, true, 3},
      {"NUMCUENTA", "1102", false, true, 2},  // a prefix: the first account under it
      {"NUMCUENTA", "11020002", false, true, 4},
      {"NUMCUENTA", "1102000300000000", false, false, 0},
      {"NUMCUENTA", "1102000300000000", true, false, 6},   // soft: the next account
      {"NUMCUENTA", "1103000000000000", false, false, 0},  // marked: passed over
      {"NUMCUENTA", "1103", false, true, 6},
      {"NUMCUENTA", "9999", true, false, 0},                  // past the end
      {"NUMCUENTA", "21000000000000009999", false, true, 8},  // longer than the key: cut to it
      {"NOMCTA", "caja", false, true, 1},
      {"NOMCTA", "CAJA                          ", false, true, 1},
      {"NOMCTA", "bancos", true, true, 2},
      {"NOMCTA", cp("peña"), false, true, 3},
      {"NOMCTA", cp("peña núñez, m"), false, true, 4},
      {"NOMCTA", cp("güemes"), false, true, 6},  // the marked "Güemes, Ramón" is passed over
      {"NOMCTA", cp("güemes ibáñez"), false, true, 6},
      {"NOMCTA", cp("depreciación"), false, true, 7},
      {"NOMCTA", "Caja chica", false, false, 0},
      {"NOMCTA", "Caja chica", true, false, 7},  // soft: "DEPRECIACIÓN" comes next
      {"NOMCTA", "zz", true, false, 0},          // after the last description
      {"NOMCTA", "", false, true, 2},            // everything begins with nothing
  };
  WorkArea& area = open_user();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " '" + cp437::to_utf8(c.value) + "' soft " + std::to_string(c.soft));
    area.ORDSETFOCUS(c.order);
    EXPECT_EQ(area.DBSEEK(c.value, c.soft), c.found);
    EXPECT_EQ(area.FOUND(), c.found);
    EXPECT_EQ(area.EOF_(), c.recno == 0);
    if (c.recno != 0) {
      EXPECT_EQ(area.RECNO(), c.recno);
    }
  }
}

// The browse's seek, which reads the rows around what it finds with it, finds what the seek
// finds, and the movements from there, served from what it read, go where they go after a
// seek; a miss stays on the record it was on.
TEST_P(Seeks, ASeekWithItsWindowFindsWhatTheSeekFinds) {
  const std::vector<SeekCase> cases = {
      {"NUMCUENTA", "1102000100000000", false, true, 3},
      {"NUMCUENTA", "1101", false, true, 1},  // the first account: nothing before it
      {"NUMCUENTA", "1102000300000000", false, false, 0},
      {"NUMCUENTA", "1102000300000000", true, false, 6},
      {"NUMCUENTA", "1103000000000000", false, false, 0},  // marked: passed over
      {"NUMCUENTA", "2100", false, true, 8},               // the last account
      {"NUMCUENTA", "9999", true, false, 0},               // soft, past the end
      {"NOMCTA", cp("peña núñez, m"), false, true, 4},
      {"NOMCTA", cp("güemes"), false, true, 6},
      {"NOMCTA", "Caja chica", true, false, 7},
      {"NOMCTA", "", false, true, 2},
  };
  WorkArea& area = open_user();
  WorkArea& plain = open_user();
  for (const auto& c : cases) {
    for (const WorkArea::Window window : {WorkArea::Window{WorkArea::Window::Anchor::Current, 0, 0},
                                          WorkArea::Window{WorkArea::Window::Anchor::Current, 1, 2},
                                          WorkArea::Window{WorkArea::Window::Anchor::Current, 8, 8}}) {
      SCOPED_TRACE(std::string(c.order) + " '" + cp437::to_utf8(c.value) + "' soft " + std::to_string(c.soft) +
                   " window " + std::to_string(window.before) + "-" + std::to_string(window.after));
      area.ORDSETFOCUS(c.order);
      plain.ORDSETFOCUS(c.order);
      area.DBGOTO(7);
      WorkArea::ReadAhead ahead(area);
      EXPECT_EQ(area.DBSEEK(c.value, c.soft, window), c.found);
      EXPECT_EQ(area.FOUND(), c.found);
      if (c.recno == 0 && !c.soft) {
        EXPECT_FALSE(area.EOF_()) << "a miss stays";
        EXPECT_EQ(area.RECNO(), 7);
        continue;
      }
      EXPECT_EQ(area.EOF_(), c.recno == 0);
      if (c.recno != 0) {
        EXPECT_EQ(area.RECNO(), c.recno);
      }
      plain.DBSEEK(c.value, c.soft);
      for (const std::int64_t skip : {1, -2, 3}) {
        area.DBSKIP(skip);
        plain.DBSKIP(skip);
        EXPECT_EQ(area.RECNO(), plain.RECNO()) << "after DBSKIP(" << skip << ")";
        EXPECT_EQ(area.BOF(), plain.BOF());
        EXPECT_EQ(area.EOF_(), plain.EOF_());
      }
    }
  }
}

TEST_P(Seeks, ShownMarkedRecordsAreFoundToo) {
  WorkArea& area = open_user(false);
  area.ORDSETFOCUS("NUMCUENTA");
  EXPECT_TRUE(area.DBSEEK("1103000000000000", false));
  EXPECT_EQ(area.RECNO(), 5);
  area.ORDSETFOCUS("NOMCTA");
  EXPECT_TRUE(area.DBSEEK(cp("güemes"), false));
  EXPECT_EQ(area.RECNO(), 6);  // "GÜEMES IBÁÑEZ" sorts before "GÜEMES, RAMÓN"
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 5);
}

TEST_P(Seeks, TheSoftSeekSettingDecidesWhenNotGiven) {
  for (bool soft : {false, true}) {
    users_.clear();
    WorkArea& area = open_user();
    users_.back()->settings().soft_seek = soft;
    area.ORDSETFOCUS("NUMCUENTA");
    EXPECT_FALSE(area.DBSEEK("1104"));
    EXPECT_EQ(area.EOF_(), !soft);
    if (soft) {
      EXPECT_EQ(area.RECNO(), 7);
    }
  }
}

TEST_P(Seeks, MovementGoesOnFromTheRecordFound) {
  WorkArea& area = open_user();
  area.ORDSETFOCUS("NOMCTA");
  ASSERT_TRUE(area.DBSEEK("bancos", false));
  area.DBSKIP(1);
  EXPECT_EQ(area.RECNO(), 1);  // CAJA
  EXPECT_FALSE(area.FOUND());  // a movement clears the found flag
  area.DBSKIP(-2);
  EXPECT_TRUE(area.BOF());
  EXPECT_EQ(area.RECNO(), 2);
}

TEST_P(Seeks, ASeekNeedsAControllingOrder) {
  WorkArea& area = open_user();
  area.ORDSETFOCUS(0);
  const auto error = error_of([&] { area.DBSEEK("1101", false); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->info().description, "No controlling order");
}

INSTANTIATE_TEST_SUITE_P(Stores, Seeks, testing::each_store(), testing::store_name);

// The description order as a Spanish reader expects it: accents and case do not count, Ñ
// comes right after N; a seek finds by the plain letters.
const std::vector<Account> kSpanish = {
    {"1101000000000000", cp("Camioneta")},   // 1
    {"1102000000000000", cp("Oro")},         // 2
    {"1103000000000000", cp("Ñandú")},       // 3
    {"1104000000000000", cp("Camión")},      // 4
    {"1105000000000000", cp("Nube")},        // 5
    {"1106000000000000", cp("CAJA CHICA")},  // 6
    {"1107000000000000", cp("Zeta")},        // 7
    {"1108000000000000", cp("ñu")},          // 8
};

class SpanishOrder : public StoreContract {
 protected:
  std::vector<Account> accounts() const override { return kSpanish; }
};

TEST_P(SpanishOrder, DescriptionsSortAndAreFoundAsSpanishReadersExpect) {
  WorkArea& area = open_user();
  area.ORDSETFOCUS("NOMCTA");
  std::vector<std::int64_t> seen;
  for (area.DBGOTOP(); !area.EOF_() && seen.size() <= kSpanish.size(); area.DBSKIP(1)) seen.push_back(area.RECNO());
  // CAJA CHICA, Camión, Camioneta, Nube, Ñandú, ñu, Oro, Zeta
  EXPECT_EQ(seen, (std::vector<std::int64_t>{6, 4, 1, 5, 3, 8, 2, 7}));
  const std::vector<SeekCase> cases = {
      {"NOMCTA", "caja", false, true, 6},        {"NOMCTA", "camion", false, true, 4},
      {"NOMCTA", cp("camioné"), false, true, 1}, {"NOMCTA", cp("ñ"), false, true, 3},
      {"NOMCTA", "nu", false, true, 5},          {"NOMCTA", "nz", true, false, 3},  // soft: Ñ comes after N…
      {"NOMCTA", cp("ñz"), true, false, 2},                                         // … and before O
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + cp437::to_utf8(c.value) + "'");
    EXPECT_EQ(area.DBSEEK(c.value, c.soft), c.found);
    EXPECT_EQ(area.RECNO(), c.recno);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, SpanishOrder, testing::each_store(), testing::store_name);

}  // namespace
}  // namespace catalogo::contract
