// ESTADO: the record-status indicator for a marked and an unmarked record.
#include "maintenance/estado.h"

#include <gtest/gtest.h>

#include "support/catalogue_fixture.h"
#include "support/frame_text.h"

namespace catalogo {
namespace {

using testing::Account;
using testing::TempCatalogue;
using testing::TestRuntime;

TEST(ESTADO, TellsWhetherTheCurrentRecordIsMarked) {
  const Account kept{"1101", "0000", "0000", "0000", "Caja", "", "", ""};
  const Account gone{"1102", "0000", "0000", "0000", "Borrada", "", "", "", true};
  // The order of this list fixes the record numbers used below: kept becomes record 1, gone record
  // 2.
  TempCatalogue catalogue({kept, gone});
  TestRuntime runtime;
  WorkArea& area = runtime.open(catalogue);
  runtime.console.SETCOLOR("W+/B");
  area.DBGOTO(2);  // the marked record
  ESTADO(runtime.rt);
  EXPECT_EQ(testing::cells_text(runtime.console.frame(), 5, 63, 11), "< Borrada >");
  // W+/B as an attribute byte: blue background 1 in the high nibble, bright white F in the low
  // one.
  EXPECT_TRUE(testing::all_attr(runtime.console.frame(), 5, 63, 11, 0x1F)) << "in the current colour";
  area.DBGOTO(1);
  ESTADO(runtime.rt);
  // The leading space pads this to the same 11 cells as "< Borrada >", so nothing of the earlier
  // text remains.
  EXPECT_EQ(testing::cells_text(runtime.console.frame(), 5, 63, 11), " < Activa >");
}

}  // namespace
}  // namespace catalogo
