// The DOS functions of interrupt 21h that the network calls stand on, as far as DOS itself
// answers them: 19h current drive (AL, 0 = A), 0Eh select drive (DL, 0 = A; AL answers the
// number of logical drives), 4409h is a drive remote (BL, 0 = current, 1 = A; DX bit 12 set for
// a remote drive; carry with AX = 15 for a drive that does not exist), 60h true name of a path
// on a local drive (DS:SI the path, ES:DI 128 bytes out; carry with 3 for a bad path). The
// redirection functions 5F02h to 5F04h belong to a network redirector; without one they answer
// carry with AX = 1, as every function DOS does not know.
//
// The local drives are A: to [dos] lastdrive (default E) and the ones QL_DRIVES maps; the files
// of the ones that hold any are served by the DOS file layer. A network client or redirector
// that redirects drive letters tells DOS which ones and how many drive letters there are now
// (AddNetworkDrives); a drive is remote when any of them says so.
#pragma once

#include <functional>

#include "platform/net/netconf.h"

namespace ql::net {

void InstallDosServices(const NetConfig& config);
void RemoveDosServices();

struct NetworkDrives {
  std::function<bool(int drive)> isRemote;  // 1 = A
  int logicalDrives = 26;
};
// Answers an id for RemoveNetworkDrives.
int AddNetworkDrives(NetworkDrives drives);
void RemoveNetworkDrives(int id);
// 1 = A: a client or redirector has redirected the drive; a local one is A: to lastdrive or
// a drive of QL_DRIVES.
bool IsNetworkDrive(int drive);
bool IsLocalDrive(int drive);

// 1 = A. A network drive can be current although the DOS file layer has no host folder for it.
int DosCurrentDrive();
int DosLastLocalDrive();

}  // namespace ql::net
