/*
 * Fetches library strings and converts text between the stored and console code pages. Comparisons
 * use the stored form, because MatchesString passes its flags on and conversion happens only with
 * kStringForDisplay. The functions that return text work on a copy, while ConvertString changes
 * its argument.
 */
#include "mailutil/library_text.h"

#include <array>

#include "dos/api.h"
#include "mailutil/log.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

constexpr std::size_t kMaxString = 511;
constexpr int kApiOemToAnsi = 1;
constexpr int kApiAnsiToOem = 2;

}  // namespace

std::string GetUtilityString(int id, unsigned flags, std::size_t size, std::string_view defaultText,
                             Stream* log) {
  std::array<char, kMaxString + 1> buffer{};
  const int result = dos::ApiGetString(id, buffer);
  if (result < 0) {
    Stream* report = log != nullptr ? log : &Stream::StandardError();
    LogMessage(report, "Could not get string #%d.", id);
    LogErrorCode(result, report);
    EndProgram(kExitStrings);
  }
  std::string text(buffer.data());
  // The default is put in before the cut and the conversion, so it is treated like a string from
  // the files. Size 0 means no cut; size 2 leaves one character.
  if (text.empty() && (flags & kStringOrDefault) != 0) text = defaultText;
  if (size > 0 && text.size() > size - 1) text.resize(size - 1);
  if ((flags & kStringForDisplay) != 0) ConvertString(kStoredToConsole, text);
  return text;
}

bool MatchesString(int id, unsigned flags, std::string_view value, std::size_t length,
                   std::string_view defaultText, Stream* log) {
  const std::string text = GetUtilityString(id, flags, kMaxString + 1, defaultText, log);
  if (length == 0) return value == text;
  // Both sides are cut to `length`, so a shorter text takes part whole: with length 3, "AB" does
  // not match "ABC".
  return value.substr(0, length) == std::string_view(text).substr(0, length);
}

void ConvertString(int mode, std::string& text) {
  // The library names its modes from the DOS side: its 1 takes OEM text to ANSI.
  dos::ApiConvertText(mode == kConsoleToStored ? kApiOemToAnsi : kApiAnsiToOem, text);
}

std::string ToDisplayText(std::string_view text) {
  std::string copy(text);
  ConvertString(kStoredToConsole, copy);
  return copy;
}

std::string ToStoredText(std::string_view text) {
  std::string copy(text);
  ConvertString(kConsoleToStored, copy);
  return copy;
}

std::string UpperText(std::string_view text) {
  std::string copy(text);
  dos::ApiUpperText(copy);
  return copy;
}

}  // namespace ql::mailutil
