// The DOS services that location connect and the agent transports call. The DOS build called
// them directly; the Windows build issued them in real mode through DPMI with buffers below
// 1 MB. Both go here to the emulated machine (platform/net), with each buffer made reachable
// as one of its segments for the length of the call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/real_mode.h"

namespace ql::storage {

// A buffer the interrupt's far pointers reach while it lives.
class DosBuffer {
 public:
  explicit DosBuffer(std::size_t size) : memory_(size, 0), segment_(memory_) {}
  DosBuffer(const DosBuffer&) = delete;
  DosBuffer& operator=(const DosBuffer&) = delete;
  std::span<std::uint8_t> Bytes() { return memory_; }
  net::FarPointer At(std::size_t offset = 0) const { return segment_.At(offset); }
  // The zero-terminated text at `offset` (never past the buffer).
  std::string TextAt(std::size_t offset) const;
  void PutText(std::size_t offset, std::string_view text);

 private:
  std::vector<std::uint8_t> memory_;
  net::FarSegment segment_;
};

void CallRealModeInterrupt(std::uint8_t number, net::Registers& registers);

struct RedirectionEntry {
  std::string local;   // "F:"
  std::string remote;  // "\\SERVER\SHARE"
};
// 5F02h: entry `index` of the redirection list, nullopt past its end.
std::optional<RedirectionEntry> GetRedirectionEntry(int index);
// 5F03h (device type 4): `credentials` follow the remote name's zero. 0 or the DOS error.
int AddDosRedirection(char drive, std::string_view remote, std::span<const std::uint8_t> credentials);
// 5F04h: 0 or the DOS error.
int CancelDosRedirection(char drive);
// IOCTL 4409h answers for the drive (1 = A): it exists.
bool DriveExists(int drive);
// 60h: 0, or 2 when DOS does not know the path.
int GetTrueName(std::string_view path, std::string& trueName);
// 5F44h level 10, the LAN Manager workstation data: 0, or 2 when there is none.
int GetCompName(std::string& computer, std::string& user);
// Interrupt 2Fh: AX = 7A00h answers AL FFh; AX = B800h answers AL non-zero.
bool IsIpxInstalled();
bool IsRedirectorInstalled();

}  // namespace ql::storage
