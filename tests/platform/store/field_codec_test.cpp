// Field values at the store boundary (both backends use these): texts to and from UTF-8 at
// their width, balances to canonical text and back from what other programs write, values
// fitted to their field for a write and checked for a load, keys and seek values folded alike.
#include "platform/store/field_codec.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/catcue.h"
#include "platform/common/cp437.h"
#include "platform/store/key_fold.h"
#include "platform/store/store_errors.h"

namespace catalogo {
namespace {

std::string cp(const char* utf8) { return cp437::from_utf8(utf8); }

TEST(FieldCodec, TextsAreStoredWithoutTheirPaddingAndReadAtTheirWidth) {
  struct Case {
    std::string program;  // code page 437
    int width;
    std::string stored;  // UTF-8
    std::string read;    // code page 437
  };
  const Case cases[] = {
      {"Capital   ", 10, "Capital", "Capital   "},
      {"Capital", 10, "Capital", "Capital   "},
      {"  Caja", 10, "  Caja", "  Caja    "},
      {cp("Depreciación"), 30, "Depreciación", cp("Depreciación") + std::string(18, ' ')},
      {"abcdefghijkl", 4, "abcd", "abcd"},
      {"", 4, "", "    "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const FieldDef field{"TEXTO", FieldType::Character, c.width};
    std::string stored = "what was there";
    value_to_store(field, c.program, stored);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(std::get<std::string>(value_from_store(field, c.stored)), c.read);
  }
  // What other programs store: longer texts cut, characters without a form read as "?".
  EXPECT_EQ(text_from_store("Cuenta 𝄞 € ✓", 12), "Cuenta ? ? ?");
  EXPECT_EQ(text_from_store("Una descripción de cuarenta caracteres..", 30), cp("Una descripción de cuarenta ca"));
}

TEST(FieldCodec, BalancesAreStoredAsCanonicalDecimalText) {
  struct Case {
    Decimal value;
    int scale;
    const char* stored;
  };
  const Case cases[] = {
      {Decimal(0, 2), 2, "0.00"},
      {Decimal(5, 2), 2, "0.05"},
      {Decimal(-5, 2), 2, "-0.05"},
      {Decimal(123456, 2), 2, "1234.56"},
      {Decimal(-123456, 2), 2, "-1234.56"},
      {Decimal(99999999999999999, 2), 2, "999999999999999.99"},
      {Decimal(7, 0), 2, "7.00"},
      {Decimal(12345, 3), 2, "12.35"},
      {Decimal(12, 0), 0, "12"},
      {Decimal(0, 0), 0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decimal_to_store(c.value, c.scale), c.stored);
    std::string reused = "a longer text left from before";
    decimal_to_store(c.value, c.scale, reused);
    EXPECT_EQ(reused, c.stored);
  }
}

TEST(FieldCodec, BalancesWrittenByOtherProgramsAreReadLeniently) {
  struct Case {
    const char* stored;
    Decimal read;
  };
  const Case cases[] = {
      {"1234.56", Decimal(123456, 2)},
      {"-0.05", Decimal(-5, 2)},
      {"100", Decimal(10000, 2)},
      {"12.5", Decimal(1250, 2)},
      {" 7 ", Decimal(700, 2)},
      {"1.005", Decimal(101, 2)},
      {"1.5e3", Decimal(150000, 2)},
      {"12abc", Decimal(1200, 2)},
      {"abc", Decimal(0, 2)},
      {"", Decimal(0, 2)},
      {"1e300", Decimal(0, 2)},
      // The canonical text and the near misses of it.
      {"0.00", Decimal(0, 2)},
      {"-12.34", Decimal(-1234, 2)},
      {"999999999999999.99", Decimal(99999999999999999, 2)},
      {"1.2.3", Decimal(120, 2)},
      {".50", Decimal(50, 2)},
      {"-", Decimal(0, 2)},
      {"12.3 ", Decimal(1230, 2)},
      {"1-2.34", Decimal(100, 2)},
  };
  for (const auto& c : cases) {
    const Decimal read = decimal_from_store(c.stored, 2);
    EXPECT_EQ(read, c.read) << c.stored;
    EXPECT_EQ(read.scale(), 2) << c.stored;
  }
}

TEST(FieldCodec, ValuesAreFittedToTheirField) {
  const TableDef& table = catcue_table();
  const int tipo = table.field_index("TIPO");
  const int iniene = table.field_index("INIENE");
  EXPECT_EQ(std::get<std::string>(fit_to_field(table, tipo, std::string("Capital"))), "Capital   ");
  EXPECT_EQ(std::get<std::string>(fit_to_field(table, tipo, std::string("Resultados y otros"))), "Resultados");
  EXPECT_EQ(std::get<Decimal>(fit_to_field(table, iniene, Decimal(5, 0))).scale(), 2);
  EXPECT_EQ(std::get<Decimal>(fit_to_field(table, iniene, Decimal(99999999999999999, 2))),
            Decimal(99999999999999999, 2));

  struct Refusal {
    int field;
    FieldValue value;
    const char* description;
  };
  const Refusal refusals[] = {
      {iniene, Decimal(1000000000000000, 0), "Data width error"},
      {iniene, Decimal(-1000000000000000, 0), "Data width error"},
      {iniene, std::string("12"), "Data type error"},
      {tipo, Decimal(1, 0), "Data type error"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.description);
    try {
      fit_to_field(table, r.field, r.value);
      ADD_FAILURE() << "not refused";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.info().description, r.description);
      EXPECT_FALSE(error.info().can_retry);
      EXPECT_FALSE(error.info().can_default);
    }
    EXPECT_THROW(check_load_value(table, r.field, r.value), RuntimeError);
  }
  // A load cuts nothing: a text longer than its field is refused, trailing blanks aside.
  EXPECT_THROW(check_load_value(table, tipo, std::string("Resultados y otros")), RuntimeError);
  EXPECT_NO_THROW(check_load_value(table, tipo, std::string("Capital            ")));
  EXPECT_NO_THROW(check_load_value(table, iniene, Decimal(5, 0)));
}

TEST(FieldCodec, KeysAndSeekValuesAreFoldedAlike) {
  const TableDef& table = catcue_table();
  std::vector<FieldValue> values(table.fields.size(), FieldValue(std::string()));
  values[table.field_index("CUENTA")] = std::string("11");
  values[table.field_index("SUBCUENTA")] = std::string("0001");
  values[table.field_index("DESCRIPCIO")] = cp("Peña Güemes, Ángel");
  EXPECT_EQ(order_key(table, kOrderNumcuenta, values), "11  0001        ");
  EXPECT_EQ(order_key(table, kOrderNomcta, values),
            "PEN\x7F"
            "A GUEMES, ?NGEL" +
                std::string(12, ' '));
  EXPECT_EQ(seek_key(table, kOrderNomcta, cp("peña güe")),
            "PEN\x7F"
            "A GUE");
  EXPECT_EQ(seek_key(table, kOrderNumcuenta, "11000001000000009999"), "1100000100000000");
  EXPECT_EQ(seek_key(table, kOrderNumcuenta, "abc"), "abc");  // account numbers are not folded
}

// Every letter of code page 437 folds to a plain capital (Ñ to N and DEL), once and for all;
// every other character stays as it is.
TEST(KeyFold, EveryLetterOfCodePage437FoldsToAPlainCapital) {
  for (int byte = 1; byte < 256; ++byte) {
    const char32_t c = cp437::to_unicode(static_cast<std::uint8_t>(byte));
    std::string utf8;
    cp437::append_utf8(utf8, c);
    const std::string key = fold_utf8(utf8);
    SCOPED_TRACE(utf8);
    const bool letter = (c >= U'a' && c <= U'z') || (c >= U'À' && c <= U'ÿ' && c != U'×' && c != U'÷' && c != U'ß');
    if (c == U'ñ' || c == U'Ñ') {
      EXPECT_EQ(key, "N\x7F");
    } else if (letter) {
      EXPECT_TRUE(!key.empty() && std::all_of(key.begin(), key.end(), [](char k) { return k >= 'A' && k <= 'Z'; }))
          << key;
    } else {
      EXPECT_EQ(key, utf8);
    }
    EXPECT_EQ(fold_utf8(key), key);
  }
  EXPECT_EQ(fold_utf8("caja ÑANDÚ niño Güemes ÉPOCA Ærø"),
            "CAJA N\x7F"
            "ANDU NIN\x7FO GUEMES EPOCA AERø");
  EXPECT_EQ(fold_utf8("\xff\xfe bad"), "\xff\xfe BAD");  // bytes that are not UTF-8 are kept
}

// The keys' bytes give the order a Spanish reader expects.
TEST(KeyFold, KeysSortInSpanishOrder) {
  const std::vector<std::string> spanish = {"Camión", "Camioneta", "caña", "cañada", "Cazo",  "Nube",
                                            "Ñandú",  "ñu",        "Oro",  "Zeta",   "zócalo"};
  std::vector<std::string> sorted = spanish;
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return fold_utf8(a) < fold_utf8(b); });
  EXPECT_EQ(sorted, spanish);
  EXPECT_TRUE(fold_utf8("CAJA CHICA").starts_with(fold_utf8("caja")));
  EXPECT_TRUE(fold_utf8("Camión").starts_with(fold_utf8("camion")));
}

}  // namespace
}  // namespace catalogo
