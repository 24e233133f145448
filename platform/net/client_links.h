// What both forms of the emulated network client share: the servers the workstation knows
// by name, one link to a server (a connection and its request counter), and the few core
// requests the client makes on its own (a server's address, the keyed login of the requester).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/core_wire.h"
#include "platform/net/ipx_packet.h"
#include "platform/net/netconf.h"

namespace ql::net {

struct KnownServer {
  std::string name;  // upper case
  IpxAddress address;
};
// [corvanet] server = NAME NET:NODE:SOCKET lines, in order.
std::vector<KnownServer> KnownServers(const NetConfig& config);

struct Link {
  IpxAddress server;
  std::uint16_t number = 0;
  std::uint8_t sequence = 0;
  std::uint8_t major = 0, minor = 0;
  bool open = false;

  // Opens the connection; the code (0, a client failure) or 8900h + the completion byte.
  std::uint16_t Open();
  CoreReply Request(std::uint8_t function, std::span<const std::uint8_t> request,
                    std::size_t capacity = kCoreMaxData);
  void Close();
  std::uint16_t Negotiate(std::uint16_t first, std::uint16_t second);
};

// 0 for a reply with completion 0, else the client failure or 8900h + the completion byte.
std::uint16_t ReplyCode(const CoreReply& reply);

// The 12-byte NET_ADDRESS of the file server `name`, read from the bindery over `link`.
std::optional<IpxAddress> ReadServerAddress(Link& link, std::string_view name);
// Logs `name` of `type` in with `password` by the keyed exchange.
std::uint16_t KeyedLogin(Link& link, std::string_view name, std::uint16_t type,
                         std::string_view password, std::uint8_t* hashAndKey);

std::string UpperCase(std::string_view text);

}  // namespace ql::net
