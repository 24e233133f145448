/*
 * Converts IPX addresses and headers between bytes, text and structs, keeping numbers high byte
 * first. The header readers take raw offsets without a length check, so a received packet has to
 * pass IsWellFormedPacket before its addresses are read. Parsing reports bad text as nullopt, and
 * what FormatStation writes can be parsed back.
 */
#include "platform/net/ipx_packet.h"

namespace ql::net {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes exactly two digits per byte, in either case. On a bad digit the bytes before it have
// already been written to `out`, so callers discard the result on false.
bool ParseHexBytes(std::string_view text, std::uint8_t* out, std::size_t count) {
  if (text.size() != count * 2) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

std::uint16_t GetBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

IpxAddress IpxAddress::FromBytes(const std::uint8_t* p) {
  IpxAddress address;
  for (std::size_t i = 0; i < 10; ++i) address.station[i] = p[i];
  address.socket = GetBe16(p + 10);
  return address;
}

void IpxAddress::ToBytes(std::uint8_t* p) const {
  for (std::size_t i = 0; i < 10; ++i) p[i] = station[i];
  p[10] = static_cast<std::uint8_t>(socket >> 8);
  p[11] = static_cast<std::uint8_t>(socket);
}

// The station part is 8 + 1 + 12 = 21 characters, and a socket adds a colon and 4 digits to make
// 26. Other lengths are refused; without a socket the field stays 0.
std::optional<IpxAddress> ParseIpxAddress(std::string_view text) {
  IpxAddress address;
  if (text.size() < 21 || text[8] != ':') return std::nullopt;
  if (!ParseHexBytes(text.substr(0, 8), address.station.data(), 4)) return std::nullopt;
  if (!ParseHexBytes(text.substr(9, 12), address.station.data() + 4, 6)) return std::nullopt;
  if (text.size() == 21) return address;
  std::uint8_t socket[2];
  if (text.size() != 26 || text[21] != ':' || !ParseHexBytes(text.substr(22), socket, 2))
    return std::nullopt;
  address.socket = GetBe16(socket);
  return address;
}

std::string FormatStation(const StationAddress& station) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < station.size(); ++i) {
    if (i == 4) text.push_back(':');
    text.push_back(digits[station[i] >> 4]);
    text.push_back(digits[station[i] & 15]);
  }
  return text;
}

std::size_t PacketLength(std::span<const std::uint8_t> packet) {
  return GetBe16(packet.data() + ipx_offset::kLength);
}

IpxAddress PacketDestination(std::span<const std::uint8_t> packet) {
  return IpxAddress::FromBytes(packet.data() + ipx_offset::kDestination);
}

IpxAddress PacketSource(std::span<const std::uint8_t> packet) {
  return IpxAddress::FromBytes(packet.data() + ipx_offset::kSource);
}

// The size test has to come first: PacketLength reads bytes 2 and 3, which a shorter datagram
// would not have.
bool IsWellFormedPacket(std::span<const std::uint8_t> packet) {
  return packet.size() >= kIpxHeaderSize && packet.size() <= kCarrierMaxPacket &&
         PacketLength(packet) == packet.size();
}

// `length` counts the header too and is not checked here; 576 (0x0240) is stored as 02 40. The
// caller provides at least kIpxHeaderSize writable bytes.
void WriteIpxHeader(std::uint8_t* packet, std::size_t length, std::uint8_t type,
                    const IpxAddress& destination, const IpxAddress& source) {
  packet[0] = 0xFF;
  packet[1] = 0xFF;
  packet[2] = static_cast<std::uint8_t>(length >> 8);
  packet[3] = static_cast<std::uint8_t>(length);
  packet[ipx_offset::kTransportControl] = 0;
  packet[ipx_offset::kPacketType] = type;
  destination.ToBytes(packet + ipx_offset::kDestination);
  source.ToBytes(packet + ipx_offset::kSource);
}

}  // namespace ql::net
