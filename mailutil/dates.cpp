/*
 * Turns packed dates into text and typed text into packed dates, both steered by a picture whose
 * letters are localised. FormatPackedDate walks the picture from left to right. ParseDatePicture
 * first numbers the parts by their order in the picture, takes out a month name if there is one,
 * then assigns the numbers found from the end of the text backwards, and checks the whole date
 * before storing it.
 */
#include "mailutil/dates.h"

#include <array>
#include <cctype>
#include <utility>

#include "mailutil/format.h"
#include "mailutil/library_text.h"
#include "mailutil/localised_words.h"
#include "mailutil/result_codes.h"
#include "platform/clock/clock.h"

namespace ql::mailutil {
namespace {

constexpr std::size_t kMaxPictureText = 12;
constexpr std::size_t kMaxDateText = 12;
constexpr std::size_t kMonthNameRoom = 4;  // three characters and the terminator
constexpr std::uint32_t kFirstDayNumberDate = core::PackDate(1920, 3, 1);
constexpr std::uint32_t kLastDayNumberDate = core::PackDate(2099, 8, 4);

struct PictureLetters {
  char day;
  char month;
  char year;
};

PictureLetters Letters() {
  return {LocalisedLetter(string_id::kDayLetter, 'D'), LocalisedLetter(string_id::kMonthLetter, 'M'),
          LocalisedLetter(string_id::kYearLetter, 'Y')};
}

// The picture without its zero-padding mark, and whether it had one.
std::string_view PictureBody(std::string_view picture, bool& zeroPadded) {
  // The cut comes before the mark is removed, so a leading "0" uses up one of the 12 characters.
  picture = picture.substr(0, kMaxPictureText);
  zeroPadded = !picture.empty() && picture[0] == '0';
  if (zeroPadded) picture.remove_prefix(1);
  return picture;
}

// Tells a long form from a short one at the letter's first place: in "MMM" the letter stands again
// at i + 2, in "MM/DD" a "/" does.
bool LetterAgainTwoOn(std::string_view picture, std::size_t i, char letter) {
  return i + 2 < picture.size() && picture[i + 2] == letter;
}

// The month must be 1 to 12, as it indexes the table; ParseDatePicture tests that before calling.
unsigned DaysInMonth(unsigned month, unsigned year) {
  static constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Every fourth year is a leap year within the years a day number reaches.
  return month == 2 && year % 4 == 0 ? 29 : kDays[month - 1];
}

// The parts of a date in the picture's order: position 1, 2, 3 of each letter (0: absent).
struct PartPositions {
  int day = 0;
  int month = 0;
  int year = 0;
  int count = 0;
};

PartPositions PositionsOf(std::string_view picture, const PictureLetters& letters) {
  PartPositions at;
  for (char c : picture) {
    int* slot = c == letters.day ? &at.day : c == letters.month ? &at.month : c == letters.year ? &at.year : nullptr;
    // A letter's first appearance sets its position and repeats are passed over: "DD-MMM-YY" gives
    // day 1, month 2, year 3.
    if (slot != nullptr && *slot == 0) *slot = ++at.count;
  }
  return at;
}

// Removes the first month name found and answers its month, or 0.
unsigned TakeMonthName(std::string& text) {
  for (unsigned month = 1; month <= 12; ++month) {
    const std::string name =
        UpperText(GetUtilityString(string_id::kMonthNameBase + static_cast<int>(month), 0, kMonthNameRoom, "", nullptr));
    // An empty name would be found at the start of any text and make it that month.
    if (name.empty()) continue;
    const std::size_t at = text.find(name);
    if (at == std::string::npos) continue;
    // Only the three letters go, so digits on both sides close up: "03JUL95" becomes "0395".
    text.erase(at, 3);
    return month;
  }
  return 0;
}

bool ToNumber(std::string_view digits, unsigned& value) {
  // Four digits at most, enough for a full year; a longer run is refused rather than cut.
  if (digits.empty() || digits.size() > 4) return false;
  value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::uint32_t GetTodayDate() {
  const std::tm now = clock::LocalTime();
  // The C library counts years from 1900 and months from 0: July 1995 arrives as 95 and 6.
  return core::PackDate(static_cast<unsigned>(now.tm_year + 1900), static_cast<unsigned>(now.tm_mon + 1),
                        static_cast<unsigned>(now.tm_mday));
}

std::string FormatPackedDate(std::uint32_t date, std::string_view picture) {
  const PictureLetters letters = Letters();
  bool zeroPadded = false;
  picture = PictureBody(picture, zeroPadded);
  if (date == 0) return {};
  // 3 July 1995 comes out as "07/03/1995" under "0MM/DD/YYYY" and as " 7/ 3/1995" without the
  // leading zero.
  const auto number = [&](unsigned value) { return FormatText(zeroPadded ? "%02u" : "%2u", value); };
  const unsigned day = DateDay(date), month = DateMonth(date), year = DateYear(date);
  bool dayDone = false, monthDone = false, yearDone = false;
  std::string out;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c == letters.day) {
      if (!std::exchange(dayDone, true)) out += number(day);
    } else if (c == letters.month) {
      if (std::exchange(monthDone, true)) continue;
      if (LetterAgainTwoOn(picture, i, letters.month) && month >= 1 && month <= 12)
        out += GetUtilityString(string_id::kMonthNameBase + static_cast<int>(month), kStringForDisplay, 0, "", nullptr);
      else
        out += number(month);
    } else if (c == letters.year) {
      if (std::exchange(yearDone, true)) continue;
      out += LetterAgainTwoOn(picture, i, letters.year) ? FormatText("%u", year) : number(year % 100);
    } else {
      out += c;
    }
  }
  return out;
}

int ParseDatePicture(std::uint32_t& date, std::string_view given, std::string_view picture) {
  given = given.substr(0, kMaxDateText);
  if (given.find_first_not_of(" 0") == std::string_view::npos) {
    date = 0;
    return kResultOk;
  }
  const PictureLetters letters = Letters();
  bool zeroPadded = false;
  PartPositions at = PositionsOf(PictureBody(picture, zeroPadded), letters);
  std::string text = UpperText(given.substr(given.find_first_not_of(' ')));
  unsigned day = 0, month = 0, year = 0;
  int remaining = at.count;
  if (at.month != 0 && (month = TakeMonthName(text)) != 0) {
    // With the month gone, a day that followed it moves up one place: under "MMM DD YYYY" the day
    // goes from 2 to 1. The year needs no such step, as store takes it for whatever is neither day
    // nor month.
    if (at.month < at.day) --at.day;
    at.month = 0;
    --remaining;
    // Leading blanks would keep a run of digits from starting at 0, the sign below that it must be
    // split: "JUL 0395" has to become "0395".
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  }
  const auto store = [&](int position, unsigned value) {
    (position == at.day ? day : position == at.month ? month : year) = value;
  };
  std::size_t end = text.size();
  while (remaining > 0) {
    while (end > 0 && !IsDigit(text[end - 1])) --end;
    // The digits ran out while parts are still missing.
    if (end == 0) return kResultFail;
    std::size_t start = end;
    while (start > 0 && IsDigit(text[start - 1])) --start;
    std::string_view digits = std::string_view(text).substr(start, end - start);
    end = start;
    if (start == 0 && remaining > 1) {
      // One run of digits without separators holds the remaining parts side by side.
      const std::size_t yearWidth = digits.size() > (month != 0 ? 4u : 6u) ? 4 : 2;
      // Cuts parts off the right end and leaves the first part to the code below. "070395" under
      // month, day, year gives year 95, day 03, and month 07 remains. More than 6 digits, or more
      // than 4 after a month name, mean a four-digit year: "03JUL1995" leaves "031995", so year
      // 1995 and day 03.
      for (; remaining > 1; --remaining) {
        const bool isYear = remaining != at.day && remaining != at.month;
        // When the run is used up the width becomes 0, and ToNumber refuses the empty piece.
        const std::size_t width = std::min(isYear ? yearWidth : 2, digits.size());
        unsigned value = 0;
        if (!ToNumber(digits.substr(digits.size() - width), value)) return kResultFail;
        store(remaining, value);
        digits.remove_suffix(width);
      }
    }
    unsigned value = 0;
    if (!ToNumber(digits, value)) return kResultFail;
    store(remaining, value);
    --remaining;
  }
  // The month is checked here because DaysInMonth uses it as an index.
  if (day == 0 || month == 0 || year == 0 || month > 12) return kResultFail;
  if (year < 100) year += year >= 70 ? 1900 : 2000;
  if (day > DaysInMonth(month, year)) return kResultFail;
  const std::uint32_t packed = core::PackDate(year, month, day);
  // Year, month and day stand from high to low bits, so comparing the packed numbers compares the
  // dates. This also refuses 29 February 1900, which the simple leap year rule lets through.
  if (packed < kFirstDayNumberDate || packed > kLastDayNumberDate) return kResultFail;
  date = packed;
  return kResultOk;
}

}  // namespace ql::mailutil
