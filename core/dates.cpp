/*
 * Converts dates between typed text, a packed year-month-day value and a 16-bit day count, and
 * formats them for display or as search patterns. The date picture in the session's
 * DictionaryState steers both directions: it gives ParseDateText the order of the parts and
 * FormatDateValue the layout. Packed values may also carry wildcards and an exact mark; the parser
 * sets them and the two formatters write them back as "*" and "!". The day count doubles as the
 * parser's calendar check.
 */
#include "core/dates.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/char_case.h"
#include "core/dictionary_state.h"
#include "core/localised_words.h"

namespace ql::core {
namespace {

constexpr std::size_t kMaxPictureLength = 13;
constexpr std::size_t kMaxMonthNameLength = 11;
// Twelve digits fit an unsigned long long, so std::stoull in ParseDateText cannot overflow.
constexpr std::size_t kMaxDigitsPerPart = 12;

std::string Picture() { return std::string(CurrentDictionaryState().datePicture.data()); }

struct Letters {
  char day, month, year;
};

// An empty localised letter would match nothing in a picture, so the fallback takes its place.
char LetterOr(int id, char fallback) {
  char c = UpperChar(LocalisedLetter(id));
  return c != '\0' ? c : fallback;
}

Letters PartLetters() {
  return {LetterOr(string_id::kDayLetter, 'D'), LetterOr(string_id::kMonthLetter, 'M'),
          LetterOr(string_id::kYearLetter, 'Y')};
}

// Positions (0, 1, 2) of day, month and year: the order of the letters' first occurrence.
struct Positions {
  int day, month, year;
};

// The picture set, or the default DD-MMM-YY in the localised letters.
std::string PictureInForce(const Letters& letters) {
  std::string picture = Picture();
  if (picture.empty()) {
    picture = {letters.day, letters.day, '-', letters.month, letters.month, letters.month, '-',
               letters.year, letters.year};
  }
  return picture;
}

// Ranks the parts by where their letters first occur: "MM/DD/YY" finds month at 0, day at 3 and
// year at 6, giving day 1, month 0, year 2. The result is always a permutation of 0 to 2, which
// the parser relies on when it indexes its parts.
Positions PartPositions(const Letters& letters) {
  std::string picture = PictureInForce(letters);
  // A leading 0 only asks for zero padding in FormatDateValue and is no part of the layout.
  if (!picture.empty() && picture[0] == '0') picture.erase(0, 1);
  for (char& c : picture) c = UpperChar(c);
  // A letter that is not found yields npos, the largest value, and so ranks last.
  std::array<std::size_t, 3> first{picture.find(letters.day), picture.find(letters.month),
                                   picture.find(letters.year)};
  std::array<int, 3> rank{};
  for (int i = 0; i < 3; ++i) {
    int r = 0;
    for (int j = 0; j < 3; ++j) {
      // A letter missing from the picture counts after those present, in day-month-year order.
      if (first[j] < first[i] || (first[j] == first[i] && j < i)) ++r;
    }
    rank[i] = r;
  }
  return {rank[0], rank[1], rank[2]};
}

struct Part {
  std::string digits;  // empty for "*"
  bool star = false;
};

}  // namespace

// Counts days from 1 March 1920, which is day 0. The year is taken to start in March, so the leap
// day falls at its end and needs no special case. 1 January 2000 becomes month 10 of 1999: 28854 +
// 306 + 0 = 29160. The result is cut to 16 bits, so a date before day 0 or after 4 August 2099
// wraps around.
std::uint16_t DateToDays(std::uint32_t date) {
  std::int32_t y = static_cast<std::int32_t>(DateYear(date));
  std::int32_t m = static_cast<std::int32_t>(DateMonth(date));
  std::int32_t d = static_cast<std::int32_t>(DateDay(date));
  if (m < 3) {
    m += 9;
    y -= 1;
  } else {
    m -= 3;
  }
  std::int32_t days = (y - 1920) * 1461 / 4 + (m * 153 + 2) / 5 + d - 1;
  return static_cast<std::uint16_t>(days);
}

// The inverse of DateToDays. For 29160, b is 116643, which gives year 1999, r 307 and t 1532; then
// m is 10 and the day 1. Months 10 and 11 are January and February, so they belong to the next
// calendar year: 1 January 2000.
std::uint32_t DaysToDate(std::uint16_t days) {
  std::uint32_t b = 4u * days + 3u;
  std::uint32_t year = b / 1461 + 1920;
  std::uint32_t r = (b % 1461) / 4 + 1;
  std::uint32_t t = 5 * r - 3;
  std::uint32_t m = t / 153;
  std::uint32_t day = (t % 153) / 5 + 1;
  std::uint32_t month;
  if (m < 10) {
    month = m + 3;
  } else {
    month = m - 9;
    year += 1;
  }
  return PackDate(year, month, day);
}

void SetDatePicture(std::string_view picture) {
  auto& slot = CurrentDictionaryState().datePicture;
  // Cleared first, because Picture reads up to the first zero and a shorter picture would
  // otherwise keep the tail of the old one. An empty picture brings back the default.
  slot.fill('\0');
  picture = picture.substr(0, kMaxPictureLength);
  std::copy(picture.begin(), picture.end(), slot.begin());
}

namespace {

// Splits the digits of `run` so that the last `tail` digits form a part of their own.
void SplitTail(std::vector<Part>& parts, std::size_t index, std::size_t tail) {
  Part& p = parts[index];
  // With too few digits, the whole run moves to the new part and an empty one stays behind, which
  // the parser refuses later. "010285" with a tail of 2 becomes "0102" and "85".
  std::size_t keep = p.digits.size() > tail ? p.digits.size() - tail : 0;
  Part last{p.digits.substr(keep), false};
  p.digits.resize(keep);
  parts.insert(parts.begin() + static_cast<long>(index) + 1, last);
}

bool IsEmpty(const Part& p) { return !p.star && p.digits.empty(); }

}  // namespace

// Answers 0 for a date, -2 for one whose year is "*", and -1 for text it cannot read, in which
// case *date is left untouched. Text is first reduced to numeric parts, then runs without
// separators are split until there is one part for each value needed, and last the values are
// checked and packed.
int ParseDateText(std::uint32_t* date, std::string_view input) {
  const Letters letters = PartLetters();
  Positions pos = PartPositions(letters);

  std::string text(input);
  // For blank-only text the search yields npos and erase clears everything, so it counts as no
  // date.
  text.erase(0, text.find_first_not_of(' '));
  if (text.empty()) {
    *date = 0;
    return 0;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  bool exact = false;
  bool calendarCheck = true;
  if (!text.empty() && text.back() == '!') {
    text.pop_back();
    exact = true;
    // An exact date skips the calendar check but still has to pass the range checks below.
    calendarCheck = false;
  }
  for (char& c : text) c = UpperChar(c);

  unsigned monthByName = 0;
  for (int i = 0; i < 12 && monthByName == 0; ++i) {
    std::string name = LocalisedString(string_id::kJanuary + i);
    if (name.size() > kMaxMonthNameLength) name.resize(kMaxMonthNameLength);
    for (char& c : name) c = UpperChar(c);
    if (name.empty()) continue;
    std::size_t at = text.find(name);
    if (at == std::string::npos) continue;
    monthByName = static_cast<unsigned>(i + 1);
    for (std::size_t k = at; k < at + 3 && k < text.size(); ++k) text[k] = ' ';
  }

  // The numeric parts and their positions: without the month when a name gave it.
  int needed = 3;
  int dayAt = pos.day, yearAt = pos.year, monthAt = pos.month;
  if (monthByName != 0) {
    needed = 2;
    // The named month leaves the numeric sequence, so parts behind it move up one: with DD-MMM-YY
    // the year goes from position 2 to 1.
    if (dayAt > pos.month) --dayAt;
    if (yearAt > pos.month) --yearAt;
    monthAt = -1;
  }

  std::vector<Part> parts;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '*') {
      parts.push_back({{}, true});
      ++i;
    } else if (c >= '0' && c <= '9') {
      std::size_t end = i;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      if (end - i > kMaxDigitsPerPart) return -1;
      parts.push_back({text.substr(i, end - i), false});
      i = end;
    } else {
      ++i;
    }
    if (parts.size() > static_cast<std::size_t>(needed)) return -1;
  }

  auto len = [&](std::size_t i) { return parts[i].star ? std::size_t{1} : parts[i].digits.size(); };
  if (needed == 3 && parts.size() == 1 && !parts[0].star) {
    // One run holds all three values. From 7 digits up the year has four: in day-month-year order
    // "01021985" is cut to "0102" and "1985", then to "01", "02" and "1985". A year in first place
    // simply keeps what the two cuts of 2 leave.
    std::size_t yearDigits = parts[0].digits.size() >= 7 ? 4 : 2;
    SplitTail(parts, 0, yearAt == 2 ? yearDigits : 2);
    SplitTail(parts, 0, yearAt == 1 ? yearDigits : 2);
  } else if (needed == 2 && parts.size() == 1 && !parts[0].star) {
    std::size_t n = parts[0].digits.size();
    // Only day and year are left. With the day first, "051985" has 6 digits and splits into "05"
    // and "1985"; with the year first, the day is the last two digits.
    if (dayAt < yearAt) {
      SplitTail(parts, 0, n >= 5 ? 4 : 2);
    } else {
      SplitTail(parts, 0, 2);
    }
  } else if (needed == 3 && parts.size() == 2) {
    // One of the two parts holds two values. The longer one is split: "1/0285" gives 1, 02 and 85.
    // When lengths do not tell, the year's position decides. A star counts as one character and is
    // not split, so too few parts may remain and the text is refused.
    std::size_t first = len(0), second = len(1);
    if (first <= 2 && second >= 3) {
      SplitTail(parts, 1, (second >= 5 && yearAt != 1) ? 4 : 2);
    } else if (first >= 3 && second <= 2) {
      SplitTail(parts, 0, (first >= 5 && yearAt != 0) ? 4 : 2);
    } else if (yearAt == 2) {
      if (!parts[0].star) SplitTail(parts, 0, 2);
    } else {
      if (!parts[1].star) SplitTail(parts, 1, 2);
    }
  }
  if (parts.size() < static_cast<std::size_t>(needed)) return -1;
  for (const Part& p : parts)
    if (IsEmpty(p)) return -1;

  bool starInYear = false;
  auto value = [&](int at, bool isYear) -> unsigned long long {
    const Part& p = parts[static_cast<std::size_t>(at)];
    if (p.star) {
      // A wildcard is no calendar day, so the round trip through the day count has to be left out.
      calendarCheck = false;
      if (isYear) starInYear = true;
      return kAnyMonthOrDay;
    }
    return std::stoull(p.digits);
  };
  unsigned long long day = value(dayAt, false);
  unsigned long long month = monthAt >= 0 ? value(monthAt, false) : monthByName;
  unsigned long long year = value(yearAt, true);

  if (day == 0 || month == 0) return -1;
  if (day != kAnyMonthOrDay && day > 31) return -1;
  if (month != kAnyMonthOrDay && month > 12) return -1;
  if (!starInYear) {
    // Two-digit years run from 1970 to 2069: 70 becomes 1970 and 69 becomes 2069.
    if (year < 100) year += year >= 70 ? 1900 : 2000;
    if (year > 10000) return -1;
  }
  // Set after the range check, since the mark would lift the day above 31.
  if (exact) day |= kExactMark;
  std::uint32_t packed = PackDate(static_cast<unsigned>(year), static_cast<unsigned>(month),
                                  static_cast<unsigned>(day));
  // An impossible day comes back as another date: 30 February 1985 returns as 2 March 1985 and is
  // refused. Dates outside the 16-bit day range fail the same way.
  if (packed != 0 && calendarCheck && DaysToDate(DateToDays(packed)) != packed) return -1;
  *date = packed;
  return starInYear ? -2 : 0;
}

// Writes year, month and day without separators, whatever the picture: 5 March 1985 gives
// "19850305", with any day "198503*" and as an exact day "19850305!".
std::string FormatDatePattern(std::uint32_t pattern) {
  unsigned month = DateMonth(pattern), day = DateDay(pattern);
  std::string out = std::to_string(DateYear(pattern));
  auto two = [&](unsigned v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
  };
  if (month == kAnyMonthOrDay) out += '*'; else two(month);
  // 255 (any day) already has bit 7 set: it is a wildcard, not an exact day.
  if (day == kAnyMonthOrDay) {
    out += '*';
  } else {
    two(day & ~kExactMark);
    if (day & kExactMark) out += '!';
  }
  return out;
}

namespace {

// A number of two places, padded with `pad` below 10.
std::string TwoPlaces(unsigned value, char pad) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(text.begin(), pad);
  return text;
}

}  // namespace

// Walks the picture and writes each part once, at its first letter; the done flags swallow the
// repeats, and other characters are copied. With the default picture, 5 March 1985 becomes " 5-",
// the localised month name and "-85". Date 0 gives an empty text.
std::string FormatDateValue(std::uint32_t date) {
  if (date == 0) return {};
  const Letters letters = PartLetters();
  std::string picture = PictureInForce(letters);
  char pad = ' ';
  if (!Picture().empty() && picture[0] == '0') {
    pad = '0';
    picture.erase(0, 1);
  }
  // 255 stands for any value (its bit 7 is no exact mark); a "*" year is kept as 255 too.
  const unsigned rawDay = DateDay(date), month = DateMonth(date), year = DateYear(date);
  const bool anyDay = rawDay == kAnyMonthOrDay, anyYear = year == kAnyMonthOrDay;
  const unsigned day = rawDay & ~kExactMark;
  // The picture letter two places further tells the long form of a month or a year.
  auto longForm = [&picture](std::size_t i, char letter) {
    return i + 2 < picture.size() && UpperChar(picture[i + 2]) == letter;
  };
  std::string out;
  bool dayDone = false, monthDone = false, yearDone = false;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = UpperChar(picture[i]);
    if (c == letters.day) {
      if (!dayDone) out += anyDay ? std::string(" *") : TwoPlaces(day, pad);
      dayDone = true;
    } else if (c == letters.month) {
      if (!monthDone) {
        if (longForm(i, letters.month)) {
          out += month == kAnyMonthOrDay ? std::string(" * ")
                 : month >= 1 && month <= 12
                     ? LocalisedString(string_id::kJanuary + static_cast<int>(month) - 1)
                     : LocalisedString(string_id::kNoMonth);
        } else {
          out += month == kAnyMonthOrDay ? std::string(" *") : TwoPlaces(month, pad);
        }
      }
      monthDone = true;
    } else if (c == letters.year) {
      if (!yearDone) {
        if (longForm(i, letters.year))
          out += anyYear ? std::string("   *") : std::to_string(year);
        else
          out += anyYear ? std::string(" *") : TwoPlaces(year % 100, pad);
      }
      yearDone = true;
    } else {
      out += picture[i];
    }
  }
  // The mark goes to the very end, where ParseDateText looks for it.
  if (!anyDay && (rawDay & kExactMark) != 0) out += '!';
  return out;
}

}  // namespace ql::core
