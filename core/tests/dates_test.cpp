/*
 * Checks the conversions between packed dates, 16-bit day numbers and text. Parsing and formatting
 * both follow the picture last given to SetDatePicture and the localised words in place, so those
 * tests share a fixture that supplies English words and resets the picture. An empty picture
 * stands for DD-MMM-YY. Parts of a date may be wildcards, packed as 255 and written as "*", and a
 * day may carry the exact mark, written as "!".
 */
#include "core/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tests/english_words.h"

namespace ql::core {
namespace {

// Day 0 is 1 March 1920. 31 December 1995 is 75 years of 365 days (27375), 18 leap days and 305
// days from 1 March, which gives 27698.
TEST(Dates, DayNumbers) {
  EXPECT_EQ(DateToDays(PackDate(1920, 3, 1)), 0);
  EXPECT_EQ(DateToDays(PackDate(1995, 12, 31)), 27698);
  EXPECT_EQ(DaysToDate(65535), PackDate(2099, 8, 4));
  EXPECT_EQ(DaysToDate(0), PackDate(1920, 3, 1));
  EXPECT_EQ(DaysToDate(DateToDays(PackDate(2000, 2, 29))), PackDate(2000, 2, 29));
  // The counter is wider than 16 bits; a std::uint16_t would wrap after 65535 and the loop would
  // not end.
  for (unsigned n = 0; n <= 65535; ++n) {
    std::uint32_t date = DaysToDate(static_cast<std::uint16_t>(n));
    ASSERT_EQ(DateToDays(date), n) << n;
  }
}

class ParseDateTest : public ::testing::Test {
 protected:
  // The picture outlives the test object, so the default is put back for the tests that follow.
  void TearDown() override { SetDatePicture(""); }
  testing::ScopedWords words_;
};

// Answer 0 is a good date, -1 a refusal and -2 a date whose year is a wildcard. Two-digit years
// turn at 70: "70" gives 1970 and "69" gives 2069. The exact mark lifts the check that the day
// exists, so 30 February passes only with "!".
TEST_F(ParseDateTest, DefaultPictureCases) {
  struct Row { const char* text; int answer; std::uint32_t date; };
  const Row rows[] = {
      {"311295", 0, PackDate(1995, 12, 31)},
      {"  31-12-95", 0, PackDate(1995, 12, 31)},
      {"3112", -1, 0},  // the day part is empty
      {"15 MAR 70", 0, PackDate(1970, 3, 15)},
      {"15 mar 69", 0, PackDate(2069, 3, 15)},
      {"15mar1995", 0, PackDate(1995, 3, 15)},
      {"15121995", 0, PackDate(1995, 12, 15)},
      {"3112 95", 0, PackDate(1995, 12, 31)},
      {"31 1295", 0, PackDate(1995, 12, 31)},
      {"", 0, 0},
      {"   ", 0, 0},
      {"30-02-95", -1, 0},  // no such day
      {"30-02-95!", 0, PackDate(1995, 2, 30 | kExactMark)},
      {"31-12-95!", 0, PackDate(1995, 12, 31 | kExactMark)},
      {"*-12-95", 0, PackDate(1995, 12, 255)},
      {"15-*-95", 0, PackDate(1995, 255, 15)},
      {"15-12-*", -2, PackDate(255, 12, 15)},
      {"00-12-95", -1, 0},
      {"32-12-95", -1, 0},
      {"15-13-95", -1, 0},
      {"1-2-3-4", -1, 0},
      {"1-2-1234567890123", -1, 0},
      {"15-12-10001", -1, 0},
      {"1-1-1900", -1, 0},  // before day 0
  };
  for (const Row& r : rows) {
    // The odd start value shows that a refused text leaves the output untouched, while answer -2
    // still stores the date.
    std::uint32_t date = 0xDEADBEEF;
    EXPECT_EQ(ParseDateText(&date, r.text), r.answer) << r.text;
    EXPECT_EQ(date, r.answer == -1 ? 0xDEADBEEF : r.date) << r.text;
  }
}

// A run of digits without separators is cut in the order of the picture: with the year first,
// "951231" is 95, 12, 31, and with the month first "12311995" is 12, 31, 1995.
TEST_F(ParseDateTest, PictureOrderSplitsRuns) {
  SetDatePicture("YYYY-MM-DD");
  std::uint32_t date = 0;
  EXPECT_EQ(ParseDateText(&date, "19951231"), 0);
  EXPECT_EQ(date, PackDate(1995, 12, 31));
  EXPECT_EQ(ParseDateText(&date, "951231"), 0);
  EXPECT_EQ(date, PackDate(1995, 12, 31));
  SetDatePicture("0MM/DD/YYYY");  // a leading 0 is skipped
  EXPECT_EQ(ParseDateText(&date, "12311995"), 0);
  EXPECT_EQ(date, PackDate(1995, 12, 31));
  EXPECT_EQ(ParseDateText(&date, "DEC 31 95"), 0);
  EXPECT_EQ(date, PackDate(1995, 12, 31));
}

TEST_F(ParseDateTest, LocalisedLettersChooseThePositions) {
  // The picture letters come from the first letters of the words for day, month and year, here T,
  // M and J.
  testing::ScopedWords german({{3991, "Tag"}, {3992, "Monat"}, {3993, "Jahr"}});
  SetDatePicture("JJJJ.MM.TT");
  std::uint32_t date = 0;
  EXPECT_EQ(ParseDateText(&date, "1995.12.31"), 0);
  EXPECT_EQ(date, PackDate(1995, 12, 31));
}

// Shown dates read back as the same date.
TEST_F(ParseDateTest, ShownDatesFollowThePicture) {
  // Numbers are padded with blanks unless the picture starts with 0: March shows as " 3" under
  // MM/DD/YY and as "03" under 0MM/DD/YYYY.
  struct Row { const char* picture; std::uint32_t date; const char* text; };
  const Row rows[] = {
      {"", PackDate(1995, 3, 7), " 7-Mar-95"},  // the default DD-MMM-YY
      {"", PackDate(2001, 12, 31), "31-Dec- 1"},
      {"0MM/DD/YYYY", PackDate(1995, 3, 7), "03/07/1995"},
      {"MM/DD/YY", PackDate(1995, 3, 7), " 3/ 7/95"},
      {"YYYY-MM-DD", PackDate(1995, 12, 31), "1995-12-31"},
      {"DD.MM.YYYY DD", PackDate(1995, 12, 31), "31.12.1995 "},  // a letter counts once
      {"", PackDate(1995, 13, 1), " 1-Read-95"},                  // no such month: 3692
      {"", PackDate(1995, 255, 255), " *- * -95"},
      {"", PackDate(255, 3, 7), " 7-Mar- *"},
      {"YYYY", PackDate(255, 3, 7), "   *"},
      {"", PackDate(1995, 3, 7 | kExactMark), " 7-Mar-95!"},
      {"", 0, ""},
  };
  for (const Row& r : rows) {
    SetDatePicture(r.picture);
    EXPECT_EQ(FormatDateValue(r.date), r.text) << r.picture << " " << r.date;
    std::uint32_t back = 0;
    // Only plain dates are read back. Wildcards, marked days and impossible months are left out; a
    // wildcard year, for one, would answer -2 instead of 0.
    if (r.date != 0 && DateMonth(r.date) <= 12 && DateDay(r.date) < kExactMark &&
        DateYear(r.date) != kAnyMonthOrDay) {
      EXPECT_EQ(ParseDateText(&back, r.text), 0) << r.text;
      EXPECT_EQ(back, r.date) << r.text;
    }
  }
  testing::ScopedWords german({{3991, "Tag"}, {3992, "Monat"}, {3993, "Jahr"}});
  SetDatePicture("TT.MM.JJJJ");
  EXPECT_EQ(FormatDateValue(PackDate(1995, 3, 7)), " 7. 3.1995");
}

// The pattern runs year, month and day together with zero padding, and one "*" replaces a whole
// wildcard part, so any day of January 2001 is "200101*".
TEST(Dates, PatternText) {
  EXPECT_EQ(FormatDatePattern(PackDate(1995, 255, 3 | kExactMark)), "1995*03!");
  EXPECT_EQ(FormatDatePattern(PackDate(1995, 12, 31)), "19951231");
  EXPECT_EQ(FormatDatePattern(PackDate(2001, 1, 255)), "200101*");
}

}  // namespace
}  // namespace ql::core
