// Core requests between a workstation's network client and a file server: one IPX packet of
// type 17 each way, sent to the socket of the server's address (its NET_ADDRESS).
//
// Request data (after the 30-byte IPX header):
//   0 u8  kind: kOpenConnection, kRequest, kCloseConnection, kNegotiate
//   1 u8  sequence number (the client counts its requests per connection)
//   2 u16 connection number, low byte first (0 in an open request)
//   4 u8  function (kRequest; 0 otherwise)
//   5     request bytes: the function's own (kRequest); two u16 security words, low byte
//         first (kNegotiate); nothing otherwise
// Reply data:
//   0 u8  kind with bit 7 set
//   1 u8  the request's sequence number
//   2 u16 connection number (the new one in the answer to an open)
//   4 u8  completion byte (0 success)
//   5     reply bytes; the answer to an open carries the server's major and minor version
//
// A server that receives a repeat of a connection's last request (same sequence number)
// answers it again from its copy without carrying it out twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/net/ipx_packet.h"

namespace ql::net {

inline constexpr std::size_t kCoreRequestHeader = 5;
inline constexpr std::size_t kCoreReplyHeader = 5;
// The largest request and reply of a core request.
inline constexpr std::size_t kCoreMaxData = 546;

namespace core_kind {
inline constexpr std::uint8_t kOpenConnection = 1;
inline constexpr std::uint8_t kRequest = 2;
inline constexpr std::uint8_t kCloseConnection = 3;
inline constexpr std::uint8_t kNegotiate = 4;
inline constexpr std::uint8_t kReply = 0x80;
}  // namespace core_kind

// Failures of the client itself (AX with carry set from the shell, AX from the requester).
inline constexpr std::uint16_t kNetMalformedReply = 0x8870;  // longer than the reply buffer
inline constexpr std::uint16_t kNetNoAnswer = 0x8871;        // no reply after every retry
inline constexpr std::uint16_t kNetNoConnection = 0x880F;
inline constexpr std::uint16_t kNetNoNetwork = 0x8872;       // the station could not start

struct CoreReply {
  std::uint16_t code = 0;        // 0, or one of the failures above
  std::uint8_t completion = 0;   // the server's completion byte (code 0)
  std::uint16_t connection = 0;  // the connection number the server answered with
  std::vector<std::uint8_t> data;
};

// One exchange with a server: sends the request and waits for its reply ([corvanet]
// timeout-ms per try, default 1000; retries, default 3), ignoring packets that are not the
// answer. `sequence` is the connection's counter; it is advanced. A reply whose data exceeds
// `replyCapacity` is kNetMalformedReply.
CoreReply ExchangeCoreRequest(const IpxAddress& server, std::uint8_t kind, std::uint8_t& sequence,
                              std::uint16_t connection, std::uint8_t function,
                              std::span<const std::uint8_t> request, std::size_t replyCapacity);

// Closes the client's core-request socket (when the resident client is unloaded).
void CloseCoreRequestSocket();

}  // namespace ql::net
