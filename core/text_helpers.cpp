/*
 * Searches, steps through, masks and matches zero-terminated text by moving plain pointers,
 * without keeping state between calls. The small search and step helpers accept null, whereas the
 * mask and wildcard functions read their arguments directly and need real strings. Returned
 * pointers point into the caller's text.
 */
#include "core/text_helpers.h"

#include <cstring>

namespace ql::core {

const char* FindChar(const char* text, char c) {
  if (text == nullptr) return nullptr;
  return std::strchr(text, c);
}

const char* FindLastChar(const char* text, char c) {
  if (text == nullptr) return nullptr;
  return std::strrchr(text, c);
}

std::size_t SpanUntilAnyOf(const char* text, const char* set) {
  if (text == nullptr) return 0;
  return set == nullptr ? std::strlen(text) : std::strcspn(text, set);
}

const char* NextChar(const char* p) {
  if (p == nullptr) return nullptr;
  return *p == '\0' ? p : p + 1;
}

const char* PrevChar(const char* start, const char* p) {
  if (start == nullptr || p == nullptr) return nullptr;
  return p > start ? p - 1 : start;
}

bool IsBlank(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text)
    if (*text != ' ') return false;
  return true;
}

char ApplyPictureMask(const char* mask, const char* value, std::string& out) {
  out.clear();
  bool valueStarted = false;  // a "_" has met a non-blank value character
  for (; *mask != '\0'; ++mask) {
    if (*mask == '_') {
      char c = ' ';
      if (*value != '\0') c = *value++;
      if (c != ' ') valueStarted = true;
      out += c;
    } else {
      // A literal met before the first non-blank value character becomes a blank, so no stray
      // comma stands in front of a number.
      out += valueStarted ? *mask : ' ';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return *value;
}

int MatchWildcard(const char* pattern, const char* text, char stop) {
  const char* p = pattern;
  const char* t = text;
  while (*p != '\0' && *t != '\0') {
    if (*p == '*') {
      // The star is settled in one jump, without trying several lengths: t moves to where the text
      // left before the stop is as long as the pattern left before its stop.
      const char* textStop = stop != '\0' ? std::strchr(t, stop) : nullptr;
      const std::size_t textLeft = std::strlen(t);
      std::size_t keep;  // text characters the rest of the pattern must meet
      if (textStop != nullptr) {
        const char* patternStop = std::strchr(p + 1, stop);
        // The text still has a section to come but the pattern names none, so the star would have
        // to cross the mark: "AB*" fails on "ABC%1".
        if (patternStop == nullptr) return 0;
        std::size_t before = static_cast<std::size_t>(patternStop - (p + 1));
        std::size_t textBefore = static_cast<std::size_t>(textStop - t);
        if (textBefore < before) return 0;
        t = textStop - before;
      } else {
        // For "A*E" on "ABCDE" the rest is "E", so keep is 1 of 4 characters left and t skips 3 to
        // reach the "E".
        keep = std::strlen(p + 1);
        if (textLeft < keep) return 0;
        t += textLeft - keep;
      }
      ++p;
      continue;
    }
    if (*p != '?' && *p != *t) return 0;
    ++p;
    ++t;
  }
  if (*t != '\0') return 0;
  // The text is used up; a single closing star may still match nothing, as "AB*" does on "AB".
  return (*p == '\0' || (p[0] == '*' && p[1] == '\0')) ? 1 : 0;
}

}  // namespace ql::core
