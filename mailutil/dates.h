// Dates of the utilities: packed dates (year << 16 | month << 8 | day, 0 = no date), shown
// and read through the dataset's date picture (the CONTROL record's 12 characters, such as
// "DD-MMM-YY" or "0MM/DD/YYYY"). The picture's letters are the first characters of strings
// 3991 (day), 3992 (month) and 3993 (year), D, M and Y when those are empty; a leading "0"
// asks for zero padding of one-digit numbers (else a blank pads them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dates.h"

namespace ql::mailutil {

// Today, in local time by the system clock.
std::uint32_t GetTodayDate();

constexpr std::uint32_t MakePackedDate(unsigned month, unsigned day, unsigned year) {
  return core::PackDate(year, month, day);
}
using core::DateDay;
using core::DateMonth;
using core::DateYear;

// The date as text by the picture: the first day letter writes the day, the first month
// letter the month's name (string 3679 + month, for display) when the letter stands again
// two places on ("MMM") or else its number, the first year letter the full year when the
// letter stands again two places on ("YYYY"), else its last two digits; later letters add
// nothing, other characters are copied. A zero date gives "".
std::string FormatPackedDate(std::uint32_t date, std::string_view picture);

// Reads a date typed by the picture's order of day, month and year: numbers from the end
// of the text backwards, a month name (the first three characters of strings 3680 to 3691)
// anywhere, a run of digits without separators split by the picture ("070395"), two-digit
// years 70 to 99 as 19xx and 00 to 69 as 20xx. Only the first 12 characters count; a text
// of blanks and zeros is no date (0). 0 with the date, or 200 (nothing stored) for a text
// that is no date: a part missing or 0, a month beyond 12, a day beyond its month, a date
// outside 1 March 1920 to 4 August 2099 (what a day number holds).
int ParseDatePicture(std::uint32_t& date, std::string_view text, std::string_view picture);

}  // namespace ql::mailutil
