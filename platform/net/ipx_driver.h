// The emulated IPX/SPX driver: a resident program found with interrupt 2Fh AX = 7A00h (AL
// comes back FFh and ES:DI is its entry point) and called by a far call with the function in
// BX (ipx_ecb.h lists them). It sends and receives IPX packets through this process's station
// (ipx_station.h) and keeps SPX connections on top of them. ECBs are completed in the
// background of later driver calls: every call first takes in what has arrived and resends
// what is due, and IPXYield (BX = 0Ah) also waits up to a millisecond for the network.
//
// Registers per function (AL answers the result unless said otherwise):
//   00h open socket: DX socket (0 asks for a dynamic one), AL longevity; DX answers the socket
//   01h close socket: DX socket; every ECB still posted on it completes as cancelled
//   02h local target: ES:SI 12-byte address, ES:DI 6-byte immediate address out; CX the time
//   03h send packet, 04h listen for packet, 06h cancel event: ES:SI ECB
//   0Ah yield
//   10h SPX installed?: AL FFh when it is; BH, BL version, CX most connections, DX free ones
//   11h establish connection: AL retry count (0: the default), AH watchdog flag, ES:SI ECB
//       whose SPX header names the destination; DX answers the connection id. The ECB stays in
//       use (kEcbEstablishing) until the other side accepts or the retries are used up.
//   12h listen for connection: ES:SI ECB; completes with the new connection id in the ECB's
//       IPX work area
//   13h terminate connection: DX connection, ES:SI ECB; completes when the other side has it
//   14h abort connection: DX connection; ends it here without telling the other side
//   15h connection status: DX connection, ES:SI buffer of kSpxStatusSize bytes
//   16h send sequenced packet: DX connection, ES:SI ECB (SPX header and data); completes when
//       the other side has acknowledged it
//   17h listen for sequenced packet: ES:SI ECB; receives the packets of every connection of
//       its socket, in order, and the end of a connection (kSpxTerminatedByPeer)
//
// A socket in DX holds its two bytes as they lie in memory: DL the high byte, DH the low one.
//
// [corvanet] settings: ipx = yes loads the driver, spx = no leaves SPX out (default yes),
// spx-retry-ms (default 250) between resends, spx-connections (default 16).
#pragma once

#include <cstdint>

#include "platform/net/netconf.h"

namespace ql::net {

void InstallIpxDriver(const NetConfig& config);
void RemoveIpxDriver();

// The socket in DX form and back.
constexpr std::uint16_t SocketToDx(std::uint16_t socket) {
  return static_cast<std::uint16_t>((socket >> 8) | (socket << 8));
}
constexpr std::uint16_t SocketFromDx(std::uint16_t dx) { return SocketToDx(dx); }

}  // namespace ql::net
