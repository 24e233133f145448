/*
 * Serves whole-file operations on names relative to the dataset directory. Each service first
 * passes its names through ServedPath, which checks them, joins them to the directory and converts
 * the result to the DOS code page; a refused name ends the call before the disk is touched. A
 * handle lives only within one call, so nothing is shared between requests. Writing falls back on
 * MakeDirectories when the path to the file is missing.
 */
#include "core/file_services.h"

#include <algorithm>
#include <cstring>

#include "core/code_pages.h"
#include "core/flavour.h"
#include "platform/dosfs/dosfs.h"

namespace ql::core {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A name the executing side takes from a block must stay inside the dataset directory.
bool IsContainedName(std::string_view name) {
  if (name.empty() || name.size() > kMaxServedName) return false;
  if (IsSeparator(name.front()) || name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Compares whole components between separators: "a\.." yields "a" and then "..", which is
  // refused, while "a..b" is one component and passes.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Also false when the path does not exist, so callers that must tell the two apart ask Exists
// first.
bool IsDirectory(std::string_view path) {
  const auto attributes = dosfs::GetFileAttributes(path);
  return attributes && (*attributes & dosfs::kAttrDirectory) != 0;
}

bool Exists(std::string_view path) { return dosfs::GetFileAttributes(path).has_value(); }

// A level at which the climb stops: a drive root "X:" or nothing before a leading separator.
bool IsRootLevel(std::string_view level) {
  return level.empty() || (level.size() == 2 && level[1] == ':');
}

}  // namespace

std::optional<std::string> ServedPath(std::string_view dataDirectory, std::string_view name) {
  if (!IsContainedName(name)) return std::nullopt;
  std::string path(dataDirectory);
  if (!path.empty() && !IsSeparator(path.back())) path += '\\';
  path += name;
  // The length is measured on the program's own text, before the code page conversion.
  if (path.size() > kMaxServedPath) return std::nullopt;
  // DOS takes paths in its own code page; the Windows programs hold ANSI text.
  return IsDosBuild() ? path : AnsiToOem(path);
}

long ServeReadFile(std::string_view dataDirectory, std::string_view name,
                   std::span<std::uint8_t> buffer) {
  const auto path = ServedPath(dataDirectory, name);
  if (!path) return -1;
  const int handle = dosfs::Open(*path, dosfs::kRead);
  if (handle < 0) return -1;
  // Cleared only once the file is open, so a refused name or failed open leaves the caller's
  // buffer as it was.
  std::fill(buffer.begin(), buffer.end(), 0);
  const long count = dosfs::Read(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  dosfs::Close(handle);
  return count;
}

long ServeReadFileAt(std::string_view dataDirectory, std::string_view name,
                     std::span<std::uint8_t> buffer, std::uint32_t offset) {
  const auto path = ServedPath(dataDirectory, name);
  if (!path) return -1;
  const int handle = dosfs::Open(*path, dosfs::kRead);
  if (handle < 0) return -1;
  // Stays -1 when the seek fails, and the handle is still closed. The buffer is not cleared here,
  // so bytes beyond the count keep their old content.
  long count = -1;
  if (dosfs::Seek(handle, offset, 0) >= 0)
    count = dosfs::Read(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  dosfs::Close(handle);
  return count;
}

long ServeWriteFile(std::string_view dataDirectory, std::string_view name,
                    std::span<const std::uint8_t> data, int mode) {
  const auto path = ServedPath(dataDirectory, name);
  if (!path) return -1;
  const unsigned flags = mode == 1 ? (dosfs::kWrite | dosfs::kCreate | dosfs::kTruncate)
                                   : (dosfs::kWrite | dosfs::kCreate | dosfs::kAppend);
  int handle = dosfs::Open(*path, flags);
  // Only a missing directory earns a second attempt; other open errors are answered with -1 at
  // once.
  if (handle < 0 && dosfs::LastError() == dosfs::kErrPathNotFound) {
    const std::size_t cut = path->find_last_of("\\/");
    if (cut == std::string::npos || MakeDirectories(std::string_view(*path).substr(0, cut)) != 0)
      return -1;
    handle = dosfs::Open(*path, flags);
  }
  if (handle < 0) return -1;
  const long written =
      dosfs::Write(handle, data.data(), static_cast<std::uint32_t>(data.size()));
  dosfs::Close(handle);
  // A short write answers -1, but the bytes already written stay in the file.
  return written == static_cast<long>(data.size()) ? written : -1;
}

int ServeDeleteFile(std::string_view dataDirectory, std::string_view name) {
  const auto path = ServedPath(dataDirectory, name);
  if (!path) return -1;
  if (dosfs::DeleteFile(*path)) return 0;
  const int error = dosfs::LastError();
  return error == dosfs::kErrFileNotFound ? 0 : error;
}

int ServeRenameFile(std::string_view dataDirectory, std::string_view oldName,
                    std::string_view newName) {
  // Both names are checked before the rename, so one refused name leaves the disk unchanged.
  const auto from = ServedPath(dataDirectory, oldName);
  const auto to = ServedPath(dataDirectory, newName);
  if (!from || !to) return -1;
  return dosfs::RenameFile(*from, *to) ? 0 : dosfs::LastError();
}

// Climbs from the full path to the nearest level that exists or can be made, then walks down
// again. With only "C:\a" present, "C:\a\b\c" fails at c, makes b on the climb and c on the way
// down.
int MakeDirectories(std::string_view path) {
  std::string full(path);
  if (!full.empty() && IsSeparator(full.back())) full.pop_back();
  if (full.empty()) return 1;
  if (Exists(full)) return IsDirectory(full) ? 0 : 1;
  // Climb until a level exists or can be made.
  std::size_t made = full.size();
  std::string level = full;
  for (;;) {
    if (dosfs::MakeDirectory(level)) break;
    if (Exists(level)) {
      // A plain file at this level can hold no directories, so climbing further would not help.
      if (!IsDirectory(level)) return 1;
      break;
    }
    const std::size_t cut = level.find_last_of("\\/");
    if (cut == std::string::npos) return 1;
    level.resize(cut);
    // A root level is taken as present and never passed to MakeDirectory.
    if (IsRootLevel(level)) break;
  }
  made = level.size();
  // Walk down again, making every missing level below.
  while (made < full.size()) {
    // made is the index of the separator behind the finished level, and + 1 steps over it; for an
    // empty root level it steps over the leading separator at 0.
    std::size_t next = full.find_first_of("\\/", made + 1);
    if (next == std::string::npos) next = full.size();
    const std::string sub = full.substr(0, next);
    if (!Exists(sub) && !dosfs::MakeDirectory(sub)) return 1;
    // Catches a plain file in the middle of the path, which passes the Exists test above.
    if (!IsDirectory(sub)) return 1;
    made = next;
  }
  return 0;
}

}  // namespace ql::core
