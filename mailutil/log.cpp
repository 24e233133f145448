/*
 * Writes log lines, explains result codes and ends the run on fatal errors. LogMessage sends
 * console lines through the status display, while LogErrorCode and FatalExit write to their stream
 * directly. For a code, LogErrorCode first decides whether the caller's code or the library's says
 * more, and TextOfCode then looks for the text in the source that belongs to its range.
 */
#include "mailutil/log.h"

#include <cstdarg>
#include <optional>
#include <string>

#include "core/fatal_error.h"
#include "dos/api.h"
#include "mailutil/format.h"
#include "mailutil/library_text.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "mailutil/status_display.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil {
namespace {

constexpr int kFirstEngineCode = -101;
constexpr int kLastEngineCode = -113;
constexpr int kEngineTextBase = 592;  // engine code -10n has string 592 + n
constexpr int kFirstFatalCode = -2;
constexpr int kLastFatalCode = -25;
constexpr std::size_t kErrorTextSize = 201;

// A failed lookup only means no text here. GetUtilityString would not do, since it reports its own
// failure through LogErrorCode and ends the run.
std::optional<std::string> LibraryString(int id) {
  char text[kErrorTextSize] = {};
  if (dos::ApiGetString(id, text) <= 0 || text[0] == '\0') return std::nullopt;
  return ToDisplayText(text);
}

std::optional<std::string> LastErrorText() {
  char text[kErrorTextSize] = {};
  dos::ApiGetErrorText(text);
  if (text[0] == '\0') return std::nullopt;
  return ToDisplayText(text);
}

std::optional<std::string> TextOfCode(int code) {
  if (code <= kFirstEngineCode && code >= kLastEngineCode)
    return LibraryString(kEngineTextBase + (kFirstEngineCode - code) + 1);
  // Tested before the fatal range, which would otherwise ask for a fixed text first.
  if (code == dos::kApiFailedWithText) return LastErrorText();
  if (code <= kFirstFatalCode && code >= kLastFatalCode) {
    const std::string text = core::FatalErrorText(code);
    // The codes the DOS library adds (-13 the dataset not opened, -14 a search held, ...)
    // have no fixed text: the library left theirs as its last error text.
    if (text.empty()) return LastErrorText();
    return ToDisplayText(text);
  }
  // These two are positive as well, so they must be tested before the run-time error numbers.
  if (code == kResultFail) return "Function returned FAIL.";
  if (code == kResultWarning) return "Function returned WARNING.";
  if (code > 0) {
    // The platform answers one text for every number it does not know.
    const std::string text = dosfs::ErrorText(code);
    // The text for -1 serves as the sample of an unknown number; a match counts as no text, so the
    // report falls back to "Unknown Message Code".
    if (text == dosfs::ErrorText(-1)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

void WriteReport(Stream& stream, int shownCode, int libraryCode, int textCode) {
  stream.Print("  Error: (%d, %d) ", shownCode, libraryCode);
  stream.Print("%s\n", TextOfCode(textCode).value_or("  Unknown Message Code").c_str());
}

}  // namespace

void LogMessage(Stream* stream, const char* format, ...) {
  if (stream == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatArgs(format, args);
  va_end(args);
  if (stream->IsConsole()) {
    // The finished text goes in as an argument, so a percent sign in it is not taken as a format.
    ShowStatus(kStatusEndLine, "%s", text.c_str());
  } else {
    stream->Write(text);
    stream->Write("\n");
  }
}

void LogErrorCode(int code, Stream* stream) {
  if (stream == nullptr) return;
  const int libraryCode = dos::ApiGetErrorCode();
  // For example, -1 with library code -101 is reported as "(-1, -101)" with string 593. When the
  // library has no code of its own, or also says -1, the caller's code is explained instead.
  if (code == dos::kApiFailed && libraryCode != dos::kApiFailed && libraryCode != 0) {
    // The library's own code tells what failed: reported with -1 as the outer code.
    WriteReport(*stream, dos::kApiFailed, libraryCode, libraryCode);
    return;
  }
  WriteReport(*stream, code, libraryCode, code);
}

void FatalExit(int exitCode, Stream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatArgs(format, args) + "     Program Terminated.\n";
  va_end(args);
  // With a file as the stream the text goes to both places; without a stream it still reaches
  // standard output.
  if (stream == nullptr || !stream->IsConsole()) Stream::StandardOutput().Write(text);
  if (stream != nullptr) stream->Write(text);
  EndProgram(exitCode == 0 ? kExitControlRecord : exitCode);
}

}  // namespace ql::mailutil
