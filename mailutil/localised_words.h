// The localised words of the string files that the utilities compare letters and texts
// with: a profile's status and in-use letters, the yes and no letters of flag fields, the
// custom-field type letters, the date letters and month names.
#pragma once

#include <string_view>

namespace ql::mailutil {

namespace string_id {
inline constexpr int kDocumentTypeCaption = 5;
inline constexpr int kApplicationCaption = 6;
inline constexpr int kCustomCaptionBase = 9;  // custom field n: 9 + n
inline constexpr int kInUse = 3630;           // also the yes letter
inline constexpr int kNotInUse = 3631;        // also the no letter
inline constexpr int kAllDatasets = 3650;
inline constexpr int kUserEntries = 3652;     // the security letter that lets users be listed
inline constexpr int kInternal = 3659;
inline constexpr int kExternal = 3660;
inline constexpr int kArchived = 3661;
inline constexpr int kCheckedOut = 3662;
inline constexpr int kCodeType = 3666;
inline constexpr int kDateType = 3667;
inline constexpr int kNumberType = 3668;
inline constexpr int kMonthNameBase = 3679;  // month m: 3679 + m
inline constexpr int kDayLetter = 3991;
inline constexpr int kMonthLetter = 3992;
inline constexpr int kYearLetter = 3993;
}  // namespace string_id

inline constexpr int kYesString = string_id::kInUse;

// The first character of string `id`, or `fallback` when the string is empty.
char LocalisedLetter(int id, char fallback = '\0');
// True when the text's first character is the first character of string `id` (a one-letter
// field such as the status or a yes/no field against its word).
bool IsLetterOf(int id, std::string_view letter);
inline bool IsYesLetter(std::string_view letter) { return IsLetterOf(kYesString, letter); }

}  // namespace ql::mailutil
