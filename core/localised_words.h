// The localised words and letters the record forms, the key builder, the custom-field types
// and the date parser work with, read from the loaded string files.
#pragma once

#include <functional>
#include <string>

namespace ql::core {

namespace string_id {
inline constexpr int kYes = 3630;
inline constexpr int kNo = 3631;
inline constexpr int kPublic = 3647;
inline constexpr int kSemiPrivate = 3648;
inline constexpr int kPrivate = 3649;
inline constexpr int kAll = 3650;
inline constexpr int kTextType = 3666;
inline constexpr int kDateType = 3667;
inline constexpr int kNumberType = 3668;
inline constexpr int kJanuary = 3680;  // ... 3691 December
inline constexpr int kNoMonth = 3692;  // the name of a month outside 1..12
inline constexpr int kExternal = 3702;
inline constexpr int kDayLetter = 3991;
inline constexpr int kMonthLetter = 3992;
inline constexpr int kYearLetter = 3993;
}  // namespace string_id

// Text of string id ("" when the loaded string files lack it).
std::string LocalisedString(int id);
// First character of string id (0 when it is missing or empty).
char LocalisedLetter(int id);
// The yes and no letters: the first letters of strings 3630 and 3631, upper-cased
// ("Y" and "N" when the strings are missing).
char YesLetter();
char NoLetter();

// Where the strings come from: by default the loaded string files. A test or a tool can put
// another source in place; an empty function restores the default.
void SetLocalisedStringSource(std::function<std::string(int)> source);

}  // namespace ql::core
