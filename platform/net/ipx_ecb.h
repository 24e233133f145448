// The event control block (ECB) of the emulated IPX/SPX driver, as its callers build it, and
// the driver's result and completion codes. Multi-byte ECB fields are low byte first except
// the socket, which is high byte first like every socket number.
//
//   0  4  link (the driver's own)
//   4  4  event service routine (far pointer; never called: the driver has no interrupt time,
//         so callers poll the in-use flag)
//   8  1  in-use flag: 0 done, kEcbSending, kEcbListening, kEcbEstablishing
//   9  1  completion code (valid once the in-use flag is 0)
//  10  2  socket
//  12  4  IPX work area; a completed SPX connection listen leaves the new connection id in
//         its first two bytes (low byte first)
//  16 12  driver work area
//  28  6  immediate address (the node a packet came from or goes to)
//  34  2  fragment count (1 to kMaxEcbFragments)
//  36     fragments, 6 bytes each: far pointer (4), size (2)
//
// A packet is gathered from the fragments in order when sent and scattered over them when
// received; the first fragment holds the IPX header (30 bytes), or the SPX header (42 bytes)
// for SPX calls.
//
// SPX connection status (SPXGetConnectionStatus writes kSpxStatusSize bytes):
//   0 u8 state (kSpxStateEstablishing, kSpxStateEstablished, kSpxStateTerminating),
//   1 u8 watchdog flag, 2 u16 local connection id, 4 u16 remote connection id, 6 u16 next
//   sequence number to send, 8 u16 next sequence number expected, 10 u16 allocation,
//   12 12-byte remote address; the rest 0. Numbers low byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ql::net {

namespace ecb_offset {
inline constexpr std::size_t kLink = 0;
inline constexpr std::size_t kServiceRoutine = 4;
inline constexpr std::size_t kInUse = 8;
inline constexpr std::size_t kCompletion = 9;
inline constexpr std::size_t kSocket = 10;
inline constexpr std::size_t kIpxWork = 12;
inline constexpr std::size_t kDriverWork = 16;
inline constexpr std::size_t kImmediateAddress = 28;
inline constexpr std::size_t kFragmentCount = 34;
inline constexpr std::size_t kFragments = 36;
}  // namespace ecb_offset
inline constexpr std::size_t kEcbFragmentSize = 6;
inline constexpr std::size_t kMaxEcbFragments = 8;
inline constexpr std::size_t EcbSize(std::size_t fragments) { return 36 + 6 * fragments; }

// In-use flag values.
inline constexpr std::uint8_t kEcbSending = 0xFF;
inline constexpr std::uint8_t kEcbListening = 0xFE;
inline constexpr std::uint8_t kEcbEstablishing = 0xFD;

// Completion codes.
inline constexpr std::uint8_t kEcbSuccess = 0x00;
inline constexpr std::uint8_t kSpxTerminatedByPeer = 0xEC;
inline constexpr std::uint8_t kSpxConnectionFailed = 0xED;
inline constexpr std::uint8_t kSpxInvalidConnection = 0xEE;
inline constexpr std::uint8_t kEcbCancelled = 0xFC;
inline constexpr std::uint8_t kEcbMalformed = 0xFD;   // bad fragments, packet too short or long
inline constexpr std::uint8_t kEcbUndeliverable = 0xFE;
inline constexpr std::uint8_t kEcbSocketNotOpen = 0xFF;

// Results in AL.
inline constexpr std::uint8_t kIpxSocketAlreadyOpen = 0xFF;
inline constexpr std::uint8_t kIpxSocketTableFull = 0xFE;
inline constexpr std::uint8_t kIpxNoRoute = 0xFA;
inline constexpr std::uint8_t kIpxCannotCancel = 0xF9;
inline constexpr std::uint8_t kSpxTableFull = 0xEF;
inline constexpr std::uint8_t kSpxInstalled = 0xFF;

// Driver functions (BX).
namespace ipx_function {
inline constexpr std::uint16_t kOpenSocket = 0x00;
inline constexpr std::uint16_t kCloseSocket = 0x01;
inline constexpr std::uint16_t kGetLocalTarget = 0x02;
inline constexpr std::uint16_t kSendPacket = 0x03;
inline constexpr std::uint16_t kListenForPacket = 0x04;
inline constexpr std::uint16_t kCancelEvent = 0x06;
inline constexpr std::uint16_t kYield = 0x0A;
inline constexpr std::uint16_t kSpxInitialize = 0x10;
inline constexpr std::uint16_t kSpxEstablishConnection = 0x11;
inline constexpr std::uint16_t kSpxListenForConnection = 0x12;
inline constexpr std::uint16_t kSpxTerminateConnection = 0x13;
inline constexpr std::uint16_t kSpxAbortConnection = 0x14;
inline constexpr std::uint16_t kSpxGetConnectionStatus = 0x15;
inline constexpr std::uint16_t kSpxSendSequencedPacket = 0x16;
inline constexpr std::uint16_t kSpxListenForSequencedPacket = 0x17;
}  // namespace ipx_function

inline constexpr std::size_t kSpxStatusSize = 44;
inline constexpr std::uint8_t kSpxStateEstablishing = 2;
inline constexpr std::uint8_t kSpxStateEstablished = 3;
inline constexpr std::uint8_t kSpxStateTerminating = 4;
// The datastream type of the packet that ends a connection.
inline constexpr std::uint8_t kSpxEndOfConnection = 0xFE;

}  // namespace ql::net
