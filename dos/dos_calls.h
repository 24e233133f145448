// The DOS services the network transports call, issued as interrupts of the real-mode machine
// (platform/net/real_mode.h), so that the resident programs of the workstation (the TCP/IP
// kernel's devices, the redirector's pipes) answer them as DOS would. Buffers are handed over
// as far pointers for the length of the call.
//
// Results: a count or handle (0 or more), or the DOS error number negated.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ql::dos {

inline constexpr int kDosReadWrite = 0x02;
inline constexpr int kDosDenyNone = 0x40;

// Function 3Dh with the access and share bits in AL.
long DosOpen(std::string_view path, int mode);
long DosClose(int handle);
long DosRead(int handle, std::span<std::uint8_t> buffer);
long DosWrite(int handle, std::span<const std::uint8_t> data);

// Function 44h: 01h set the device information, 02h read and 03h write the control channel
// (the count moved), 06h and 07h input and output ready (1 ready, 0 not).
long DosSetDeviceInformation(int handle, std::uint16_t information);
long DosReadControl(int handle, std::span<std::uint8_t> buffer);
long DosWriteControl(int handle, std::span<std::uint8_t> message);
long DosDeviceReady(int handle, bool output);

// Function 5F34h: the named pipe's handle state. 0 or the DOS error code.
int DosSetNmPHandState(int handle, std::uint16_t state);

// Interrupt 2Fh with AX = function: AL as it comes back.
int MultiplexCall(std::uint16_t function);
// The idle call of a program that waits in a loop (interrupt 2Fh AX = 1680h).
void ReleaseTimeSlice();

}  // namespace ql::dos
