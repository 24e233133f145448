// The scroll arithmetic stays in range whatever the window size and the text length.
#include <gtest/gtest.h>

#include "previewer/scroll_arithmetic.h"

namespace ql::previewer {
namespace {

TEST(ScrollArithmeticTest, LinesPerPageStayBetweenOneAndAHundred) {
  EXPECT_EQ(ClampLinesPerPage(-3), 1);
  EXPECT_EQ(ClampLinesPerPage(0), 1);
  EXPECT_EQ(ClampLinesPerPage(23), 23);
  EXPECT_EQ(ClampLinesPerPage(250), 100);
}

TEST(ScrollArithmeticTest, RangeAndPositionFitTheScrollBar) {
  EXPECT_EQ(ScrollMaximumFor(9600, 23, 0), 6);            // 60 bytes a line before any sample
  EXPECT_EQ(ScrollMaximumFor(9600, 0, 30), 320);          // no division by zero
  EXPECT_EQ(ScrollMaximumFor(0xFFFFFFFFu, 1, 1), 32767);  // cut to the 16-bit range
  EXPECT_EQ(RescaledScrollPosition(5, 10, 20), 10);
  EXPECT_EQ(RescaledScrollPosition(5, 0, 20), 100);
  EXPECT_EQ(RescaledScrollPosition(32767, 1, 32767), 32767);
  EXPECT_EQ(ScrollPositionOf(500, 1000, 20), 10);
  EXPECT_EQ(ScrollPositionOf(-5, 1000, 20), 0);
  EXPECT_EQ(ScrollPositionOf(0xFFFFFFFFLL, 0xFFFFFFFFu, 32767), 32767);
  EXPECT_EQ(NextMeanLineLength(0, 0, 40), 40);
  EXPECT_EQ(NextMeanLineLength(40, 1, 20), 30);
}

}  // namespace
}  // namespace ql::previewer
