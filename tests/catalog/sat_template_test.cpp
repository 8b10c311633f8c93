// The SAT starting chart: numbers an accountant recognises, the classification by group, the
// project's list loading whole, and the list's faults named by line.
#include "catalog/sat_template.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "catalog/account.h"
#include "catalog/catcue.h"

namespace catalogo {
namespace {

TEST(SatTemplate, NumbersAndClassesFollowTheGroupingCode) {
  struct Case {
    const char* code;
    const char* number;
    const char* tipo;
    const char* subtipo;
    const char* naturaleza;
  };
  for (const auto& c : std::vector<Case>{
           {"101", "1101-0000-0000-0000", "Activo", "Circulante", "Deudora"},
           {"108", "1108-0000-0000-0000", "Activo", "Circulante", "Acreedora"},
           {"151", "1151-0000-0000-0000", "Activo", "Fijo", "Deudora"},
           {"171", "1171-0000-0000-0000", "Activo", "Fijo", "Acreedora"},
           {"184", "1184-0000-0000-0000", "Activo", "Diferido", "Deudora"},
           {"201", "2101-0000-0000-0000", "Pasivo", "Circulante", "Acreedora"},
           {"252", "2152-0000-0000-0000", "Pasivo", "Fijo", "Acreedora"},
           {"301", "3101-0000-0000-0000", "Capital", "Ninguno", "Acreedora"},
           {"402", "4102-0000-0000-0000", "Resultado", "Ingreso", "Deudora"},
           {"503", "5103-0000-0000-0000", "Resultado", "Costo", "Acreedora"},
           {"603", "6103-0000-0000-0000", "Resultado", "Gasto", "Deudora"},
           {"611", "6111-0000-0000-0000", "Resultado", "ISR / PTU", "Deudora"},
           {"702", "7102-0000-0000-0000", "Resultado", "Otros", "Acreedora"},
           {"899", "8199-0000-0000-0000", "Orden", "Ninguno", "Deudora"},
       }) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(account_number(template_number(c.code)), c.number);
    const TemplateClass kind = template_class(c.code);
    EXPECT_EQ(std::string(kind.tipo) + "/" + std::string(kind.subtipo) + "/" + std::string(kind.naturaleza),
              std::string(c.tipo) + "/" + c.subtipo + "/" + c.naturaleza);
  }
  EXPECT_EQ(account_number(template_number("102.02")), "1102-0002-0000-0000");
  EXPECT_THROW(template_number("102.02.01"), TemplateError);
  EXPECT_THROW(template_number("10"), TemplateError);
}

TEST(SatTemplate, TheProjectsListLoadsInAccountNumberOrder) {
  std::ifstream in(std::string(CATALOGO_DATA_DIR) + "/sat/plantilla-sat.txt");
  ASSERT_TRUE(in);
  SatTemplate chart(in, "plantilla-sat.txt");
  NewRecord record;
  std::string previous;
  int majors = 0;
  int accounts = 0;
  while (chart.next(record)) {
    ++accounts;
    EXPECT_EQ(record.recno, accounts);
    const Account account = account_of(catcue_table(), record.recno, record.deleted, record.values);
    const std::string number = account_number(account.segments);
    EXPECT_LT(previous, number);
    previous = number;
    if (level_number(account.segments) == 1) {
      ++majors;
      EXPECT_FALSE(account.tipo.empty()) << number;
    } else {
      EXPECT_TRUE(account.tipo.empty()) << number;
    }
  }
  EXPECT_EQ(accounts, 343);
  EXPECT_EQ(majors, 139);
}

TEST(SatTemplate, AFaultyLineIsNamed) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const auto& c : std::vector<Case>{
           {"# comment\n101;Caja\n999;Nada\n", "list, line 3: 999 is not a SAT grouping code"},
           {"101;Caja\n102.01;Bancos nacionales\n", "list, line 2: 102.01 does not follow its major account 102"},
           {"101 Caja\n", "list, line 1: not CODE;DESCRIPTION"},
           {"101;Una descripción mucho más larga que treinta\n",
            "list, line 1: the description is empty, too long or not code page 437 text"},
       }) {
    std::istringstream in(c.text);
    SatTemplate chart(in, "list");
    NewRecord record;
    try {
      while (chart.next(record)) {
      }
      ADD_FAILURE() << c.text;
    } catch (const TemplateError& fault) {
      EXPECT_EQ(std::string(fault.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace catalogo
