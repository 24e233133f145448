// File and path helpers of the utilities that report their own failures.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mailutil/stream.h"

namespace ql::mailutil {

// Opens a file (a Stream mode text). A failure with kReportFatal writes "Cannot open ",
// "the LABEL " (when the label is not empty) and "file: PATH\n" to standard error and ends
// the run with exit code 2; with kReportOnStream it writes the same to `log` and answers
// null; any other report mode answers null silently.
std::unique_ptr<Stream> OpenFileOrReport(std::string_view path, std::string_view mode,
                                         std::string_view label, int reportMode, Stream* log);

// How ReadLine ended.
enum class LineRead {
  kEnd,       // nothing was left
  kComplete,  // a whole line, its line end removed
  kCut,       // the first size - 1 characters of a longer line; the rest comes next
};
// Reads one line of at most size - 1 characters and removes its line feed (a CR before it
// is dropped by the text stream). A line of exactly size - 1 characters takes its line end
// with it, so that no empty line follows it.
LineRead ReadLine(Stream& stream, std::string& line, std::size_t size);

// Copies the rest of the source to the destination in blocks of up to 32767 bytes: 0, or 200
// after logging "Error reading from %s" (a read failed before the end of the source) or
// "Error writing to %s" (a write failed).
int CopyStream(Stream& source, Stream& destination, Stream* log);

// 0, or 200 when the file could not be deleted.
int RemoveFile(std::string_view path);
// True when the path names an existing file or directory.
bool FileExists(std::string_view path);

// The drive and directory part of a path with its trailing separator ("C:\MAIL\"), and the
// name with its extension ("MSG.TXT").
std::string GetPathDirectory(std::string_view path);
std::string GetPathFileName(std::string_view path);

// An absolute DOS path: the drive (the current one when none is given), the drive's current
// directory before a relative path, and "." and ".." components folded. A component of n
// dots removes itself and n - 1 components before it. Failures (written on `log` when given):
// "Illegal drive specification:  %s\n", "Could not get current directory on %c: drive.\n",
// "Illegal directory specification: %s\n" (a doubled backslash, a climb above the root).
// 0 or 200. An empty path stands for the current directory.
int NormaliseDirectory(std::string& out, std::string_view path, Stream* log);

// The text up to (not including) the first `c` or its end into `out`; the position after
// the character (the text's length when it has none).
std::size_t CopyUntilChar(std::string& out, std::string_view text, char c);
// The text from its first character that is not white space.
std::string_view SkipBlanks(std::string_view text);
bool IsBlankChar(char c);

}  // namespace ql::mailutil
