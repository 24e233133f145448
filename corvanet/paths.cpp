/*
 * Takes path text apart into server, volume and directory and finds the matching connection.
 * CVParsePath also accepts drive letters and relative paths, fills in what the text leaves out
 * from the drive's mapping or the default connection, and has CVNormalisePath tidy the directory.
 * CVSplitServerPath takes only paths that name their server and leaves "." and ".." as they stand.
 * Both reset the caller's result first and fill it at the end, so a failed call leaves it at its
 * defaults.
 */
#include "corvanet/paths.h"

#include <vector>

#include "corvanet/connections.h"
#include "corvanet/core_channel.h"
#include "corvanet/drives.h"
#include "platform/dosfs/dosfs.h"

namespace ql::corvanet {
namespace {

constexpr std::size_t kMaxServer = 48;
constexpr std::size_t kMaxVolume = 16;

// Position of the first `c` at a character start, or npos.
std::size_t FindChar(std::string_view text, char c, std::size_t from = 0) {
  // Moves by whole characters, so that the second byte of a double-byte character is not taken for
  // a separator; in Shift-JIS that byte can be 5Ch, the backslash.
  for (std::size_t at = from; at < text.size(); at += CVCharWidth(static_cast<std::uint8_t>(text[at]))) {
    if (text[at] == c) return at;
  }
  return std::string_view::npos;
}

}  // namespace

int CVNormalisePath(std::string* path) {
  if (path == nullptr) return kCvInvalidPath;
  std::string& p = *path;
  for (std::size_t at = 0; at < p.size(); at += CVCharWidth(static_cast<std::uint8_t>(p[at]))) {
    if (p[at] == '/') p[at] = '\\';
  }
  // The text up to and including the colon is kept as it is, and ".." cannot climb past it.
  // VOL:A/B/../C becomes VOL:A\C, while VOL:.. is an error.
  const std::size_t colon = FindChar(p, ':');
  const std::size_t start = colon == std::string::npos ? 0 : colon + 1;
  std::vector<std::string> parts;
  std::size_t at = start;
  // A trailing backslash leaves `at` equal to the size and yields one empty part, dropped below
  // like those from doubled backslashes. The loop ends once `at` is past the size.
  while (at <= p.size()) {
    std::size_t cut = FindChar(p, '\\', at);
    if (cut == std::string::npos) cut = p.size();
    const std::string part = p.substr(at, cut - at);
    at = cut + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The caller's path keeps its parts on this error, but its slashes have already been turned.
      if (parts.empty()) return kCvInvalidPath;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = p.substr(0, start);
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : "\\") + parts[i];
  p = out;
  return 0;
}

int CVParsePath(std::string_view path, CVPathParts* parts) {
  CVPathParts result;
  if (parts) *parts = result;
  if (path.empty()) return kCvNullPath;
  std::string p(path);
  for (char& c : p) if (c == '/') c = '\\';

  std::string server, volume, rest;
  int drive = -1;  // a drive letter or relative path: 0 the current drive
  if (p.starts_with("\\\\")) {
    const std::size_t serverEnd = FindChar(p, '\\', 2);
    const std::size_t colon = FindChar(p, ':', 2);
    if (serverEnd == std::string::npos || (colon != std::string::npos && colon < serverEnd))
      return kCvServerWithoutVolume;
    server = p.substr(2, serverEnd - 2);
    const std::size_t volumeEnd = FindChar(p, '\\', serverEnd + 1);
    volume = p.substr(serverEnd + 1, volumeEnd == std::string::npos ? std::string::npos : volumeEnd - serverEnd - 1);
    rest = volumeEnd == std::string::npos ? "" : p.substr(volumeEnd + 1);
  } else if (const std::size_t colon = FindChar(p, ':'); colon == std::string::npos) {
    drive = 0;
    rest = p;
  } else {
    // SRV\VOL:DIR gives server SRV and volume VOL. Without a backslash the length decides: SYS:X
    // names a volume, while the single letter in C:X gives drive 3.
    const std::string before = p.substr(0, colon);
    const std::size_t slash = FindChar(before, '\\');
    rest = p.substr(colon + 1);
    if (slash != std::string::npos) {
      server = before.substr(0, slash);
      volume = before.substr(slash + 1);
    } else if (before.size() >= 2) {
      volume = before;
    } else {
      drive = std::toupper(static_cast<unsigned char>(before[0])) - 'A' + 1;
    }
  }
  if (server.size() > kMaxServer || volume.size() > kMaxVolume) return kCvInvalidPath;

  if (drive < 0 && !server.empty()) {
    const int connection = CVGetConnectionHandle(server);
    if (IsFailure(connection)) return connection;
    result.connection = connection;
  } else if (drive < 0) {
    // \VOL:DIR also arrives here, with an empty server part. If only dots and backslashes stand
    // before the colon, the volume ends up empty.
    volume.erase(0, volume.find_first_not_of(".\\"));
    const int connection = CVGetDefaultConnectionID();
    if (IsFailure(connection)) return connection;
    result.connection = connection;
    if (const int code = CVGetFileServerName(connection, server); code != 0) return code;
  } else {
    CVDriveStatus status;
    const int code = CVGetDriveStatus(drive, kCvFormVolume, &status);
    if (code != 0) return code;
    if (!(status.flags & kCvDriveCorvanet)) {
      // A local drive: its letter stands for the server, its current directory for the path.
      const int letter = drive == 0 ? dosfs::CurrentDrive() : drive;
      server = std::string(1, static_cast<char>('A' + letter - 1));
      std::string directory = dosfs::CurrentDirectory(letter).value_or("");
      if (!rest.empty() && rest != ".") directory += (directory.empty() ? "" : "\\") + rest;
      result.server = server;
      result.directory = directory;
      if (const int normal = CVNormalisePath(&result.directory); normal != 0) return normal;
      if (parts) *parts = result;
      return 0;
    }
    result.connection = status.connection;
    if (const int name = CVGetFileServerName(status.connection, server); name != 0) return name;
    // A path from the drive's root, or from its current directory.
    const std::string base = rest.starts_with("\\") ? status.rootPath : status.fullPath;
    // The status was requested in the VOL:DIR form, so the volume is what stands before the colon.
    const std::size_t colon = FindChar(base, ':');
    if (colon == std::string::npos || colon > kMaxVolume) return kCvInvalidPath;
    volume = base.substr(0, colon);
    std::string directory = base.substr(colon + 1);
    // This can double the backslash: root SYS:HOME and \X make HOME\\X, which CVNormalisePath
    // reduces to HOME\X.
    if (!rest.empty() && rest != ".") directory += "\\" + rest;
    rest = directory;
  }
  result.server = server;
  result.volume = volume;
  result.directory = rest;
  if (const int code = CVNormalisePath(&result.directory); code != 0) return code;
  if (parts) *parts = result;
  return 0;
}

int CVSplitServerPath(std::string_view path, CVServerPath* parts, bool findConnection) {
  CVServerPath result;
  if (parts) *parts = result;
  std::string p(path);
  for (char& c : p) if (c == '/') c = '\\';
  const std::size_t start = p.find_first_not_of('\\');
  // `start` is 0 when there is no leading backslash, and npos when the text is empty or nothing
  // but backslashes. One leading backslash is enough.
  if (start == 0 || start == std::string::npos) return kCvInvalidPath;
  const std::size_t serverEnd = FindChar(p, '\\', start);
  if (serverEnd == std::string::npos) return kCvInvalidPath;
  result.server = p.substr(start, serverEnd - start);
  // A backslash or a colon ends the volume, so \\SRV\SYS\PUB and \\SRV\SYS:PUB both give SYS:PUB
  // as volumeAndPath.
  std::size_t volumeEnd = serverEnd + 1;
  while (volumeEnd < p.size() && p[volumeEnd] != '\\' && p[volumeEnd] != ':')
    volumeEnd += CVCharWidth(static_cast<std::uint8_t>(p[volumeEnd]));
  result.volume = p.substr(serverEnd + 1, volumeEnd - serverEnd - 1);
  result.path = volumeEnd < p.size() ? p.substr(volumeEnd + 1) : "";
  if (result.server.size() > kMaxServer || result.volume.empty() || result.volume.size() > kMaxVolume)
    return kCvInvalidPath;
  result.volumeAndPath = result.volume + ":" + result.path;
  if (findConnection) {
    const int connection = CVGetConnectionHandle(result.server);
    // The caller's parts stay empty after a failed lookup, even though the text itself was split.
    if (IsFailure(connection)) return connection;
    result.connection = connection;
  }
  if (parts) *parts = result;
  return 0;
}

}  // namespace ql::corvanet
