/*
 * Reports, sets and removes the link between a drive and a network directory, and finds a drive's
 * directory handle. Drives are numbered from 1 for A, and 0 is replaced by the current drive
 * before use. Status starts with a DOS query and adds path details from the requester or the
 * shell's tables. Setting chooses its route by connection number, while deleting chooses by the
 * active client: shell calls on one side, DOS redirection on the other.
 */
#include "corvanet/drives.h"

#include <algorithm>
#include <array>
#include <vector>

#include "corvanet/connections.h"
#include "corvanet/core_channel.h"

namespace ql::corvanet {
namespace {

// DOS redirections made here carry these two letters as their user value.
constexpr std::uint16_t kRedirectionUser = 'C' << 8 | 'V';

int CurrentDrive() {
  CVRegisters r;
  r.ax = 0x1900;
  CVCallShell(kCvAlwaysCall, r);
  return net::Low(r.ax) + 1;
}

// Function 0Eh selects a drive and answers the number of drives in AL. Selecting the drive that is
// already current gets the count without changing anything.
int LogicalDrives() {
  CVRegisters r;
  r.ax = 0x0E00;
  r.dx = static_cast<std::uint16_t>(CurrentDrive() - 1);
  CVCallShell(kCvAlwaysCall, r);
  return net::Low(r.ax);
}

// Without a client the answer is one past the last drive, so each valid drive counts as below the
// network. The requester's answer is a letter, and 64 is one below 'A': 'F' (70) gives 6. With the
// shell, five leading entries with bit 80h set also give 6.
int FirstNetworkDrive(int logicalDrives) {
  if (CVFindRequester() != 0) return logicalDrives + 1;
  if (CVUsesRequester()) {
    CVRegisters r;
    CVCallRequester(0, r, 9, 67);
    return net::Low(r.ax) - 64;
  }
  const auto flags = CVShellTable(1, 32);
  int leading = 0;
  while (leading < logicalDrives && leading < static_cast<int>(flags.size()) && (flags[leading] & 0x80)) ++leading;
  return leading + 1;
}

// Empty pieces are dropped, so leading, doubled and trailing backslashes do not matter: "\A\\B\"
// gives A and B.
std::vector<std::string> Components(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto cut = text.find('\\', at);
    const std::string_view part = text.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at);
    if (!part.empty()) parts.emplace_back(part);
    if (cut == std::string_view::npos) break;
    at = cut + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += (out.empty() ? "" : "\\") + parts[i];
  return out;
}

std::string DriveName(int drive) { return {static_cast<char>('A' + drive - 1), ':'}; }

// A directory request through the shell's old interface (AH = E2h): both buffers begin with
// their length, low byte first.
int SendDirectoryRequest(std::span<std::uint8_t> request, std::span<std::uint8_t> reply) {
  net::FarSegment requestSegment(request), replySegment(reply);
  CVRegisters r;
  r.ax = 0xE200;
  r.ds = requestSegment.Segment();
  r.si = 0;
  r.es = replySegment.Segment();
  r.di = 0;
  if (const int code = CVCallShell(kCvKeepDs | kCvKeepEs, r); code != 0) return code;
  // The shell call can succeed while the request is refused, so AL is checked as well as the carry
  // flag.
  return net::Low(r.ax) == 0 ? 0 : ServerCode(net::Low(r.ax));
}

// With server FS1, volume SYS, root PUBLIC and current directory BIN, the server form gives
// "FS1\SYS:PUBLIC" and "FS1\SYS:PUBLIC\BIN". A root that ends in a colon gets no backslash after
// it, so an empty root in the default form gives "SYS:BIN".
void FormatPaths(int drive, int form, const std::string& server, const std::string& volume,
                 const std::string& rootDirectories, CVDriveStatus& status) {
  switch (form) {
    case kCvFormServer: status.rootPath = server + "\\" + volume + ":" + rootDirectories; break;
    case kCvFormDrive: status.rootPath = DriveName(drive) + "\\"; break;
    case kCvFormUnc: status.rootPath = "\\\\" + server + "\\" + volume + "\\" + rootDirectories; break;
    default: status.rootPath = volume + ":" + rootDirectories; break;
  }
  if (form == kCvFormDrive) {
    status.fullPath = status.rootPath + status.currentDirectory;
  } else {
    const bool colon = !status.rootPath.empty() && status.rootPath.back() == ':';
    status.fullPath = status.rootPath + (colon ? "" : "\\") + status.currentDirectory;
  }
}

// The network path of a redirected drive through the requester.
void RequesterDrivePath(int drive, int form, CVDriveStatus& status) {
  std::array<std::uint8_t, 512> out{};
  std::string local = DriveName(drive);
  std::vector<std::uint8_t> name(local.begin(), local.end());
  name.push_back(0);
  net::FarSegment nameSegment(name), outSegment(out);
  CVRegisters r;
  r.ds = nameSegment.Segment();
  r.si = 0;
  r.es = outSegment.Segment();
  r.di = 0;
  if (CVCallRequester(kCvKeepDs | kCvKeepEs, r, 8, 64) != 0) return;  // not ours: flags only
  // The buffer holds two strings, the remote path at 0 and the current directory at 256. Ending
  // each half by force keeps the string reads below inside it.
  out[255] = 0;
  out[511] = 0;
  const std::string remote(reinterpret_cast<const char*>(out.data()));
  status.currentDirectory.assign(reinterpret_cast<const char*>(out.data() + 256));
  if (!remote.starts_with("\\\\")) return;
  // "\\FS1\SYS\PUBLIC" gives FS1, SYS and PUBLIC. A server and a volume are both required; with
  // fewer parts the connection and the paths stay unset.
  const auto parts = Components(remote.substr(2));
  if (parts.size() < 2) return;
  const int connection = CVGetConnectionHandle(parts[0]);
  if (IsFailure(connection)) return;
  status.connection = connection;
  status.flags |= kCvDriveCorvanet;
  if (CVGetConnectionValue(connection, 1) == 51) status.flags |= kCvDriveRequesterReady;
  FormatPaths(drive, form, parts[0], parts[1], Join(parts, 2, parts.size()), status);
}

// Answers 0 without adding anything when the drive has no handle, no slot or no server name, so
// the caller's flags stand. A failed path query or a path without a volume is returned as an
// error.
int ShellDrivePath(int drive, int form, CVDriveStatus& status) {
  CVRegisters r;
  r.ax = 0xE900;
  r.dx = static_cast<std::uint16_t>(drive - 1);
  if (CVCallShell(0, r) != 0 || (net::High(r.ax) & 3) == 0) return 0;
  const int handle = net::Low(r.ax);
  const auto connections = CVShellTable(2, 32);
  if (connections.empty() || connections[drive - 1] == 0) return 0;
  std::string server, handlePath;
  if (CVGetFileServerName(connections[drive - 1], server) != 0) return 0;
  if (const int code = CVGetDirectoryPath(connections[drive - 1], handle, handlePath); code != 0) return code;
  const auto colon = handlePath.find(':');
  if (colon == std::string::npos) return kCvMalformedReply;
  const std::string volume = handlePath.substr(0, colon);
  const auto parts = Components(handlePath.substr(colon + 1));
  std::size_t below = parts.size();  // older shells: no limit
  int major = 0;
  if (CVGetShellVersion(&major, nullptr, nullptr) == 0 && major >= 3) {
    CVRegisters levels;
    levels.ax = 0xE907;
    levels.bx = static_cast<std::uint16_t>(drive);
    CVCallShell(0, levels);
    // The answer says how many trailing components are the current directory: for SYS:A\B\C and 1,
    // that is C, and A\B is the root. The cap keeps the subtractions below from wrapping.
    below = std::min<std::size_t>(net::Low(levels.ax), parts.size());
  }
  status.currentDirectory = Join(parts, parts.size() - below, parts.size());
  const int connection = CVGetConnectionHandle(server);
  status.connection = IsFailure(connection) ? connections[drive - 1] : connection;
  status.flags |= kCvDriveCorvanet;
  FormatPaths(drive, form, server, volume, Join(parts, 0, parts.size() - below), status);
  return 0;
}

}  // namespace

// `status` may be null; otherwise it is filled on each return, with defaults when the drive is out
// of range. Path errors come back only on the shell's route, since RequesterDrivePath has no
// result and just leaves fields unset.
int CVGetDriveStatus(int drive, int form, CVDriveStatus* status) {
  CVDriveStatus result;
  if (drive == 0) drive = CurrentDrive();
  const int logical = LogicalDrives();
  if (drive < 1 || drive > logical) {
    if (status) *status = result;
    return 15;
  }
  CVRegisters r;
  r.ax = 0x4409;
  r.bx = static_cast<std::uint16_t>(drive);
  const int answer = CVCallShell(kCvAlwaysCall, r);
  int code = 0;
  if (answer == 1) {
    code = kCvAlreadyDone;  // DOS cannot tell
  } else if (answer == 0) {
    const bool remote = (r.dx & 0x1000) != 0;
    const bool below = drive < FirstNetworkDrive(logical);
    result.flags = remote ? kCvDriveRemote : kCvDriveLocal;
    if (below) result.flags |= remote ? kCvDriveBelowNetwork : kCvDriveBelowNetwork | kCvDriveLocal;
    if (remote && CVFindRequester() == 0) {
      if (CVUsesRequester()) {
        RequesterDrivePath(drive, form, result);
      } else {
        code = ShellDrivePath(drive, form, result);
      }
    }
  }
  if (status) *status = result;
  return code;
}

// Connections 1 to 8 are mapped by the shell; all others use DOS redirection. With connection 0
// the handle is ignored and nothing is put before `path` but two backslashes, so it has to start
// with the server's name.
int CVSetDriveBase(std::string_view path, int handle, int connection, int drive) {
  if (CVFindRequester() != 0) return kCvNoClient;
  std::string p(path);
  CVMapWildcardChars(p);
  if (drive == 0) drive = CurrentDrive();
  if (drive < 1 || drive > 32) return kCvRefused;
  std::string handlePath;
  if (connection >= 1 && connection <= 8) {
    if (!CVIsConnectionInUse(connection)) return kCvNotInUse;
    CVRegisters preferred;
    preferred.ax = 0xF000;
    preferred.dx = static_cast<std::uint16_t>(connection);
    // Neither shell request below carries a connection number, so the preferred connection decides
    // which server receives it.
    CVCallShell(0, preferred);
    if (drive - 1 > 26) {
      // A temporary drive: a directory request through the old interface.
      if (p.size() > 255) return kCvInvalidPath;
      // The leading length counts what follows it: four fixed bytes and the path, so a path of 7
      // characters gives 11. The path's own length has one byte, hence the limit of 255.
      std::vector<std::uint8_t> request = {static_cast<std::uint8_t>(p.size() + 4),
                                           static_cast<std::uint8_t>((p.size() + 4) >> 8), 0x13,
                                           static_cast<std::uint8_t>(handle),
                                           static_cast<std::uint8_t>('A' + drive - 1),
                                           static_cast<std::uint8_t>(p.size())};
      request.insert(request.end(), p.begin(), p.end());
      std::uint8_t reply[4] = {2, 0, 0, 0};
      return SendDirectoryRequest(request, reply);
    }
    if (handle != 0) {
      if (const int code = CVGetDirectoryPath(connection, handle, handlePath); code != 0) return code;
      p = handlePath + "\\" + p;
    }
    std::vector<std::uint8_t> text(p.begin(), p.end());
    text.push_back(0);
    net::FarSegment segment(text);
    CVRegisters r;
    r.ax = 0xE905;
    r.bx = static_cast<std::uint16_t>(drive);
    r.ds = segment.Segment();
    r.dx = 0;
    if (const int code = CVCallShell(kCvKeepDs, r); code != 0) return code;
    return net::Low(r.ax) == 0 ? 0 : ServerCode(net::Low(r.ax));
  }
  // The requester, or no connection: DOS redirection of the drive to the server's path.
  std::string remote = "\\\\";
  if (connection != 0) {
    std::string server;
    if (const int code = CVGetFileServerName(connection, server); code != 0) return code;
    remote += server + "\\";
    if (handle != 0) {
      if (const int code = CVGetDirectoryPath(connection, handle, handlePath); code != 0) return code;
      remote += handlePath + "\\";
    }
  }
  remote += p;
  // Turns the volume's colon into a separator, as a network path needs: "\\FS1\SYS:PUBLIC\BIN"
  // becomes "\\FS1\SYS\PUBLIC\BIN".
  for (std::size_t i = 2; i < remote.size(); ++i)
    if (remote[i] == '/' || remote[i] == ':') remote[i] = '\\';
  const std::string local = DriveName(drive);
  std::vector<std::uint8_t> localText(local.begin(), local.end()), remoteText(remote.begin(), remote.end());
  localText.push_back(0);
  remoteText.push_back(0);
  net::FarSegment localSegment(localText), remoteSegment(remoteText);
  CVRegisters r;
  r.ax = 0x5F03;
  r.bx = 4;
  r.cx = kRedirectionUser;
  r.ds = localSegment.Segment();
  r.si = 0;
  r.es = remoteSegment.Segment();
  r.di = 0;
  const int code = CVCallShell(kCvKeepDs | kCvKeepEs | kCvAlwaysCall, r);
  return code == 3 ? kCvRedirectionFailed : code;
}

// With the requester, DOS cancels the redirection by the drive's name. With the shell, the drive's
// slot is made preferred, its directory handle is looked up, and a request to release that handle
// is sent.
int CVDeleteDriveBase(int drive) {
  if (drive == 0) drive = CurrentDrive();
  if (CVUsesRequester()) {
    const std::string local = DriveName(drive);
    std::vector<std::uint8_t> text(local.begin(), local.end());
    text.push_back(0);
    net::FarSegment segment(text);
    CVRegisters r;
    r.ax = 0x5F04;
    r.cx = kRedirectionUser;
    r.ds = segment.Segment();
    r.si = 0;
    return CVCallShell(kCvKeepDs | kCvAlwaysCall, r);
  }
  // The shell's drive tables have 32 entries: drive numbers 0 to 31 (0-based).
  if (drive < 1 || drive - 1 > 31) return kCvRefused;
  if (CVFindRequester() != 0) return kCvNoClient;
  const auto connections = CVShellTable(2, 32);
  if (connections.empty() || connections[drive - 1] == 0) return kCvNoDriveConnection;
  CVRegisters preferred;
  preferred.ax = 0xF000;
  preferred.dx = connections[drive - 1];
  CVCallShell(0, preferred);
  CVRegisters status;
  status.ax = 0xE900;
  status.dx = static_cast<std::uint16_t>(drive - 1);
  CVCallShell(0, status);
  // The length of 2 covers the function byte and the handle, which is all that identifies the
  // directory; the server comes from the preferred connection set above.
  std::uint8_t request[] = {2, 0, 0x14, net::Low(status.ax)};
  std::uint8_t reply[2] = {0, 0};
  return SendDirectoryRequest(request, reply);
}

// The handle in AL counts only when one of the two low bits of AH is set, the same test that
// ShellDrivePath makes.
int CVGetDriveDirHandle(int drive) {
  if (drive == 0) drive = CurrentDrive();
  if (drive < 1 || drive > LogicalDrives()) return 15;
  CVRegisters r;
  r.ax = 0xE900;
  r.dx = static_cast<std::uint16_t>(drive - 1);
  if (CVCallShell(0, r) != 0 || (net::High(r.ax) & 3) == 0) return kCvNotNetworkDrive;
  return net::Low(r.ax);
}

}  // namespace ql::corvanet
