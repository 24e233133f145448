/*
 * Turns each service into a register image, an interrupt (21h, or 2Fh for the multiplex calls)
 * and, where there is an answer, one number taken from the registers that come back. CallOnHandle
 * passes plain register values, CallWithBuffer passes a buffer by its segment, and Result makes
 * the signed answer. Nothing is kept here between calls: the caller holds the handle.
 */
#include "dos/dos_calls.h"

#include <string>
#include <vector>

#include "platform/net/real_mode.h"

namespace ql::dos {
namespace {

constexpr long kInvalidFunction = 1;
constexpr long kFileNotFound = 2;

// Function `ax` on `handle` with CX and DX as given; the registers as they come back.
net::Registers CallOnHandle(std::uint16_t ax, int handle, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  net::Registers r;
  r.ax = ax;
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = cx;
  r.dx = dx;
  net::Interrupt(0x21, r);
  return r;
}

// Carry marks AX as an error code: AX 5 with carry gives -5, without it 5. AX is widened as an
// unsigned value, so a count of 40000 stays positive.
long Result(const net::Registers& r) {
  return (r.flags & net::kCarryFlag) != 0 ? -static_cast<long>(r.ax) : static_cast<long>(r.ax);
}

// Function `ax` on `handle` with CX bytes at DS:DX.
long CallWithBuffer(std::uint16_t ax, int handle, std::span<std::uint8_t> buffer) {
  // CX has 16 bits, and a size of 65536 would reach it as 0. A larger buffer is moved only in
  // part, so callers must go by the count answered.
  if (buffer.size() > 0xFFFF) buffer = buffer.first(0xFFFF);
  net::FarSegment segment(buffer);
  net::Registers r;
  r.ax = ax;
  r.bx = static_cast<std::uint16_t>(handle);
  r.cx = static_cast<std::uint16_t>(buffer.size());
  r.ds = segment.Segment();
  net::Interrupt(0x21, r);
  return Result(r);
}

}  // namespace

long DosOpen(std::string_view path, int mode) {
  std::vector<std::uint8_t> name(path.begin(), path.end());
  name.push_back(0);
  net::FarSegment segment(name);
  net::Registers r;
  // The mask keeps AH at 3Dh; kDosReadWrite with kDosDenyNone, 42h, gives AX 3D42h.
  r.ax = static_cast<std::uint16_t>(0x3D00 | (mode & 0xFF));
  r.ds = segment.Segment();
  r.dx = 0;
  net::Interrupt(0x21, r);
  const long result = Result(r);
  // No resident program knew the name: DOS finds no such file.
  return result == -kInvalidFunction ? -kFileNotFound : result;
}

long DosClose(int handle) { return Result(CallOnHandle(0x3E00, handle)); }

long DosRead(int handle, std::span<std::uint8_t> buffer) { return CallWithBuffer(0x3F00, handle, buffer); }

long DosWrite(int handle, std::span<const std::uint8_t> data) {
  // The helper takes writable bytes, so the caller's const data goes in as a copy.
  std::vector<std::uint8_t> copy(data.begin(), data.end());
  return CallWithBuffer(0x4000, handle, copy);
}

long DosSetDeviceInformation(int handle, std::uint16_t information) {
  const long result = Result(CallOnHandle(0x4401, handle, 0, information));
  return result < 0 ? result : 0;
}

long DosReadControl(int handle, std::span<std::uint8_t> buffer) { return CallWithBuffer(0x4402, handle, buffer); }

long DosWriteControl(int handle, std::span<std::uint8_t> message) { return CallWithBuffer(0x4403, handle, message); }

long DosDeviceReady(int handle, bool output) {
  const net::Registers r = CallOnHandle(output ? 0x4407 : 0x4406, handle);
  if ((r.flags & net::kCarryFlag) != 0) return -static_cast<long>(r.ax);
  return net::Low(r.ax) != 0 ? 1 : 0;
}

// The error code comes back positive here, so callers test for non-zero, not for below zero.
int DosSetNmPHandState(int handle, std::uint16_t state) {
  const net::Registers r = CallOnHandle(0x5F34, handle, state);
  return (r.flags & net::kCarryFlag) != 0 ? r.ax : 0;
}

int MultiplexCall(std::uint16_t function) {
  net::Registers r;
  r.ax = function;
  net::Interrupt(0x2F, r);
  return net::Low(r.ax);
}

void ReleaseTimeSlice() {
  net::Registers r;
  r.ax = 0x1680;
  net::Interrupt(0x2F, r);
}

}  // namespace ql::dos
