// IPX packets as the emulated network carries them: one UDP datagram on loopback is one IPX
// packet, header included. Layout (every number high byte first):
//
//   0  u16 checksum (0xFFFF: none)
//   2  u16 length of the whole packet, header included
//   4  u8  transport control (hops)
//   5  u8  packet type (4 plain IPX, 5 SPX, 17 core request)
//   6  12  destination address: 4-byte network, 6-byte node, u16 socket
//  18  12  source address
//  30      data
//
// SPX packets continue the header with 12 bytes (offsets from the packet start):
//  30 u8 connection control, 31 u8 datastream type, 32 u16 source connection id,
//  34 u16 destination connection id, 36 u16 sequence number, 38 u16 acknowledge number,
//  40 u16 allocation number, 42 data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ql::net {

inline constexpr std::size_t kIpxHeaderSize = 30;
inline constexpr std::size_t kSpxHeaderSize = 42;
// What the driver's callers may put into one packet (576 bytes with the header).
inline constexpr std::size_t kIpxMaxData = 546;
// What the carrier takes: the client's own core-request packets may be longer.
inline constexpr std::size_t kCarrierMaxPacket = 1100;

inline constexpr std::uint8_t kPacketTypeIpx = 4;
inline constexpr std::uint8_t kPacketTypeSpx = 5;
inline constexpr std::uint8_t kPacketTypeCore = 17;

namespace ipx_offset {
inline constexpr std::size_t kChecksum = 0;
inline constexpr std::size_t kLength = 2;
inline constexpr std::size_t kTransportControl = 4;
inline constexpr std::size_t kPacketType = 5;
inline constexpr std::size_t kDestination = 6;
inline constexpr std::size_t kSource = 18;
inline constexpr std::size_t kConnectionControl = 30;
inline constexpr std::size_t kDatastreamType = 31;
inline constexpr std::size_t kSourceConnection = 32;
inline constexpr std::size_t kDestinationConnection = 34;
inline constexpr std::size_t kSequence = 36;
inline constexpr std::size_t kAcknowledge = 38;
inline constexpr std::size_t kAllocation = 40;
}  // namespace ipx_offset

// A station: network number and node address (10 bytes, as on the wire).
using StationAddress = std::array<std::uint8_t, 10>;

// A full address: station and socket. The 12-byte form is a NetAddress.
struct IpxAddress {
  StationAddress station{};
  std::uint16_t socket = 0;

  static IpxAddress FromBytes(const std::uint8_t* p);
  void ToBytes(std::uint8_t* p) const;
  friend bool operator==(const IpxAddress&, const IpxAddress&) = default;
};

// "NNNNNNNN:XXXXXXXXXXXX" (hex network and node) with an optional ":SSSS" socket.
std::optional<IpxAddress> ParseIpxAddress(std::string_view text);
std::string FormatStation(const StationAddress& station);

// Header fields of a packet of at least kIpxHeaderSize bytes.
std::size_t PacketLength(std::span<const std::uint8_t> packet);
IpxAddress PacketDestination(std::span<const std::uint8_t> packet);
IpxAddress PacketSource(std::span<const std::uint8_t> packet);
// A packet is well formed when it holds the header and its length field equals its size.
bool IsWellFormedPacket(std::span<const std::uint8_t> packet);
// Writes checksum, length, transport control, type and both addresses.
void WriteIpxHeader(std::uint8_t* packet, std::size_t length, std::uint8_t type,
                    const IpxAddress& destination, const IpxAddress& source);

}  // namespace ql::net
