// Section markers in texts: two percent signs, a number and two percent signs switch the
// section of the words that follow ("%%5%%"); two closing brackets ("]]") set the section of
// a file's text (1) or of a comment in memory (29).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace ql::fulltext {

// Reads what follows "%%": blanks, digits and minus signs, blanks, then "%%". Answers the
// number when the marker is complete. `next` gives the following characters (-1 at the end);
// `pushback` receives the character read after the marker or the one that broke it (-1 none).
template <typename Next>
std::optional<long> ReadSectionMarker(Next&& next, int& pushback) {
  pushback = -1;
  int c = next();
  while (c == ' ') c = next();
  std::string digits;
  while ((c >= '0' && c <= '9') || c == '-') {
    if (digits.size() < 12) digits.push_back(static_cast<char>(c));
    c = next();
  }
  while (c == ' ') c = next();
  if (c != '%') {
    pushback = c;
    return std::nullopt;
  }
  c = next();
  if (c != '%') {
    pushback = c;
    return std::nullopt;
  }
  // Leading minus signs, then digits, as atol read them; at most 9 digits count.
  std::size_t i = 0;
  bool negative = false;
  if (i < digits.size() && digits[i] == '-') {
    negative = true;
    ++i;
  }
  long value = 0;
  for (int n = 0; i < digits.size() && digits[i] >= '0' && digits[i] <= '9' && n < 9; ++i, ++n)
    value = value * 10 + (digits[i] - '0');
  return negative ? -value : value;
}

}  // namespace ql::fulltext
