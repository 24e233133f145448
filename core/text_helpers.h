// Small text helpers shared across the subsystems. Texts are zero-terminated single-byte
// strings; "far" forms of the old segmented memory model are the same functions here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ql::core {

// The first or last occurrence of c (the terminator when c is 0), else null.
const char* FindChar(const char* text, char c);
const char* FindLastChar(const char* text, char c);
inline const char* FindCharFar(const char* text, char c) { return FindChar(text, c); }
inline const char* FindLastCharFar(const char* text, char c) { return FindLastChar(text, c); }

// The number of characters before the first one that occurs in `set` (the whole length when
// none does).
std::size_t SpanUntilAnyOf(const char* text, const char* set);

// The next character position, staying on the terminator (null stays null); the previous
// one, staying at the start (null when either is null).
const char* NextChar(const char* p);
const char* PrevChar(const char* start, const char* p);

// True when the text is empty or holds only blanks (a null text counts as empty).
bool IsBlank(const char* text);

// Shows a value through an underscore mask: each "_" takes the next value character (a
// blank once the value has ended); other mask characters are copied, but as blanks while no
// "_" has yet met a non-blank value character. Trailing blanks are removed. Answers the
// first value character not consumed (0 when the value fitted).
char ApplyPictureMask(const char* mask, const char* value, std::string& out);

// The wildcard match of the term search: "?" one character, "*" any run that never crosses
// the stop character (0 = none; the term search uses "%", the section mark of a word key).
// 1 when the text matches, else 0.
int MatchWildcard(const char* pattern, const char* text, char stop);

}  // namespace ql::core
