// Drive bases: what a drive letter is mapped to, mapping a drive letter to a server
// directory and removing the mapping, through the DOS shell or through DOS redirection.
// Drive numbers are 1-based (1 = A); 0 means the current drive.
#pragma once

#include <string>
#include <string_view>

namespace ql::corvanet {

// Drive flags.
inline constexpr int kCvDriveFree = 0;
inline constexpr int kCvDriveLocal = 0x0800;
inline constexpr int kCvDriveBelowNetwork = 0x1000;  // below the first network drive
inline constexpr int kCvDriveRemote = 0x2000;
inline constexpr int kCvDriveCorvanet = 0x8000;      // connection and path known
inline constexpr int kCvDriveRequesterReady = 0x4000;  // with 8000h: the connection's state is 51

// Path forms of a network drive.
inline constexpr int kCvFormVolume = 0;      // VOL:DIR
inline constexpr int kCvFormServer = 1;      // SERVER\VOL:DIR
inline constexpr int kCvFormDrive = 2;       // the drive letter, a colon and a backslash
inline constexpr int kCvFormUnc = 3;         // \\SERVER\VOL\DIR

struct CVDriveStatus {
  std::string fullPath;          // the root part and the current directory, by the form
  std::string rootPath;          // the root part, by the form
  std::string currentDirectory;  // below the root, possibly empty
  int connection = 0;
  int flags = kCvDriveFree;
};

// 0 or an error: 15 for a drive above the last logical drive, 8800h when DOS cannot tell
// whether the drive is remote.
int CVGetDriveStatus(int drive, int form, CVDriveStatus* status);
// `path` is "VOL:DIR" (or a path below a directory handle given as `handle`).
int CVSetDriveBase(std::string_view path, int handle, int connection, int drive);
int CVDeleteDriveBase(int drive);
int CVGetDriveDirHandle(int drive);

}  // namespace ql::corvanet
