// Dates. A packed date is year << 16 | month << 8 | day (0 = no date). In search patterns a
// month or day of 255 stands for any value and bit 7 (128) of the day marks the pattern as
// exact (shown with a trailing "!"). A day number counts the days since 1 March 1920 (day 0)
// in 16 bits, every fourth year a leap year (no century rule), so it reaches 4 August 2099.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ql::core {

constexpr std::uint32_t PackDate(unsigned year, unsigned month, unsigned day) {
  return (year << 16) | ((month & 0xFF) << 8) | (day & 0xFF);
}
constexpr unsigned DateYear(std::uint32_t date) { return date >> 16; }
constexpr unsigned DateMonth(std::uint32_t date) { return (date >> 8) & 0xFF; }
constexpr unsigned DateDay(std::uint32_t date) { return date & 0xFF; }

inline constexpr unsigned kAnyMonthOrDay = 255;
inline constexpr unsigned kExactMark = 0x80;

std::uint16_t DateToDays(std::uint32_t date);
std::uint32_t DaysToDate(std::uint16_t days);

// The date picture in force for ParseDateText (13 characters at most, the localised day,
// month and year letters; a leading "0" is skipped). Empty: the default "DD-MMM-YY" in the
// localised letters. The DOS build sets the dataset's picture at sign-on.
void SetDatePicture(std::string_view picture);

// Reads a date typed by a user: 0 (date written, 0 for an empty text), -1 invalid (nothing
// written) or -2 a "*" in the year (date written). Parts are runs of digits or "*" in the
// order of the picture; a month name (strings 3680..3691) may stand for the month; a
// trailing "!" marks the pattern exact and, like "*", turns off the calendar check.
int ParseDateText(std::uint32_t* date, std::string_view text);

// A date as it is shown: the picture in force walked letter by letter. The first day letter
// writes the day in two places, the first month letter the month name (strings 3680..3691,
// 3692 outside 1..12) when the letter two places further is a month letter too, else the
// month in two places, the first year letter the whole year likewise, else its last two
// digits; later letters add nothing, other characters are copied. A set picture that begins
// with "0" pads with zeros (the "0" is not shown), otherwise with blanks. Wildcards (255)
// show as "*", an exact mark as a trailing "!". A zero date is an empty text.
std::string FormatDateValue(std::uint32_t date);

// The search text of a date pattern: year, two-digit month or "*", two-digit day or "*",
// "!" when exact (1995*03!).
std::string FormatDatePattern(std::uint32_t pattern);

}  // namespace ql::core
