#include "previewer/viewer_command_line.h"

#include <algorithm>
#include <limits>

#include "core/code_pages.h"

namespace ql::previewer {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The word at `at` after any blanks; `at` moves past it.
std::string_view NextWord(std::string_view line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < line.size() && line[at] != ' ') ++at;
  return line.substr(start, at - start);
}

// The word's leading decimal number (0 when it has none); false when it does not fit in 32
// bits, so that no other document than the one named is ever handed back.
bool ReadNumber(std::string_view word, std::int32_t* number) {
  std::size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
  std::int64_t value = 0;
  for (; i < word.size() && IsDigit(word[i]); ++i) {
    value = value * 10 + (word[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return false;
  *number = static_cast<std::int32_t>(value);
  return true;
}

// The blank the launcher puts before its bar is no part of the text shown.
std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

int ParsePreviewCommandLine(std::string_view oemLine, PreviewCommandLine* out) {
  PreviewCommandLine parsed;
  // The launcher's word on the hand-back ends the whole line, so a line cut at its length
  // never loses it.
  const std::size_t n = oemLine.size();
  if (n >= 2 && oemLine[n - 2] == '|' && IsDigit(oemLine[n - 1])) {
    if (static_cast<unsigned char>(oemLine[n - 1]) & 1) parsed.openInClientAllowed = false;
    oemLine.remove_suffix(2);
  }
  std::string line = core::OemToAnsi(oemLine.substr(0, kMaxCommandLine));
  std::size_t at = 0;
  parsed.path = std::string(NextWord(line, at));
  if (parsed.path.empty()) return -1;
  // Blanks alone after the path (the launcher puts one before the bar) leave the path alone.
  if (line.find_first_not_of(' ', at) == std::string::npos) {
    *out = std::move(parsed);
    return 0;
  }
  parsed.token = std::string(NextWord(line, at).substr(0, kMaxToken));
  if (at >= line.size()) return -1;
  const std::string_view number = NextWord(line, at);
  if (at >= line.size() || !ReadNumber(number, &parsed.number)) return -1;
  const std::string rest = line.substr(at + 1);
  const std::size_t bangs = rest.find("!!");
  parsed.title = WithoutTrailingBlanks(rest.substr(0, std::min(bangs, kMaxTitle)));
  if (bangs != std::string::npos) parsed.status = WithoutTrailingBlanks(rest.substr(bangs + 2, kMaxStatusText));
  *out = std::move(parsed);
  return 0;
}

}  // namespace ql::previewer
