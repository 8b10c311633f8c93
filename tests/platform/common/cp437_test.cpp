// Code page 437 and UTF-8: every byte has a glyph and comes back, and what code page 437
// cannot hold becomes "?".
#include "platform/common/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace catalogo {
namespace {

// Byte 0 is left out of the loop because it does not round-trip: it shows as a blank, and a blank
// reads back as 0x20.
TEST(Cp437, EveryByteComesBackThroughUtf8) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // Starts as true so that the check below passes only if from_utf8 clears the flag itself when
    // nothing was lost.
    bool lossy = true;
    EXPECT_EQ(cp437::from_utf8(cp437::to_utf8(byte), &lossy), byte) << b;
    EXPECT_FALSE(lossy) << b;
  }
  // Byte 0 shows as a blank and reads back as one.
  EXPECT_EQ(cp437::to_utf8(std::string(1, '\0')), " ");
  EXPECT_EQ(cp437::from_utf8(cp437::to_utf8(std::string(1, '\0'))), " ");
}

// One long text puts characters of one, two and three UTF-8 bytes side by side, so a step of the
// wrong length would spoil its neighbours, which the byte-by-byte test cannot show.
TEST(Cp437, AllBytesInOneTextComeBack) {
  std::string all;
  for (int b = 1; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(cp437::from_utf8(cp437::to_utf8(all)), all);
}

TEST(Cp437, GlyphsOfTheBytesTheScreensUse) {
  struct Case {
    unsigned char byte;
    char32_t code_point;
  };
  const Case cases[] = {
      {0x01, U'☺'}, {0x07, U'•'}, {0x11, U'◄'}, {0x12, U'↕'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x7F, U'⌂'}, {0x82, U'é'},
      {0xA0, U'á'}, {0xA1, U'í'}, {0xA2, U'ó'}, {0xA3, U'ú'}, {0xA4, U'ñ'}, {0xA5, U'Ñ'}, {0xA8, U'¿'}, {0xAD, U'¡'},
      {0xB3, U'│'}, {0xC4, U'─'}, {0xDB, U'█'}, {0xBA, U'║'}, {0xB9, U'╣'}, {0xCC, U'╠'}, {0xCA, U'╩'}, {0xCB, U'╦'},
      {0xB6, U'╢'}, {0xB7, U'╖'}, {0xC7, U'╟'}, {0xD6, U'╓'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
      {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'}, {0xCD, U'═'}, {0x00, U' '}, {0x20, U' '}, {0xFF, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437::to_unicode(c.byte), c.code_point) << int(c.byte);
    // Bytes 0x00 and 0x20 both show as U+0020, so the way back can give only one of them. The 0x20
    // row requires that it be 0x20, and byte 0 is checked in one direction only.
    if (c.byte != 0) {
      EXPECT_EQ(cp437::from_unicode(c.code_point), c.byte) << int(c.byte);
    }
  }
}

TEST(Cp437, SpanishTextFromUtf8) {
  // The expected bytes are split into several literals because a hex escape takes in every hex
  // digit that follows: "\xA8A" would be read as one escape, not as 0xA8 and then the letter A.
  EXPECT_EQ(cp437::from_utf8("¿Añadir cuentas? ¡Sí! Ñu É"),
            "\xA8"
            "A\xA4"
            "adir cuentas? \xAD"
            "S\xA1! \xA5u \x90");
  EXPECT_EQ(cp437::to_utf8("\xA8"
                           "Desea darla de Baja ?"),
            "¿Desea darla de Baja ?");
}

// Two code points can share a byte: U+0007 and the bullet U+2022 both give 0x07. The way back
// yields the glyph, so a control character does not survive a trip through to_unicode.
TEST(Cp437, ControlCharactersMapToTheirOwnBytes) {
  EXPECT_EQ(cp437::from_unicode(0x07), 0x07);
  EXPECT_EQ(cp437::from_unicode(0x1B), 0x1B);
  EXPECT_EQ(cp437::from_unicode(0x7F), 0x7F);
}

TEST(Cp437, WhatCannotBeHeldBecomesAQuestionMark) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"euro sign", "1€", "1?"},
      {"cjk", "中a", "?a"},
      {"emoji", "x😀y", "x?y"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"byte that starts nothing", "\xFF", "?"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"cut short at the end", "ab\xE2\x94", "ab?"},
  };
  for (const Case& c : cases) {
    // Starts as false, the opposite of the round-trip test, so the flag must really be set.
    bool lossy = false;
    EXPECT_EQ(cp437::from_utf8(c.utf8, &lossy), c.expected) << c.name;
    EXPECT_TRUE(lossy) << c.name;
  }
  EXPECT_FALSE(cp437::from_unicode(0x20AC).has_value());
}

TEST(Cp437, DecodeOneCharacter) {
  struct Case {
    std::string in;
    char32_t code_point;
    std::size_t length;
  };
  // Length 0 means that the text ends before a character is complete, so there is nothing to step
  // over yet. U+FFFD with length 1 means a bad byte to skip: in "\xC3(" only the 0xC3 is consumed,
  // and the "(" is left to be read next.
  const Case cases[] = {
      {"A", U'A', 1},      {"ñx", U'ñ', 2},
      {"═", U'═', 3},      {"😀", 0x1F600, 4},
      {"\xE2\x95", 0, 0},  {"\xC3", 0, 0},
      {"\x80", 0xFFFD, 1}, {"\xC3(", 0xFFFD, 1},
      {"", 0, 0},          {"\xF4\x90\x80\x80", 0xFFFD, 1},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    const auto step = cp437::decode_utf8(c.in);
    EXPECT_EQ(step.code_point, c.code_point) << c.in;
    EXPECT_EQ(step.length, c.length) << c.in;
  }
}

}  // namespace
}  // namespace catalogo
