/*
 * Formats the utilities' centred banner and the texts that depend on the version code, and writes
 * them to a stream. ShowBanner and CenterLine share one centring helper, while PrintVersionMessage
 * first checks the code against a bit mask and prints without centring.
 */
#include "mailutil/banner.h"

#include <cstdarg>

#include "mailutil/format.h"
#include "mailutil/status_display.h"
#include "mailutil/stream.h"

namespace ql::mailutil {
namespace {

constexpr const char* kNoticeLine = "(C) Quillon.  All rights reserved.";

// With mask 0x06 a text is printed for codes 300 and 310 but not for 400; codes below 200 ignore
// the mask.
bool BelongsToVersion(int versionCode, unsigned mask) {
  if (versionCode < 200) return true;
  if (versionCode < 300) return (mask & 0x01) != 0;
  switch (versionCode) {
    case 300: return (mask & 0x02) != 0;
    case 310: return (mask & 0x04) != 0;
    case 320: return (mask & 0x08) != 0;
    case 400: return (mask & 0x10) != 0;
    case 410: return (mask & 0x20) != 0;
    default: return false;
  }
}

void WriteCentred(Stream& stream, std::string text) {
  // The cut must come before the subtraction, which is unsigned and would wrap round to a huge
  // count of blanks for a longer text. The notice line of 34 characters gets (79 - 34) / 2 = 22
  // blanks.
  if (text.size() > static_cast<std::size_t>(kStatusColumns)) text.resize(kStatusColumns);
  stream.Write(std::string((kStatusColumns - text.size()) / 2, ' ') + text);
}

}  // namespace

std::string VersionPrefix(int versionCode) {
  switch (versionCode) {
    case 1: return "1.";
    case 200: case 201: case 202: case 203: return "2.";
    case 300: return "3.0-";
    case 310: return "3.1-";
    case 400: case 410: return "4.1-";
    default:
      Stream::StandardOutput().Print("\nVersion is %d\n", versionCode);
      return "?\?\?\?-";  // escaped: not a trigraph
  }
}

void ShowBanner(const char* programName, int versionCode, int build) {
  Stream& out = Stream::StandardOutput();
  // Fetched before anything is written, so that the line for an unknown code comes ahead of the
  // banner and not in the middle of it.
  const std::string prefix = VersionPrefix(versionCode);
  out.Write("\n");
  WriteCentred(out, FormatText("Quillon %s  Version %s%02d", programName, prefix.c_str(), build));
  out.Write("\n");
  WriteCentred(out, kNoticeLine);
  out.Write("\n");
}

void CenterLine(Stream& stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatArgs(format, args);
  va_end(args);
  WriteCentred(stream, std::move(text));
}

int PrintVersionMessage(int versionCode, unsigned mask, const char* format, ...) {
  if (!BelongsToVersion(versionCode, mask)) return 0;
  va_list args;
  va_start(args, format);
  const std::string text = FormatArgs(format, args);
  va_end(args);
  Stream::StandardOutput().Write(text);
  return static_cast<int>(text.size());
}

}  // namespace ql::mailutil
