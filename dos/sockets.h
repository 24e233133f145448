// The socket library of the DOS TCP/IP kernel: stream and datagram sockets over the kernel's
// character devices "TCP-IP10" and "UDP-IP10", driven with the DOS file calls and the device
// control call (dos_calls.h), and the kernel's configuration from "ETHDEV27". The devices'
// control messages and datagram layouts are described at the top of
// platform/net/tcpip_kernel.h, which serves them.
//
// A socket number is an index 0 to 31 of the socket table; each slot holds the DOS handle of
// its device (0 = free). Every call answers -1 on failure and leaves the library's error
// number: a DOS error, a kernel error translated (50 -> 53, 51 -> 56, 52 -> 57, 53 -> 57,
// 54 -> 60, 55 -> 61, 56 -> 59, 57 -> 35, 58 -> 58), or one of the library's own numbers
// below. The table, the error number and what the kernel told live for the run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ql::dos {

inline constexpr int kSockStream = 1;
inline constexpr int kSockDatagram = 2;
inline constexpr int kSocketSlots = 32;

inline constexpr int kSockErrBadSocket = 9;
inline constexpr int kSockErrNoBuffer = 40;
inline constexpr int kSockErrBadType = 47;
inline constexpr int kSockErrNoSlot = 55;

// An IPv4 address as the library keeps it: the 32-bit value whose bytes in memory, low byte
// first, are the address in network order (a.b.c.d is a | b << 8 | c << 16 | d << 24).
using IpAddress = std::uint32_t;
inline constexpr IpAddress kNoIpAddress = 0xFFFFFFFF;
IpAddress MakeIpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

// The kernel's address form: the family 2 with its bytes swapped, the port high byte first
// (HostToNetShort of the number) and the address.
struct SocketAddress {
  std::uint16_t family = 0x0200;
  std::uint16_t port = 0;
  IpAddress address = 0;
};

struct SocketSlot {
  std::uint16_t handle = 0;
  std::uint8_t flags = 0;
};

// Byte-order swaps, as on the little-endian machine the library ran on.
std::uint32_t HostToNetLong(std::uint32_t value);
std::uint32_t NetToHostLong(std::uint32_t value);
std::uint16_t HostToNetShort(std::uint16_t value);
std::uint16_t NetToHostShort(std::uint16_t value);

// `type` 1 stream, 2 datagram; the reserved arguments are 0. The socket is bound to the port of
// `local`, or to a port of the kernel's when its two port bytes are both 0 or both FFh. Flag 2
// asks a stream socket for the stream option.
int SockOpen(int type, int reserved1, int reserved2, const SocketAddress& local, int flags);
int SockClose(int socket);
long SockSend(int socket, std::span<const std::uint8_t> data);
long SockReceive(int socket, std::span<std::uint8_t> buffer);
int SockConnect(int socket, const SocketAddress& to);
// The data bytes sent.
long SockSendTo(int socket, const SocketAddress& to, std::span<const std::uint8_t> data);
// The data bytes copied into `buffer`; `from` gets the sender.
long SockReceiveFrom(int socket, SocketAddress& from, std::span<std::uint8_t> buffer);
// Waits until one of the sockets below `count` whose bit is set in the masks is ready to read
// (readMask) or write (writeMask), at most `timeoutMs` counted in 55-ms clock ticks (below 55:
// one look). The masks come back with the ready sockets' bits; the result is their number.
int SockWait(int count, std::uint32_t& readMask, std::uint32_t& writeMask, long timeoutMs);

// The slot of socket n (0 to 31).
SocketSlot& GetSocketSlot(int n);

int SocketErrorNumber();
void SetSocketErrorNumber(int number);

// Asks once whether the kernel is loaded (and reads its configuration): 1 or 0, kept.
int IsTcpKernelPresent();
void ReadKernelConfig();
// This station's address as the kernel told it (0 before IsTcpKernelPresent found it).
IpAddress LocalIpAddress();

struct NameServerTable {
  std::vector<IpAddress> ien116;
  std::vector<IpAddress> domain;
};
// The kernel's name-server table, read through `socket` with the read-memory message (or
// straight from the kernel's memory when the message is refused).
NameServerTable ReadNameServerTable(int socket);

// Tests: forgets the table, the error number and what the kernel told.
void ResetSocketLibrary();

}  // namespace ql::dos
