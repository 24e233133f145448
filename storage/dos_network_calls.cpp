/*
 * Wraps single DOS and multiplex interrupts as plain functions. Those that pass text place it in
 * local DosBuffers, load the buffers' segments into DS and ES with zero offsets, and issue the
 * interrupt through CallRealModeInterrupt. The buffers must live until the answer has been copied
 * into strings, since the registers carry only their addresses. Interrupt 21h calls are judged by
 * the carry flag, 2Fh calls by AL.
 */
#include "storage/dos_network_calls.h"

#include <algorithm>

namespace ql::storage {
namespace {

constexpr std::size_t kLocalNameSize = 16;
constexpr std::size_t kRemoteNameSize = 128;
constexpr std::size_t kTrueNameSize = 128;
constexpr std::size_t kWorkstationDataSize = 500;

bool Failed(const net::Registers& r) { return (r.flags & net::kCarryFlag) != 0; }

}  // namespace

// A text without a zero ends at the buffer's end, and an offset outside the buffer gives an empty
// text.
std::string DosBuffer::TextAt(std::size_t offset) const {
  if (offset >= memory_.size()) return {};
  const auto begin = memory_.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::string(begin, std::find(begin, memory_.end(), 0));
}

// One byte is kept for the zero, so longer text is cut: in a 3-byte buffer "F:" fills two bytes
// and the zero the third.
void DosBuffer::PutText(std::size_t offset, std::string_view text) {
  if (offset >= memory_.size()) return;
  const std::size_t n = std::min(text.size(), memory_.size() - offset - 1);
  std::copy_n(text.begin(), n, memory_.begin() + static_cast<std::ptrdiff_t>(offset));
  memory_[offset + n] = 0;
}

// Flags are cleared first so that a carry already set in the block cannot be read as a failure of
// this call.
void CallRealModeInterrupt(std::uint8_t number, net::Registers& registers) {
  registers.flags = 0;
  net::Interrupt(number, registers);
}

std::optional<RedirectionEntry> GetRedirectionEntry(int index) {
  DosBuffer local(kLocalNameSize), remote(kRemoteNameSize);
  net::Registers r;
  r.ax = 0x5F02;
  r.bx = static_cast<std::uint16_t>(index);
  r.ds = local.At().segment;
  r.si = 0;
  r.es = remote.At().segment;
  r.di = 0;
  CallRealModeInterrupt(0x21, r);
  // Any failure gives nullopt, as the error code in AX is dropped; a caller walking the list stops
  // there.
  if (Failed(r)) return std::nullopt;
  return RedirectionEntry{local.TextAt(0), remote.TextAt(0)};
}

int AddDosRedirection(char drive, std::string_view remote, std::span<const std::uint8_t> credentials) {
  // The name, its zero and the credentials share one segment, whose offsets are 16 bits wide. A
  // larger block returns 1 without calling DOS.
  if (remote.size() + 1 + credentials.size() > 0xFFFF) return 1;
  DosBuffer local(3), names(remote.size() + 1 + credentials.size());
  local.PutText(0, std::string{drive, ':'});
  names.PutText(0, remote);
  // PutText has written the zero at remote.size(), so the credentials start one byte later: for
  // the 10 characters of "\\SRV\DATA", at offset 11. They are copied raw, with no terminator
  // added.
  std::copy(credentials.begin(), credentials.end(), names.Bytes().begin() + static_cast<std::ptrdiff_t>(remote.size() + 1));
  net::Registers r;
  r.ax = 0x5F03;
  r.bx = 4;
  r.ds = local.At().segment;
  r.si = 0;
  r.es = names.At().segment;
  r.di = 0;
  CallRealModeInterrupt(0x21, r);
  return Failed(r) ? r.ax : 0;
}

int CancelDosRedirection(char drive) {
  DosBuffer local(3);
  local.PutText(0, std::string{drive, ':'});
  net::Registers r;
  r.ax = 0x5F04;
  r.ds = local.At().segment;
  r.si = 0;
  CallRealModeInterrupt(0x21, r);
  return Failed(r) ? r.ax : 0;
}

bool DriveExists(int drive) {
  net::Registers r;
  r.ax = 0x4409;
  r.bx = static_cast<std::uint16_t>(drive);
  CallRealModeInterrupt(0x21, r);
  return !Failed(r);
}

int GetTrueName(std::string_view path, std::string& trueName) {
  trueName.clear();
  // At most 254 characters fit with their zero. PutText would cut a longer path, and DOS would
  // then resolve a different one.
  if (path.size() >= 255) return 2;
  DosBuffer in(255), out(kTrueNameSize);
  in.PutText(0, path);
  net::Registers r;
  r.ax = 0x6000;
  r.ds = in.At().segment;
  r.si = 0;
  r.es = out.At().segment;
  r.di = 0;
  CallRealModeInterrupt(0x21, r);
  if (Failed(r)) return 2;
  trueName = out.TextAt(0);
  return 0;
}

int GetCompName(std::string& computer, std::string& user) {
  computer.clear();
  user.clear();
  DosBuffer data(kWorkstationDataSize);
  net::Registers r;
  r.ax = 0x5F44;
  r.bx = 10;
  r.cx = kWorkstationDataSize;
  r.es = data.At().segment;
  r.di = 0;
  CallRealModeInterrupt(0x21, r);
  if (Failed(r)) return 2;
  // The level-10 record holds far pointers to its texts, which lie in the same buffer.
  const auto text = [&](std::size_t at) {
    // Each far pointer takes four bytes, hence offsets 0 and 4. One that leads outside this
    // buffer's segment or cannot be read yields an empty name, while the function still returns 0.
    const net::FarPointer p = net::GetFarPointer(data.Bytes().data() + at);
    std::string_view value;
    return p.segment == data.At().segment && net::ReadFarText(p, kWorkstationDataSize, value) ? std::string(value)
                                                                                          : std::string();
  };
  computer = text(0);
  user = text(4);
  return 0;
}

bool IsIpxInstalled() {
  net::Registers r;
  r.ax = 0x7A00;
  CallRealModeInterrupt(0x2F, r);
  // The answer comes in AL alone, so the carry flag is not consulted.
  return net::Low(r.ax) == 0xFF;
}

bool IsRedirectorInstalled() {
  net::Registers r;
  r.ax = 0xB800;
  CallRealModeInterrupt(0x2F, r);
  return net::Low(r.ax) != 0;
}

}  // namespace ql::storage
