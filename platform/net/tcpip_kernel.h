// The emulated DOS TCP/IP kernel: a resident program that offers stream and datagram sockets as
// DOS character devices, carried by BSD sockets of the host.
//
// Devices (DOS open 3Dh of the name, with or without "\DEV\"; any case):
//   TCP-IP10   a stream socket per open handle
//   UDP-IP10   a datagram socket per open handle
//   ETHDEV27   the kernel's configuration
// and on their handles: read 3Fh, write 40h, close 3Eh and device control 44h: 00h device
// information (DX), 01h set it (accepted, raw mode or not), 02h read the control channel
// (CX bytes at DS:DX: 7 bytes whose bytes 3-6 are this station's address), 03h write it (a
// control message, below), 06h input ready and 07h output ready (AL FFh ready, 0 not).
// Failures answer carry with a DOS error or a kernel error in AX:
//   50 connection aborted or reset   51 already connected   52 not connected
//   53 closed                        54 timed out           55 refused
//   56 address in use                57 would block         58 shut down
//
// Control messages (byte 0 comes back as the status, 0 = success):
//   bind            0, port low, port high         (a socket exists from its bind on)
//   connect         1, address (4, network order), port low, port high
//   stream option   2                              (accepted)
//   socket option   6, 80h                         (accepted)
//   read memory     7, n, offset (2), segment (2)  -> bytes 1 to n; status 1 when the memory
//                                                     is not the kernel's
// A port handed out by the kernel's port call is bound as any free port of the host.
//
// Datagrams: a write is a 52-byte header (bytes 2-3 destination port and 4-5 data length, low
// byte first; 6-9 destination address), the data and one zero byte. A read gives bytes 6-7 =
// the offset o of the UDP header (34, low byte first), 16-17 = the length of the data that
// follows (high byte first), 26-29 = the source address, o and o+1 = the source port (high
// byte first), the data from o + 8, cut to the read's count.
//
// Stream reads wait for data (receive-timeout-ms, then error 54) and answer 0 at the end of the
// stream; writes send everything. Connects give up after connect-timeout-ms (54).
//
// Configuration (43 bytes read from ETHDEV27): byte 1 the kernel's interrupt, byte 16 the
// network mask's width in bits, bytes 21-22 offset and 29-30 segment of its name-server table
// (a count byte and that many 4-byte IEN 116 servers, then a count byte and that many domain
// name servers).
//
// Kernel interrupt N (default 61h): AH = 0, ES:DI and CX: fills up to CX bytes with this
// station's address, its network mask and its broadcast address (4 bytes each, network order);
// AH = 15h: AX = 0 (started). Interrupt N + 1: AH = 24h answers a free port in AX.
//
// [tcpip] settings: kernel = yes loads it; address (default 127.0.0.1); mask-bits (default 8);
// interrupt; ien116 = ADDRESS and dns = ADDRESS (any number, in order, for the name-server
// table); remap = [ADDRESS:]PORT HOSTPORT (traffic for that port, of that address or any,
// goes to the host port instead, and what comes back from the host port is reported as coming
// from the port: so tests can serve 42 and 53 without privileges); receive-timeout-ms
// (default 30000); connect-timeout-ms (default 10000).
#pragma once

#include "platform/net/netconf.h"

namespace ql::net {

void InstallTcpipKernel(const NetConfig& config);
void RemoveTcpipKernel();

}  // namespace ql::net
