/*
 * Answers the drive functions of interrupt 21h from two sources: the local drives dosfs knows and
 * the groups of network drives that clients register. Serve picks the function and returns false
 * for what it does not answer. It shares one DosState with the public functions, holding the
 * registered groups and the current network drive. Drive numbers count from 1 inside, but from 0
 * in functions 19h and 0Eh, so Serve converts them.
 */
#include "platform/net/dos_services.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "platform/dosfs/dosfs.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

struct DosState {
  int handler = 0;
  int lastLocal = 5;
  int networkCurrent = 0;  // a current network drive, 0 when the current drive is local
  std::map<int, NetworkDrives> network;
  int nextNetworkId = 1;
};

DosState& State() {
  static auto* state = new DosState;
  return *state;
}

// A group without an isRemote callback claims no drive; calling an empty std::function would
// throw.
bool IsRemote(int drive) {
  for (const auto& [id, drives] : State().network)
    if (drives.isRemote && drives.isRemote(drive)) return true;
  return false;
}

int LogicalDrives() {
  const DosState& s = State();
  if (s.network.empty()) return s.lastLocal;
  int most = 0;
  // Each group reports a total, so the largest counts, not the sum: 26 and 10 give 26.
  for (const auto& [id, drives] : s.network) most = std::max(most, drives.logicalDrives);
  return most;
}

bool IsLocal(int drive) {
  return drive >= 1 && (drive <= State().lastLocal || dosfs::IsDriveMapped(drive));
}

// 60h for a local drive: the full DOS form of the path.
bool ServeTrueName(Registers& r) {
  std::string_view path;
  const auto out = ResolveFar(EsDi(r), 128);
  if (!ReadFarText(DsSi(r), 127, path) || out.empty()) return false;
  const int drive = path.size() >= 2 && path[1] == ':'
                        ? std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1
                        : DosCurrentDrive();
  if (path.starts_with("\\\\") || path.starts_with("//") || IsRemote(drive)) return false;
  const auto name = dosfs::TrueName(path);
  // A name that fills the whole buffer is refused too, so at least one zero always ends the
  // result.
  if (!name || name->size() >= out.size()) {
    r.ax = 3;
    r.flags |= kCarryFlag;
    return true;
  }
  std::fill(out.begin(), out.end(), 0);
  std::copy(name->begin(), name->end(), out.begin());
  r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
  return true;
}

bool Serve(Registers& r) {
  DosState& s = State();
  switch (High(r.ax)) {
    case 0x19:
      SetLow(r.ax, static_cast<std::uint8_t>(DosCurrentDrive() - 1));
      return true;
    case 0x0E: {
      const int drive = Low(r.dx) + 1;
      if (IsRemote(drive)) {
        s.networkCurrent = drive;
      } else if (drive <= s.lastLocal && dosfs::SetCurrentDrive(drive)) {
        // Must be cleared, or DosCurrentDrive would go on answering the network drive.
        s.networkCurrent = 0;
      }
      SetLow(r.ax, static_cast<std::uint8_t>(LogicalDrives()));
      return true;
    }
    case 0x60:
      return ServeTrueName(r);
    default:
      break;
  }
  if (r.ax == 0x4409) {
    const int drive = Low(r.bx) == 0 ? DosCurrentDrive() : Low(r.bx);
    r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
    // Remote is tested first, so a redirected letter within the local range answers as remote.
    if (IsRemote(drive)) {
      r.dx = 0x1000;
    } else if (IsLocal(drive)) {
      r.dx = 0;
    } else {
      r.ax = 15;
      r.flags |= kCarryFlag;
    }
    return true;
  }
  return false;
}

}  // namespace

void InstallDosServices(const NetConfig& config) {
  RemoveDosServices();
  DosState& s = State();
  const auto last = config.Value("dos", "lastdrive");
  // Only a single letter counts: "g" gives 7, while "g:" leaves the default 5.
  if (last && last->size() == 1 && std::isalpha(static_cast<unsigned char>((*last)[0])))
    s.lastLocal = std::toupper(static_cast<unsigned char>((*last)[0])) - 'A' + 1;
  s.handler = InstallInterruptHandler(0x21, Serve);
}

void RemoveDosServices() {
  DosState& s = State();
  if (s.handler != 0) RemoveInterruptHandler(s.handler);
  // The clients and redirectors keep their drives until they are removed themselves.
  std::map<int, NetworkDrives> network = std::move(s.network);
  // Without the old counter a new group could get the id of one still registered and replace it.
  const int nextId = s.nextNetworkId;
  s = DosState();
  s.network = std::move(network);
  s.nextNetworkId = nextId;
}

int AddNetworkDrives(NetworkDrives drives) {
  DosState& s = State();
  const int id = s.nextNetworkId++;
  s.network[id] = std::move(drives);
  return id;
}

void RemoveNetworkDrives(int id) {
  DosState& s = State();
  s.network.erase(id);
  if (s.networkCurrent != 0 && !IsRemote(s.networkCurrent)) s.networkCurrent = 0;
}

int DosCurrentDrive() {
  const DosState& s = State();
  // Asked again each time, because a client can drop a redirection while its group stays
  // registered.
  if (s.networkCurrent != 0 && IsRemote(s.networkCurrent)) return s.networkCurrent;
  return dosfs::CurrentDrive();
}

int DosLastLocalDrive() { return State().lastLocal; }

bool IsNetworkDrive(int drive) { return IsRemote(drive); }

bool IsLocalDrive(int drive) { return !IsRemote(drive) && IsLocal(drive); }

}  // namespace ql::net
