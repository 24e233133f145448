// Character cells and pixels: fixed cells for a window handle, and the cell sizes and
// rounding modes a text window's type and the program state choose.
#include <gtest/gtest.h>

#include "previewer/cell_metrics.h"

namespace ql::previewer {
namespace {

// Wide cells 13 x 21, plain cells 9 x 18 (the system font's 8 x 16).
constexpr CellSizes kSizes{13, 21, 9, 18};

// One row of the table: a request and the number ConvertCells must give for it. The name becomes
// part of the gtest case name, so it has to be unique in the table and a valid piece of an
// identifier.
struct MetricCase {
  const char* name;
  CellRequest request;
  int expected;
};

class CellMetricsTest : public ::testing::TestWithParam<MetricCase> {};

TEST_P(CellMetricsTest, Converts) { EXPECT_EQ(GetParam().expected, ConvertCells(GetParam().request, kSizes)); }

// Sets neither fixed nor the text window fields; they stay as CellRequest itself sets them, which
// the NoWindow and Special cases rely on.
CellRequest Request(int value, bool rows, bool toCells) {
  CellRequest r;
  r.value = value;
  r.rows = rows;
  r.toCells = toCells;
  return r;
}
CellRequest Fixed(int value, bool rows, bool toCells) {
  CellRequest r = Request(value, rows, toCells);
  r.fixed = true;
  return r;
}
CellRequest InWindow(int value, bool rows, bool toCells, int type, int state) {
  CellRequest r = Request(value, rows, toCells);
  r.hasTextWindow = true;
  r.windowType = type;
  r.programState = state;
  return r;
}

// Fixed columns are 8 pixels, neither of the widths in kSizes, so 10 give 80. Pixels to cells
// drops the remainder: 95 / 9 is 10. In state 41 a window of type 1 counts its first row as 18
// pixels and later ones as 21, so 3 rows give 60 and 40 pixels give 43 / 21 = 2. The value -2
// means one row and -3 three; in that window -2 takes the wide height, 21, while -3 stays at 3 *
// 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellMetricsTest,
    ::testing::Values(
        MetricCase{"WindowHandleColumns", Fixed(10, false, false), 80},
        MetricCase{"WindowHandleRows", Fixed(3, true, false), 54},
        MetricCase{"WindowHandlePixelsToRows", Fixed(40, true, true), 2},
        MetricCase{"NoWindowPlainColumns", Request(10, false, false), 90},
        MetricCase{"NoWindowPlainRows", Request(2, true, false), 36},
        MetricCase{"NoWindowPixelsToColumns", Request(95, false, true), 10},
        MetricCase{"SpecialOneRow", Request(-2, true, false), 18},
        MetricCase{"SpecialThreeRows", Request(-3, true, false), 54},
        MetricCase{"ProfileScreenIsWide", InWindow(10, false, false, 1, 16), 130},
        MetricCase{"State41RowsOfTypeOneRoundUp", InWindow(3, true, false, 1, 41), 18 + 21 * 2},
        MetricCase{"State41RowsOfTypeOneNone", InWindow(0, true, false, 1, 41), 0},
        MetricCase{"State41PixelsToRowsOfTypeOne", InWindow(40, true, true, 1, 41), (40 + 21 - 18) / 21},
        MetricCase{"State41SpecialRowsAreFixed", InWindow(-3, true, false, 1, 41), 54},
        MetricCase{"State41SpecialOneRowIsWide", InWindow(-2, true, false, 1, 41), 21},
        MetricCase{"OtherTypeColumnsAreFixed", InWindow(10, false, false, 5, 16), 80},
        MetricCase{"OtherTypePlainRowsArePlain", InWindow(2, true, false, 5, 16), 36},
        MetricCase{"TypeTwelveIsPlain", InWindow(10, false, false, 12, 41), 90}),
    [](const ::testing::TestParamInfo<MetricCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ql::previewer
