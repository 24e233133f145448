// The IPX and SPX entry calls: each loads the registers of one driver function and far-calls
// the driver's entry point (found by IPXInitialize or SPXInitialize), answering the driver's
// result byte, or 0F0h while the entry point is not known. The ECB and packet layouts are the
// driver's (platform/net/ipx_ecb.h, ipx_packet.h); the transports build them in memory they
// make reachable as far pointers (net::FarSegment) and keep reachable while posted.
//
// Sockets are given as the 16-bit value whose two bytes in memory are the socket high byte
// first (the server socket 8478h is the value 7884h), as the driver takes them in DX.
#pragma once

#include <cstdint>

#include "platform/net/real_mode.h"

namespace ql::corvanet {

inline constexpr int kIpxNotInstalled = 0xF0;

int IPXInitialize();
int IPXCall(int function, net::FarPointer ecb);
int SPXCall(int function, int connection, net::FarPointer ecbOrBuffer);

// `socket` in and out (0 asks for a dynamic one).
int IPXOpenSocket(std::uint16_t* socket, int longevity);
int IPXCloseSocket(std::uint16_t socket);
// `destination` 12 bytes; on success the 6-byte immediate address and the transport time.
int IPXGetLocalTarget(const std::uint8_t* destination, std::uint8_t* immediateAddress, int* transportTime);
int IPXSendPacket(net::FarPointer ecb);
int IPXListenForPacket(net::FarPointer ecb);
int IPXCancelEvent(net::FarPointer ecb);
int IPXYield();

// 0FFh when SPX is installed, with the version and the connection counts.
int SPXInitialize(int* major = nullptr, int* minor = nullptr, int* maxConnections = nullptr,
                  int* availableConnections = nullptr);
int SPXEstablishConnection(int retryCount, int watchdog, net::FarPointer ecb, int* connection);
int SPXTerminateConnection(int connection, net::FarPointer ecb);
int SPXGetConnectionStatus(int connection, net::FarPointer statusBuffer);
int SPXSendSequencedPacket(int connection, net::FarPointer ecb);
int SPXListenForSequencedPacket(net::FarPointer ecb);

// Forgets the entry point (a restarted workstation, in tests).
void IPXResetEntry();

}  // namespace ql::corvanet
