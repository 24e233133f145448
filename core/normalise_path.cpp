/*
 * Completes a partial path with the drive and current directory, then strips the dot components in
 * place. The ".." pass must run first, because the "." pass would take ".." for a name that begins
 * with a dot and refuse it. The result is built in a local string, so out keeps its old value when
 * the call fails.
 */
#include "core/normalise_path.h"

#include <optional>

#include "core/char_case.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

constexpr std::size_t kRootEnd = 3;  // "X:\"

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && IsAlphaChar(static_cast<std::uint8_t>(path[0])) &&
         static_cast<std::uint8_t>(path[0]) < 128;
}

// "X:\" and the current directory of drive X (1 = A:), with no trailing "\".
std::optional<std::string> CurrentDirectoryOf(char letter) {
  // The letter must be upper case: 'C' gives 3, but 'c' would give 35.
  int drive = letter - 'A' + 1;
  std::optional<std::string> dir = dosfs::CurrentDirectory(drive);
  if (!dir) return std::nullopt;
  return std::string{letter, ':', '\\'} + *dir;
}

bool RemoveParentComponents(std::string& p) {
  for (std::size_t i = p.find(".."); i != std::string::npos; i = p.find("..")) {
    bool afterSlash = i > 0 && p[i - 1] == '\\';
    bool wholeComponent = i + 2 == p.size() || p[i + 2] == '\\';
    if (!afterSlash || !wholeComponent) return false;
    std::size_t slash = i - 1;
    if (slash < kRootEnd) return false;  // above the root
    // In "C:\DIR\SUB\..\X" the dots begin at 11, so start is 7 and end is 14, and the erase leaves
    // "C:\DIR\X".
    std::size_t start = p.rfind('\\', slash - 1) + 1;
    std::size_t end = i + 2 < p.size() ? i + 3 : i + 2;
    p.erase(start, end - start);
  }
  return true;
}

bool RemoveCurrentComponents(std::string& p) {
  for (std::size_t i = 0; i < p.size();) {
    if (p[i] == '.' && i > 0 && p[i - 1] == '\\') {
      if (i + 1 == p.size()) {
        p.erase(i, 1);
      } else if (p[i + 1] == '\\') {
        p.erase(i, 2);
      } else {
        return false;  // a name that begins with "."
      }
      // The index stays, because the next component has moved into this place and may be "."
      // again.
      continue;
    }
    ++i;
  }
  return true;
}

}  // namespace

int NormalisePath(std::string_view path, std::string& out) {
  std::string full;
  if (HasDrive(path) && path.size() > 2 && path[2] == '\\') {
    out = std::string(path);
    return 0;
  }
  if (HasDrive(path)) {
    char letter = UpperChar(path[0]);
    std::optional<std::string> dir = CurrentDirectoryOf(letter);
    if (!dir) return -1;
    full = *dir;
    // At the root the directory is just "X:\", three characters that already end in the separator.
    if (full.size() > kRootEnd) full += '\\';
    full += path.substr(2);
  } else {
    char letter = static_cast<char>('A' + dosfs::CurrentDrive() - 1);
    std::optional<std::string> dir = CurrentDirectoryOf(letter);
    if (!dir) return -1;
    if (!path.empty() && path[0] == '\\') {
      // Only "X:" is kept, so "\DIR" on drive C becomes "C:\DIR".
      full = dir->substr(0, 2);
    } else {
      full = *dir;
      if (full.back() != '\\') full += '\\';
    }
    full += path;
  }
  if (!RemoveParentComponents(full) || !RemoveCurrentComponents(full)) return -1;
  out = full;
  return 0;
}

}  // namespace ql::core
