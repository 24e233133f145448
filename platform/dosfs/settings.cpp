// The drive table, the current drive and directories, the handle limit and the code page,
// read from QL_DRIVES, QL_FILES and QL_CODEPAGE.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/dosfs/internal.h"

namespace ql::dosfs {
namespace {

// Holds the layer's process-wide settings and loads them from the environment when State is first
// called. ReloadEnvironment rebuilds them in order: drive roots first, then the current drive,
// which is found by matching the host's working directory against those roots, then the handle
// limit and code page. Network drives live in a table of their own that DriveRoot consults when
// the environment gives a drive no root. The same root matching also turns absolute host paths
// back into DOS paths.
internal::Settings settings;
bool loaded = false;
// Drives a network redirector attached; they belong to the redirector, not to the
// environment, so ReloadEnvironment keeps them.
std::array<std::string, internal::kMaxDrive + 1> networkRoots;

// Runs of "/" yield no empty parts: "/a//b/" gives "a" and "b".
std::vector<std::string> SplitHostPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// An absolute host directory, canonical when it exists, without a trailing "/".
std::string CanonicalRoot(std::string_view dir) {
  std::string given(dir);
  char real[PATH_MAX];
  // Links are resolved because DriveHolding compares plain text with getcwd and /proc/self/exe,
  // which report link-free paths. If realpath fails, the directory is kept as given.
  if (realpath(given.c_str(), real) != nullptr) given = real;
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  return given;
}

// For "C=/dos;D=/data/" drive 3 gets "/dos" and drive 4 "/data". A malformed entry is skipped
// without an error, and a later entry for the same letter replaces the earlier one.
void ParseDrives(const char* mapping) {
  std::string_view rest(mapping);
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.size() < 3 || entry[1] != '=' || !std::isalpha(static_cast<unsigned char>(entry[0])))
      continue;
    std::string_view dir = entry.substr(2);
    if (dir.empty() || dir[0] != '/') continue;  // only absolute host directories
    int drive = std::toupper(static_cast<unsigned char>(entry[0])) - 'A' + 1;
    settings.driveRoot[drive] = CanonicalRoot(dir);
  }
}

// The drive whose directory holds an absolute host path (the deepest one), 0 when none; the
// components below its root go to `below`.
int DriveHolding(const internal::Settings& s, std::string_view host,
                 std::vector<std::string>& below) {
  int best = 0;
  size_t bestLength = 0;
  for (int d = 1; d <= internal::kMaxDrive; ++d) {
    const std::string& root = s.driveRoot[d];
    if (root.empty()) continue;
    // The character after the root must be "/", so "/srv/database" is not taken to lie inside
    // "/srv/data".
    bool inside = root == "/" || host == root ||
                  (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
                   host[root.size()] == '/');
    // With C at "/srv" and D at "/srv/data", "/srv/data/x" belongs to D. Between equal roots the
    // lower drive letter stays, as the comparison is strict.
    if (inside && (best == 0 || root.size() > bestLength)) {
      best = d;
      bestLength = root.size();
    }
  }
  if (best != 0) below = SplitHostPath(host.substr(bestLength));
  return best;
}

// The drive whose directory holds the host's current directory, with the place inside it.
void PlaceCurrentDrive() {
  char cwd[PATH_MAX];
  std::string here = getcwd(cwd, sizeof cwd) ? cwd : "/";
  std::vector<std::string> below;
  if (const int best = DriveHolding(settings, here, below); best != 0) {
    settings.currentDrive = best;
    settings.currentDir[best] = std::move(below);
    return;
  }
  // Outside every mapped directory, drive C is preferred, then the lowest mapped letter. Zero
  // remains when nothing is mapped, and Resolve then refuses paths without a drive.
  settings.currentDrive = 0;
  if (!settings.driveRoot[3].empty()) settings.currentDrive = 3;
  for (int d = 1; d <= internal::kMaxDrive && settings.currentDrive == 0; ++d)
    if (!settings.driveRoot[d].empty()) settings.currentDrive = d;
}

int ParseNumber(const char* text, int fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Trailing text such as "40x" fails the first test. A number too large for long comes back as
  // LONG_MAX or LONG_MIN and fails the range test.
  if (*end != '\0' || v <= 0 || v > 65535) return fallback;
  return static_cast<int>(v);
}

}  // namespace

void ReloadEnvironment() {
  // Set before the work, so that a call to State during loading does not start a second load.
  loaded = true;
  // Also resets the current directory of every drive, network drives included; their roots survive
  // in networkRoots.
  settings = internal::Settings{};
  const char* drives = std::getenv("QL_DRIVES");
  bool given = drives != nullptr && *drives != '\0';
  if (given) ParseDrives(drives);
  // With no mapping, drive C is the whole host tree. A mapping whose entries are all skipped does
  // not get this default.
  if (!given) settings.driveRoot[3] = "/";
  PlaceCurrentDrive();
  settings.handleLimit = ParseNumber(std::getenv("QL_FILES"), 40);
  int codePage = ParseNumber(std::getenv("QL_CODEPAGE"), 437);
  switch (codePage) {
    case 437: case 850: case 852: case 860: case 863: case 865: break;
    // An unsupported page becomes 437 before it is stored, so the setting and the loaded tables
    // agree.
    default: codePage = 437;
  }
  settings.codePage = codePage;
  internal::LoadCodePage(codePage);
}

int CurrentDrive() { return internal::State().currentDrive; }

bool IsDriveMapped(int drive) {
  return drive >= 1 && drive <= internal::kMaxDrive && !internal::DriveRoot(drive).empty();
}

bool AttachNetworkDrive(int drive, std::string_view hostDirectory) {
  internal::Settings& s = internal::State();
  // A drive from the environment cannot be taken over, but an earlier network attachment is
  // replaced.
  if (drive < 1 || drive > internal::kMaxDrive || !s.driveRoot[drive].empty() ||
      hostDirectory.empty() || hostDirectory[0] != '/')
    return internal::Fail(kErrInvalidDrive);
  networkRoots[drive] = CanonicalRoot(hostDirectory);
  // The old components were names below another root and would mean nothing under the new one.
  s.currentDir[drive].clear();
  return true;
}

void DetachNetworkDrive(int drive) {
  if (drive < 1 || drive > internal::kMaxDrive) return;
  networkRoots[drive].clear();
  internal::Settings& s = internal::State();
  // A drive that the environment maps keeps its current directory.
  if (s.driveRoot[drive].empty()) s.currentDir[drive].clear();
}

bool SetCurrentDrive(int drive) {
  if (internal::ConsumeInjection(kInjectOther)) return false;
  if (!IsDriveMapped(drive)) return internal::Fail(kErrInvalidDrive);
  internal::State().currentDrive = drive;
  return true;
}

std::optional<std::string> CurrentDirectory(int drive) {
  if (internal::ConsumeInjection(kInjectOther)) return std::nullopt;
  internal::Settings& s = internal::State();
  // Must come before the mapping check, which rejects drive 0.
  if (drive == 0) drive = s.currentDrive;
  if (!IsDriveMapped(drive)) {
    internal::Fail(kErrInvalidDrive);
    return std::nullopt;
  }
  std::string out;
  // The result has no drive and no leading backslash: "GAMES\QL", or an empty string at the root.
  for (const std::string& part : s.currentDir[drive]) {
    if (!out.empty()) out.push_back('\\');
    std::optional<std::string> oem = Utf8ToOem(part);
    out += oem ? *oem : std::string(part);
  }
  return out;
}

int HandleLimit() { return internal::State().handleLimit; }

std::optional<std::string> DosPathOfHostPath(std::string_view hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
  std::vector<std::string> below;
  const int drive = DriveHolding(internal::State(), hostPath, below);
  if (drive == 0) return std::nullopt;
  std::string out{static_cast<char>('A' + drive - 1), ':', '\\'};
  for (std::size_t i = 0; i < below.size(); ++i) {
    const std::optional<std::string> oem = Utf8ToOem(below[i]);
    // Gives up here where TrueName would keep the host spelling, so a returned path is wholly in
    // the code page.
    if (!oem) return std::nullopt;
    if (i > 0) out += '\\';
    out += *oem;
  }
  return out;
}

std::optional<std::string> ProgramPath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::nullopt;
  // readlink adds no terminating NUL, so the length comes from n.
  return DosPathOfHostPath(std::string_view(self, static_cast<std::size_t>(n)));
}

namespace internal {

Settings& State() {
  if (!loaded) ReloadEnvironment();
  return settings;
}

const std::string& DriveRoot(int drive) {
  const Settings& s = State();
  // No range check is made here, so callers must pass 0 to 26. The reference points into a live
  // table, and its text changes when drives are reloaded or attached.
  return s.driveRoot[drive].empty() ? networkRoots[drive] : s.driveRoot[drive];
}

}  // namespace internal
}  // namespace ql::dosfs
