// Dates shown and read through a date picture, with the English strings' letters and month
// names.
#include <gtest/gtest.h>

#include "mailutil/dates.h"
#include "mailutil/result_codes.h"
#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

using Dates = MailutilTest;

// A leading "0" in the picture pads day and month with zeros instead of blanks. A single "D" at
// the end writes nothing, though the "." before it stays, and date 0 gives an empty text.
TEST_F(Dates, FormatFollowsThePicture) {
  OpenDataDataset();
  const std::uint32_t march7 = MakePackedDate(3, 7, 1995);
  struct Case {
    const char* picture;
    std::uint32_t date;
    const char* text;
  } cases[] = {
      {"0MM/DD/YYYY", march7, "03/07/1995"},
      {"MM/DD/YY", march7, " 3/ 7/95"},
      {"DD-MMM-YY", march7, " 7-March-95"},
      {"YYYY.MM.DD.D", MakePackedDate(12, 31, 2001), "2001.12.31."},
      {"DD-MM-YY", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPackedDate(c.date, c.picture), c.text) << c.picture;
}

// The picture sets the order of the parts, while the text may use other separators or none:
// "070395" reads as 7 March under "DDMMYY". Two-digit years turn at 70, so 69 is 2069 and 70 is
// 1970. Blanks and zeros alone are accepted as date 0.
TEST_F(Dates, ParseReadsThePicturesOrderAndRefusesDatesThatDoNotExist) {
  OpenDataDataset();
  // MakePackedDate takes the month first, whatever order the picture has.
  const std::uint32_t march7 = MakePackedDate(3, 7, 1995);
  struct Case {
    const char* text;
    const char* picture;
    int result;
    std::uint32_t date;
  } cases[] = {
      {"07-Mar-95", "DD-MMM-YY", kResultOk, march7},
      {"07-March-95", "DD-MMM-YY", kResultOk, march7},
      {"070395", "DDMMYY", kResultOk, march7},
      {"03071995", "MMDDYYYY", kResultOk, march7},
      {"7/3/1995", "DD/MM/YYYY", kResultOk, march7},
      {" 3/ 7/95", "0MM/DD/YY", kResultOk, march7},
      {"Mar 7 95", "MMM DD YY", kResultOk, march7},
      {"1/1/69", "DD/MM/YY", kResultOk, MakePackedDate(1, 1, 2069)},
      {"1/1/70", "DD/MM/YY", kResultOk, MakePackedDate(1, 1, 1970)},
      {"29/2/96", "DD/MM/YY", kResultOk, MakePackedDate(2, 29, 1996)},
      {"07/03/95    x", "DD/MM/YY", kResultOk, march7},  // the first 12 characters
      {"  00 00 ", "DD/MM/YY", kResultOk, 0},
      {"31/13/95", "DD/MM/YY", kResultFail, 1},
      {"0/3/95", "DD/MM/YY", kResultFail, 1},
      {"3/95", "DD/MM/YY", kResultFail, 1},
      {"31/4/95", "DD/MM/YY", kResultFail, 1},   // April has 30 days
      {"29/2/95", "DD/MM/YY", kResultFail, 1},
      {"1/1/1919", "DD/MM/YYYY", kResultFail, 1},  // before day number 0
      {"5/8/2099", "DD/MM/YYYY", kResultFail, 1},  // after the last day number
      {"4/8/2099", "DD/MM/YYYY", kResultOk, MakePackedDate(8, 4, 2099)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The preset 1 differs from every accepted result, including 0, so an unchanged 1 proves that
    // a refused text stored nothing.
    std::uint32_t date = 1;
    EXPECT_EQ(ParseDatePicture(date, c.text, c.picture), c.result);
    EXPECT_EQ(date, c.date) << "a refused text stores nothing";
  }
}

}  // namespace
}  // namespace ql::mailutil::testing
