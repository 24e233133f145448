// Texts of the library: strings of the string files, comparisons with localised words and
// the conversion between the stored form (the ANSI code page of the dataset) and the console
// code page of the utilities. Switch values, the data path, the string-file paths and the
// user code are converted to the stored form at start; every library text the utilities show
// or write into a reply is converted back.
#pragma once

#include <string>
#include <string_view>

namespace ql::mailutil {

class Stream;

// Flags of GetUtilityString and MatchesString.
inline constexpr unsigned kStringForDisplay = 0x01;  // converted to the console code page
inline constexpr unsigned kStringOrDefault = 0x08;   // the default when the string is empty

// String `id` of the string files, cut to size - 1 characters. A string the library cannot
// give logs "Could not get string #%d." and the code (on the log stream, else standard
// error) and ends the run with exit code 5.
std::string GetUtilityString(int id, unsigned flags, std::size_t size, std::string_view defaultText,
                             Stream* log);

// Whether the first `length` characters of the value equal those of string `id` (a
// terminator counts as a character); with length 0 the whole value must equal the string.
bool MatchesString(int id, unsigned flags, std::string_view value, std::size_t length,
                   std::string_view defaultText, Stream* log);

// Conversion modes of ConvertStrings.
inline constexpr int kStoredToConsole = 1;
inline constexpr int kConsoleToStored = 2;

// Converts each text in place.
void ConvertString(int mode, std::string& text);
template <typename... Texts>
void ConvertStrings(int mode, Texts&... texts) {
  (ConvertString(mode, texts), ...);
}

// The text converted for the console, and to the stored form.
std::string ToDisplayText(std::string_view text);
std::string ToStoredText(std::string_view text);

// Upper case as the library upper-cases.
std::string UpperText(std::string_view text);

}  // namespace ql::mailutil
