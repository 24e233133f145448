#include "platform/net/dos_services.h"

#include <cctype>
#include <optional>

#include "platform/dosfs/dosfs.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

struct DosState {
  int handler = 0;
  int lastLocal = 5;
  int networkCurrent = 0;  // a current network drive, 0 when the current drive is local
  std::optional<NetworkDrives> network;
};

DosState& State() {
  static auto* state = new DosState;
  return *state;
}

bool IsRemote(int drive) {
  const DosState& s = State();
  return s.network && s.network->isRemote && s.network->isRemote(drive);
}

int LogicalDrives() {
  const DosState& s = State();
  return s.network ? s.network->logicalDrives : s.lastLocal;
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
        s.networkCurrent = 0;
      }
      SetLow(r.ax, static_cast<std::uint8_t>(LogicalDrives()));
      return true;
    }
    default:
      break;
  }
  if (r.ax == 0x4409) {
    const int drive = Low(r.bx) == 0 ? DosCurrentDrive() : Low(r.bx);
    r.flags &= static_cast<std::uint16_t>(~kCarryFlag);
    if (IsRemote(drive)) {
      r.dx = 0x1000;
    } else if (drive >= 1 && drive <= s.lastLocal) {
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
  if (last && last->size() == 1 && std::isalpha(static_cast<unsigned char>((*last)[0])))
    s.lastLocal = std::toupper(static_cast<unsigned char>((*last)[0])) - 'A' + 1;
  s.handler = InstallInterruptHandler(0x21, Serve);
}

void RemoveDosServices() {
  DosState& s = State();
  if (s.handler != 0) RemoveInterruptHandler(s.handler);
  s = DosState();
}

void SetNetworkDrives(NetworkDrives drives) { State().network = std::move(drives); }

void ClearNetworkDrives() {
  State().network.reset();
  State().networkCurrent = 0;
}

int DosCurrentDrive() {
  const DosState& s = State();
  if (s.networkCurrent != 0 && IsRemote(s.networkCurrent)) return s.networkCurrent;
  return dosfs::CurrentDrive();
}

int DosLastLocalDrive() { return State().lastLocal; }

}  // namespace ql::net
