// Shared inside the layer only: settings, error helpers, path resolution, the handle table.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfs/dosfs.h"

namespace ql::dosfs::internal {

inline constexpr int kMaxDrive = 26;

struct Settings {
  // Host directory of each drive (index 1..26), empty when unmapped; never ends in "/"
  // except the root itself.
  std::array<std::string, kMaxDrive + 1> driveRoot;
  // Current directory of each drive: host names of the components below its root.
  std::array<std::vector<std::string>, kMaxDrive + 1> currentDir;
  int currentDrive = 3;
  int handleLimit = 40;
  int codePage = 437;
};

// The settings, read from the environment on first use.
Settings& State();
// The host directory of a drive: its QL_DRIVES directory, else the share a network
// redirector attached it to; empty when the drive has neither.
const std::string& DriveRoot(int drive);

// Error helpers: set the error variable and answer the failure value.
bool Fail(int code);
int FailInt(int code);
// The run-time error number for a host errno.
int ErrorFromErrno(int hostErrno);
// True (with the error set) when an injected failure hits this call.
bool ConsumeInjection(unsigned target);

// Code page helpers (set up by ReloadEnvironment).
void LoadCodePage(int codePage);
unsigned char OemUpper(unsigned char c);
unsigned char OemLower(unsigned char c);
std::string OemUpperText(std::string_view s);

// A DOS path resolved onto the host.
struct ResolvedPath {
  int drive = 0;
  std::vector<std::string> components;  // host names below the drive root
  bool exists = false;                  // the last component exists
  std::string HostPath() const;
};
// Resolves a DOS path (see dosfs.h). Fails with 3 for a missing way or an unmapped drive,
// and with 2 for a missing last component when mustExist is set.
std::optional<ResolvedPath> Resolve(std::string_view dosPath, bool mustExist);
// Splits a DOS path into its directory part (with drive) and its last component.
void SplitLastComponent(std::string_view dosPath, std::string_view& dir, std::string_view& last);

// An open host file shared by a handle and its duplicates.
struct Region {
  std::uint32_t offset;
  std::uint32_t length;
};
struct OpenFile {
  int fd = -1;
  bool canRead = false;   // the DOS access of the open
  bool canWrite = false;
  bool append = false;
  bool fdWritable = false;  // the host descriptor allows write locks
  bool fdReadable = false;
  // The DOS file position, kept here (shared by duplicates) so transfers need no lseek.
  std::uint64_t position = 0;
  std::vector<Region> regions;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
};
// The open file of a handle, or null with 6.
OpenFile* FileOf(int handle);

// Share modes: checks the deny modes of the other opens of this file and records this one's
// access and deny mode on `file`'s descriptor. false with 5 on a conflict.
bool AcquireShareMode(OpenFile& file, Share share);

// Whether any of bytes [offset, offset + length) is locked by another open file description.
bool RegionBlocked(int fd, std::uint64_t offset, std::uint64_t length);

}  // namespace ql::dosfs::internal
