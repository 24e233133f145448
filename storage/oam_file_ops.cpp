/*
 * Carries out the file operations behind the QLOAM codes. Information, directory tests, directory
 * making, deletion and copying first offer their paths to the file-server agent; what it does not
 * take is converted to the DOS code page and handled through dosfs, with host calls for times,
 * identity and replacement. A copy compares the last changes of both files on one clock, then
 * writes a temporary file and renames it into place. A move makes its directories, copies, and
 * deletes the source last. Failures go through OamFail, which sets the text that belongs to the
 * answer.
 */
#include "storage/oam_file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "core/byte_order.h"
#include "core/code_pages.h"
#include "core/normalise_path.h"
#include "platform/clock/clock.h"
#include "platform/dosfs/dosfs.h"
#include "platform/winsys/module_loader.h"
#include "storage/agent_client.h"

namespace ql::storage {
namespace {

namespace msg = oam_message;

std::string Dos(std::string_view path) { return core::AnsiToOem(path); }

// With mustExist false this also names a file still to be made, which the copy needs for its
// destination.
std::optional<std::string> HostOf(std::string_view path, bool mustExist) {
  return dosfs::HostPath(Dos(path), mustExist);
}

// Empty both when the DOS path has no host name and when stat fails; callers treat the two alike.
std::optional<struct stat> StatOf(std::string_view path) {
  const auto host = HostOf(path, true);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which accented ANSI letters can have as plain char,
  // hence the inner cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result counts from zero: "c:\x" gives 2. A path without a drive letter takes the current
// drive, reduced by 1 to the same count.
int DriveIndexOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return std::toupper(static_cast<unsigned char>(path[0])) - 'A';
  return dosfs::CurrentDrive() - 1;
}

bool IsNetworkPath(std::string_view path) {
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

// Directions 1, 2, 3 and 5 copy only when the destination is missing or older; for the others an
// existing source is reason enough.
bool IsConditionalCopy(int direction) {
  return direction == 1 || direction == 2 || direction == 3 || direction == 5;
}
bool KeepsWritable(int direction) { return direction == 21 || direction == 23 || direction == 25; }
// For these directions the copy keeps the time at which it was written; otherwise it gets the
// source's last change, moved to the destination's clock.
bool KeepsOwnTimes(int direction) { return direction == 4 || KeepsWritable(direction); }

std::uint32_t LastChange(const FileInfoRecord& info) { return core::GetLe32(info.data() + 22); }

// Corvanet server date and time: seven bytes, year (below 80: 2000 and later), month, day,
// hour, minute, second (and the weekday); all zero means unknown.
using PrimaryConnectionProc = int (*)();
using ServerDateTimeProc = int (*)(int connection, std::uint8_t* dateTime);

std::optional<std::int64_t> CorvanetServerTime() {
  const winsys::HINSTANCE library = winsys::LoadLibrary("CVCALLS.DLL");
  // LoadLibrary reports failure by a value below 32, so there is no module to free on this return.
  if (library < 32) return std::nullopt;
  std::optional<std::int64_t> when;
  auto primary = reinterpret_cast<PrimaryConnectionProc>(
      winsys::GetProcAddress(library, "CVGetPrimaryConnectionID"));
  auto dateTime = reinterpret_cast<ServerDateTimeProc>(
      winsys::GetProcAddress(library, "CVGetFileServerDateAndTime"));
  if (primary != nullptr && dateTime != nullptr) {
    // Starting from zeros makes a call that fills in nothing count as an unknown time.
    std::uint8_t t[7] = {};
    dateTime(primary(), t);
    if (std::any_of(t, t + 7, [](std::uint8_t b) { return b != 0; })) {
      std::tm tm{};
      // Year byte 5 means 2005 and gives tm_year 105; 99 means 1999 and gives 99.
      tm.tm_year = (t[0] < 80 ? 2000 + t[0] : 1900 + t[0]) - 1900;
      tm.tm_mon = t[1] - 1;
      tm.tm_mday = t[2];
      tm.tm_hour = t[3];
      tm.tm_min = t[4];
      tm.tm_sec = t[5];
      // mktime reads the fields as local time, and -1 leaves it to find out whether daylight
      // saving applied.
      tm.tm_isdst = -1;
      when = static_cast<std::int64_t>(std::mktime(&tm));
    }
  }
  winsys::FreeLibrary(library);
  return when;
}

// LAN Manager time of day (21 bytes, low byte first): u32 seconds since 1970, u32 ms, hour,
// minute, second, hundredths, u16 time-zone minutes (0xFFFF unknown), u16 interval, day,
// month, u16 year, weekday. Answers 0 on success.
using RemoteTimeOfDayProc = int (*)(const char* server, std::uint8_t* timeOfDay);

// The path must start with two separators, as GetServerTime checks beforehand; substr(2) relies on
// it.
std::optional<std::int64_t> LanManagerServerTime(std::string_view path) {
  const winsys::HINSTANCE library = winsys::LoadLibrary("NETAPI.DLL");
  if (library < 32) return std::nullopt;
  std::optional<std::int64_t> when;
  auto timeOfDay = reinterpret_cast<RemoteTimeOfDayProc>(winsys::GetProcAddress(library, "NetRemoteTOD"));
  const std::string rest(path.substr(2));
  // The server name ends at the next separator of either kind: "//SRV/VOL/A.DOC" gives "\\SRV".
  const std::string server = "\\\\" + rest.substr(0, rest.find_first_of("\\/"));
  std::uint8_t tod[21] = {};
  if (timeOfDay != nullptr && timeOfDay(server.c_str(), tod) == 0) {
    const std::int64_t elapsed = core::GetLe32(tod);
    const std::uint16_t zone = core::GetLe16(tod + 12);
    std::int64_t offset;
    if (zone == 0xFFFF) {
      // Unknown: the difference to the local clock in whole hours (over 30 minutes rounds up).
      const std::int64_t difference = clock::WallSeconds() - elapsed;
      // Rounding works on the magnitude so that both directions behave alike: -12700 seconds is 3
      // hours and 1900 seconds, which becomes -4 hours, an offset of -14400.
      const std::int64_t sign = difference < 0 ? -1 : 1;
      const std::int64_t magnitude = difference * sign;
      offset = sign * (magnitude / 3600 + (magnitude % 3600 > 1800 ? 1 : 0)) * 3600;
    } else {
      // The zone is signed: 0xFFC4 is -60 minutes, an offset of -3600 seconds.
      offset = static_cast<std::int64_t>(static_cast<std::int16_t>(zone)) * 60;
    }
    when = elapsed + offset;
  }
  winsys::FreeLibrary(library);
  return when;
}

// A new file beside `hostTarget`, created exclusively (never through a link), for writing.
int CreateTemporaryBeside(const std::string& hostTarget, std::string& hostTemp) {
  // Staying in the target's own directory keeps the later rename within one file system, where it
  // can replace the target in one step.
  const auto slash = hostTarget.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : hostTarget.substr(0, slash);
  for (int attempt = 0; attempt < 100; ++attempt) {
    hostTemp = directory + "/.qlcopy." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    const int fd = ::open(hostTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Only a name already taken is worth trying the next number; other errors end the search at
    // once.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  // write may accept only part of the data, so the loop resumes at the first byte not yet written.
  // An answer of 0 counts as failure, which keeps the loop from spinning.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the bytes of an open DOS handle into a temporary file beside the destination and
// renames it into place. 0, or a failure answer with its text.
int ReplaceFromSource(int source, const std::string& hostDestination, const struct stat& sourceStat,
                      int direction, std::int64_t newTime) {
  std::string hostTemp;
  const int fd = CreateTemporaryBeside(hostDestination, hostTemp);
  if (fd < 0) return OamFail(msg::kDestinationNotMade);
  char block[4096];
  bool ok = true;
  for (;;) {
    const long n = dosfs::Read(source, block, sizeof block);
    if (n < 0) { ok = false; break; }
    if (n == 0) break;
    if (!WriteAll(fd, block, static_cast<std::size_t>(n))) { ok = false; break; }
  }
  // The times are set after the last write, because a later write would renew them.
  if (ok && !KeepsOwnTimes(direction)) {
    const timespec times[2] = {{static_cast<time_t>(newTime), 0}, {static_cast<time_t>(newTime), 0}};
    ok = ::futimens(fd, times) == 0;
  }
  if (ok) {
    // The temporary file was created with 0600, so the source's permissions are applied now. A
    // source with 0444 gives 0644 when the direction is one of KeepsWritable.
    mode_t mode = sourceStat.st_mode & 0777;
    if (KeepsWritable(direction)) mode |= S_IWUSR;
    ok = ::fchmod(fd, mode) == 0;
  }
  // close stands first so that it runs even after an earlier failure. Its own error counts too,
  // since a delayed write error may only show up here.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(hostTemp.c_str());
    return OamFail(msg::kCopyFailed);
  }
  // Until this call the old destination is untouched; the rename then swaps in the finished file
  // whole.
  if (::rename(hostTemp.c_str(), hostDestination.c_str()) != 0) {
    ::unlink(hostTemp.c_str());
    return OamFail(msg::kDestinationNotMade);
  }
  return 0;
}

}  // namespace

std::vector<std::string> CompanionExtensions(std::string_view path) {
  const auto slash = path.find_last_of("\\/:");
  const auto dot = path.rfind('.');
  // A dot before the last separator belongs to a directory, so "C:\A.B\FILE" has no extension and
  // no companions.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  const std::string ext = Lower(path.substr(dot));
  if (ext == ".wk1" || ext == ".wk3") return {".all", ".fmt", ".fm3"};
  if (ext == ".drw") return {".cht"};
  if (ext == ".dtf") return {".idx"};
  if (ext == ".wk4") return {".fm3"};
  return {};
}

std::string WithExtension(std::string_view path, std::string_view extension) {
  const auto slash = path.find_last_of("\\/:");
  auto dot = path.rfind('.');
  // Without an extension the new one is appended: "C:\A.B\FILE" with ".idx" becomes
  // "C:\A.B\FILE.idx".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    dot = path.size();
  return std::string(path.substr(0, dot)) + std::string(extension);
}

std::int64_t GetServerTime(std::string_view path) {
  // Only network paths ask a server, Corvanet before LAN Manager. The local clock is the fallback,
  // so callers get a time in every case.
  if (IsNetworkPath(path)) {
    if (const auto when = CorvanetServerTime()) return *when;
    if (const auto when = LanManagerServerTime(path)) return *when;
  }
  return clock::WallSeconds();
}

int GetDocumentFileInfo(std::string_view path, FileInfoRecord& info, std::int64_t* serverTime) {
  if (AgentRoutes(path)) return AgentFileInfo(path, info, serverTime);
  info.fill(0);
  const auto st = StatOf(path);
  const auto attributes = dosfs::GetFileAttributes(Dos(path));
  // Both sources are needed: the attributes tell directory and read-only, stat gives size and
  // time. On this failure the record stays zeroed and serverTime is not written.
  if (!st || !attributes) return OamFail(msg::kNoFileInformation);
  const bool directory = (*attributes & dosfs::kAttrDirectory) != 0;
  std::uint16_t mode = directory ? 0x4000 : 0x8000;
  mode |= 0x0100;
  if ((*attributes & dosfs::kAttrReadOnly) == 0) mode |= 0x0080;
  // Without a dot rfind gives npos, which min cuts to the path's length; ext is then empty, where
  // substr would otherwise throw.
  const std::string ext = Lower(path.substr(std::min(path.size(), path.rfind('.'))));
  if (directory || ext == ".exe" || ext == ".com" || ext == ".bat") mode |= 0x0040;
  const auto drive = static_cast<std::uint16_t>(DriveIndexOf(path));
  const auto when = static_cast<std::uint32_t>(st->st_mtime);
  core::PutLe16(info.data() + 0, drive);
  core::PutLe16(info.data() + 4, mode);
  core::PutLe16(info.data() + 6, 1);
  core::PutLe16(info.data() + 12, drive);
  core::PutLe32(info.data() + 14, static_cast<std::uint32_t>(st->st_size));
  core::PutLe32(info.data() + 18, when);
  core::PutLe32(info.data() + 22, when);
  core::PutLe32(info.data() + 26, when);
  if (serverTime != nullptr) *serverTime = GetServerTime(path);
  return 0;
}

int TestDirectoryExists(std::string_view directory) {
  if (AgentRoutes(directory)) return AgentDirectoryTest(directory);
  std::string path(directory);
  // One trailing separator is dropped, so "C:\" becomes "C:", which the next test accepts without
  // looking at the drive.
  if (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (path.size() == 2 && path[1] == ':') return 0;
  const auto attributes = dosfs::GetFileAttributes(Dos(path));
  if (!attributes) return OamFail(msg::kDirectoryMissing);
  if ((*attributes & dosfs::kAttrDirectory) == 0) return OamFail(msg::kNotADirectory);
  return 0;
}

int DeleteDocumentFile(std::string_view path) {
  if (AgentRoutes(path)) return AgentDelete(path);
  const std::string dos = Dos(path);
  if (dosfs::DeleteFile(dos)) return 0;
  // A file that is already gone counts as deleted, but only when the error says not found and the
  // attributes cannot be read either.
  if (dosfs::LastError() == dosfs::kErrFileNotFound && !dosfs::GetFileAttributes(dos)) return 0;
  return OamFail(msg::kFileNotRemoved);
}

int MakeDirectoryTree(std::string_view directory) {
  if (AgentRoutes(directory)) return AgentMakeDirectoryTree(directory);
  std::string path(directory);
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // DOS names no directory longer than its path limit: refused before any level is made.
  std::string full;
  // The limit applies to the normalised path; if normalising fails, the text as given is measured.
  if (core::NormalisePath(path, full) != 0) full = path;
  if (full.size() > kMaxDosDirectoryPath) return OamFail(msg::kInvalidPath);
  if (const auto attributes = dosfs::GetFileAttributes(Dos(path)))
    return (*attributes & dosfs::kAttrDirectory) ? 0 : OamFail(msg::kDirectoryNotMade);
  // Upward to the first level that exists, then every lower level in turn.
  std::vector<std::string> missing;
  std::string level = path;
  // With only "C:\A" present, "C:\A\B\C" collects "C:\A\B\C" and "C:\A\B", and the reverse walk
  // below then makes the parent first.
  while (!level.empty() && !dosfs::GetFileAttributes(Dos(level))) {
    missing.push_back(level);
    const auto cut = level.find_last_of("\\/");
    // Stops before the level shrinks to a root or bare drive: in "C:\A" the last backslash is at
    // index 2.
    if (cut == std::string::npos || cut == 0 || (cut == 2 && level[1] == ':')) break;
    level.resize(cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!dosfs::MakeDirectory(Dos(*it))) {
      if (dosfs::GetFileAttributes(Dos(*it))) continue;  // made meanwhile
      return OamFail(dosfs::LastError() == 22 ? msg::kInvalidPath : msg::kDirectoryNotMade);
    }
  }
  return 0;
}

// Comparing device and inode also recognises one file under two spellings or links. If either name
// cannot be resolved the answer is 0.
int IsFileInUse(std::string_view source, std::string_view destination) {
  const auto a = StatOf(source);
  const auto b = StatOf(destination);
  return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino ? 1 : 0;
}

int CopyDocumentFile(std::string_view source, std::string_view destination, int direction,
                     OamContext& context) {
  if (const auto routed = CopyThroughAgent(source, destination, direction, context)) return *routed;
  FileInfoRecord sourceInfo{}, destinationInfo{};
  const bool sourceExists = GetDocumentFileInfo(source, sourceInfo) == 0;
  const bool destinationExists = GetDocumentFileInfo(destination, destinationInfo) == 0;
  // Both clocks count, whether or not the destination exists yet.
  const bool remote = IsNetworkPath(source) || IsNetworkPath(destination);
  // For two local paths both values stay 0, so the corrections below cancel out.
  const std::int64_t sourceServer = remote ? GetServerTime(source) : 0;
  const std::int64_t destinationServer = remote ? GetServerTime(destination) : 0;
  dosfs::SetLastError(0);

  bool copy = false;
  if (sourceExists) {
    // Example: destination changed at 1000, source server at 5000, destination server at 4900. The
    // destination counts as 1100 on the source's clock, so a source changed at 1050 is not newer
    // and a conditional direction skips it.
    const std::int64_t destinationOnSourceClock =
        static_cast<std::int64_t>(LastChange(destinationInfo)) + sourceServer - destinationServer;
    copy = !destinationExists || destinationOnSourceClock < LastChange(sourceInfo) ||
           !IsConditionalCopy(direction);
  }
  if (!copy) {
    // Conditional directions answer 0 here for an up-to-date destination and for a missing source
    // alike.
    if (IsConditionalCopy(direction)) return 0;
    return OamFail(msg::kSourceNotOpened);
  }

  const auto sourceStat = StatOf(source);
  const auto sourceAttributes = dosfs::GetFileAttributes(Dos(source));
  // OamFail is called for its text alone; -1 replaces its answer to mark a source that was found
  // but cannot be read.
  if (!sourceStat || !sourceAttributes) { OamFail(msg::kSourceNotOpened); return -1; }
  if (direction > 29 && (*sourceAttributes & dosfs::kAttrReadOnly)) return OamFail(msg::kCopyFailed);
  // This must come before any writing; MoveDocumentFile depends on the answer to keep its source.
  if (destinationExists && IsFileInUse(source, destination)) return kCopySameFile;
  if (destinationExists) {
    const auto attributes = dosfs::GetFileAttributes(Dos(destination));
    // A destination that DOS could not delete is not replaced either.
    if (!attributes || (*attributes & (dosfs::kAttrReadOnly | dosfs::kAttrDirectory)))
      return OamFail(msg::kDestinationNotMade);
  }
  const auto hostDestination = HostOf(destination, false);
  if (!hostDestination) return OamFail(msg::kDestinationNotMade);
  // Denying writes to others keeps the source from changing while it is being copied.
  const int handle = dosfs::Open(Dos(source), dosfs::kRead, dosfs::Share::kDenyWrite);
  if (handle < 0) { OamFail(msg::kSourceNotOpened); return -1; }
  // The reverse correction: a source change at 1050 with servers at 5000 and 4900 is stamped 950.
  // Converted back it equals the source's time, so the next conditional copy finds nothing to do.
  const std::int64_t newTime =
      static_cast<std::int64_t>(LastChange(sourceInfo)) + destinationServer - sourceServer;
  const int answer = ReplaceFromSource(handle, *hostDestination, *sourceStat, direction, newTime);
  dosfs::Close(handle);
  return answer;
}

int MoveDocumentFile(std::string_view source, std::string_view directory,
                     std::string_view subdirectory, std::string_view fileName, int direction,
                     std::string& sizeText, OamContext& context) {
  std::string target(directory);
  if (!subdirectory.empty()) {
    if (subdirectory.front() != '\\' && (target.empty() || target.back() != '\\')) target += '\\';
    target += subdirectory;
  }
  {
    // The braces end this object's life before the copy and the deletion, which may use the agent
    // again.
    const AgentOff off;  // the move's directories are made where they lie
    if (const int made = MakeDirectoryTree(target); made != 0) return made;
  }
  if (target.empty() || target.back() != '\\') target += '\\';
  target += fileName;

  FileInfoRecord info{};
  if (GetDocumentFileInfo(source, info) != 0) return OamFail(msg::kFileNotRemoved);
  sizeText = std::to_string(core::GetLe32(info.data() + 14));
  // A source without the writable bit is refused before copying, since it could not be deleted
  // afterwards and two copies would remain.
  if ((core::GetLe16(info.data() + 4) & 0x0080) == 0) return OamFail(msg::kFileNotRemoved);
  const int copied = CopyDocumentFile(source, target, direction, context);
  if (copied == kCopySameFile) return 0;  // already in place: nothing to delete
  if (copied != 0) return copied;
  return DeleteDocumentFile(source);
}

}  // namespace ql::storage
