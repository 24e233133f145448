/*
 * Opens, reads and copies streams and takes DOS paths apart, turning failures into result codes or
 * null and, in several helpers, a message on the log. ReadLine and CopyStream work from the
 * stream's current position, so they can follow one another on one stream. GetPathDirectory and
 * GetPathFileName cut at the same place, so their two results join back to the input.
 * NormaliseDirectory asks the system only for the current drive and directory and does not check
 * that its result exists.
 */
#include "mailutil/file_helpers.h"

#include <cctype>
#include <vector>

#include "mailutil/log.h"
#include "mailutil/program_end.h"
#include "mailutil/result_codes.h"
#include "platform/dosfs/dosfs.h"

namespace ql::mailutil {
namespace {

constexpr std::size_t kCopyBlock = 32767;

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The position after the directory part: after the last separator, 0 when there is none.
std::size_t NameStart(std::string_view path) {
  // The colon counts as a separator too, so "C:MSG.TXT" gives 2 and splits into "C:" and
  // "MSG.TXT".
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsPathSeparator(path[i - 1])) return i;
  return 0;
}

bool MadeOfDots(std::string_view component) {
  return !component.empty() && component.find_first_not_of('.') == std::string_view::npos;
}

// The message is used as a format and must hold exactly one %s, for the path as the caller gave
// it.
int Refuse(Stream* log, const char* message, std::string_view path) {
  if (log != nullptr) log->Print(message, std::string(path).c_str());
  return kResultFail;
}

}  // namespace

std::unique_ptr<Stream> OpenFileOrReport(std::string_view path, std::string_view mode,
                                         std::string_view label, int reportMode, Stream* log) {
  std::unique_ptr<Stream> stream = Stream::Open(path, mode);
  if (stream) return stream;
  Stream* report = reportMode == kReportFatal ? &Stream::StandardError()
                   : reportMode == kReportOnStream ? log
                                                   : nullptr;
  if (report != nullptr) {
    report->Write("Cannot open ");
    if (!label.empty()) report->Print("the %s ", std::string(label).c_str());
    report->Print("file: %s\n", std::string(path).c_str());
  }
  if (reportMode == kReportFatal) EndProgram(kExitCommandLine);
  return nullptr;
}

LineRead ReadLine(Stream& stream, std::string& line, std::size_t size) {
  line.clear();
  const std::size_t most = size > 0 ? size - 1 : 0;
  int c = stream.GetChar();
  if (c < 0) return LineRead::kEnd;
  while (c >= 0 && c != '\n') {
    line.push_back(static_cast<char>(c));
    // The limit is tested as soon as a character is stored. With size 5, "ABCD\n" gives "ABCD"
    // complete, while "ABCDE\n" gives "ABCD" cut and then "E" complete.
    if (line.size() >= most) {
      if (stream.PeekChar() == '\n') {
        stream.GetChar();
        return LineRead::kComplete;
      }
      // Peeking leaves the next character in the stream, so the following call starts with it.
      return stream.PeekChar() < 0 ? LineRead::kComplete : LineRead::kCut;
    }
    c = stream.GetChar();
  }
  return LineRead::kComplete;
}

int CopyStream(Stream& source, Stream& destination, Stream* log) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const long got = source.Read(block.data(), block.size());
    // The bytes of a short read are written before the read is judged, so after a failure the
    // destination can hold part of the source; removing it is left to the caller.
    if (got > 0 && !destination.Write(std::string_view(block.data(), static_cast<std::size_t>(got)))) {
      LogMessage(log, "Error writing to %s", destination.name().c_str());
      return kResultFail;
    }
    // A full block says nothing about the end: a source of exactly 32767 bytes takes a second
    // read, which gets 0 bytes and finds the end.
    if (got == static_cast<long>(block.size())) continue;
    // A short read is the end only when the source says it has nothing left.
    if (got < 0 || source.Failed() || !source.AtEnd()) {
      LogMessage(log, "Error reading from %s", source.name().c_str());
      return kResultFail;
    }
    return kResultOk;
  }
}

int RemoveFile(std::string_view path) { return dosfs::DeleteFile(path) ? kResultOk : kResultFail; }

bool FileExists(std::string_view path) { return dosfs::GetFileAttributes(path).has_value(); }

std::string GetPathDirectory(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string GetPathFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

// The path is copied first and `out` is assigned last, so a failure leaves `out` as it was.
int NormaliseDirectory(std::string& out, std::string_view path, Stream* log) {
  std::string given(path);
  for (char& c : given)
    if (c == '/') c = '\\';
  int drive = dosfs::CurrentDrive();
  std::string_view rest = given;
  if (given.size() >= 2 && given[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(given[0])))
      return Refuse(log, "Illegal drive specification:  %s\n", path);
    // Drives count from 1, so "c:" gives 3, which turns back into 'C' below.
    drive = std::toupper(static_cast<unsigned char>(given[0])) - 'A' + 1;
    rest.remove_prefix(2);
  }
  const char letter = static_cast<char>('A' + drive - 1);
  std::string full;
  if (rest.empty() || rest[0] != '\\') {
    const std::optional<std::string> current = dosfs::CurrentDirectory(drive);
    if (!current) {
      if (log != nullptr) log->Print("Could not get current directory on %c: drive.\n", letter);
      return kResultFail;
    }
    full = "\\" + *current;
    // At the root the current directory is empty and the leading backslash is enough; a second one
    // would be refused below as doubled.
    if (!current->empty()) full += '\\';
  }
  full += rest;
  if (full.find("\\\\") != std::string::npos)
    return Refuse(log, "Illegal directory specification: %s\n", path);
  // The kept components are views into `full`, which must not change until `out` is built.
  std::vector<std::string_view> kept;
  std::string_view walk = std::string_view(full).substr(1);
  while (!walk.empty()) {
    const std::size_t end = std::min(walk.find('\\'), walk.size());
    const std::string_view component = walk.substr(0, end);
    walk.remove_prefix(std::min(end + 1, walk.size()));
    if (component.empty()) continue;
    if (!MadeOfDots(component)) {
      kept.push_back(component);
      continue;
    }
    // "." climbs 0, ".." 1 and "..." 2. With MAIL and IN kept, ".." leaves MAIL and "..." leaves
    // the root; a further climb is refused.
    const std::size_t climb = component.size() - 1;
    if (climb > kept.size()) return Refuse(log, "Illegal directory specification: %s\n", path);
    kept.resize(kept.size() - climb);
  }
  out = {letter, ':', '\\'};
  // Backslashes go only between components, so the root stays "C:\" and other results end without
  // one, as in "C:\MAIL\IN".
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\\';
    out += kept[i];
  }
  return kResultOk;
}

// For "A;B" and ';' this gives "A" and 2. A result equal to the text's length does not tell
// whether the character was last or absent.
std::size_t CopyUntilChar(std::string& out, std::string_view text, char c) {
  const std::size_t at = text.find(c);
  out.assign(text.substr(0, at));
  return at == std::string_view::npos ? text.size() : at + 1;
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view SkipBlanks(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlankChar(text[at])) ++at;
  return text.substr(at);
}

}  // namespace ql::mailutil
