// The test file server's answers to core requests (packet format in platform/net/core_wire.h):
// connections, login key and keyed login, verify and change of a password, bindery reads and
// writes, connection information, server information and time, and directory handles on the
// fixture's volumes. It can misbehave on purpose for the requests of one function or of all.
#pragma once

#include <cstdio>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/net/ipx_packet.h"
#include "tools/peersupport/misbehaviour.h"
#include "tools/qlfileserver/bindery_fixture.h"

namespace ql::tools {

class CoreService {
 public:
  // `log` (may be null) gets one line per request: kind, function, the request bytes in hex.
  // The misbehaviour's target is a core request function.
  CoreService(Bindery bindery, net::IpxAddress self, Misbehaviour misbehaviour, std::FILE* log);

  void OnPacket(std::span<const std::uint8_t> packet);

 private:
  struct Connection {
    net::IpxAddress client;
    std::uint8_t lastSequence = 0;
    bool answered = false;
    std::vector<std::uint8_t> lastReply;
    int object = -1;  // index of the logged-in object
    std::uint8_t loginTime[7] = {};
    bool keyValid = false;
    std::uint8_t key[8] = {};
    bool refused = false;
    std::map<std::uint8_t, std::string> handles;  // directory handle -> "VOL:PATH"
  };
  using Reply = std::pair<std::uint8_t, std::vector<std::uint8_t>>;  // completion, bytes

  void SendReply(const net::IpxAddress& to, std::uint8_t kind, std::uint8_t sequence, std::uint16_t connection,
                 const Reply& reply);
  Reply Request(Connection& c, std::uint8_t function, std::span<const std::uint8_t> request);
  Reply Directory(Connection& c, std::span<const std::uint8_t> body);
  Reply BinderyRequest(Connection& c, std::span<const std::uint8_t> body);
  Reply ConnectionInformation(std::uint32_t number);
  Reply ServerInformation();
  bool ResolveDirectory(const std::string& path, std::string& normal);
  bool MayWrite(const Connection& c, const BinderyObject& object) const;
  void Log(std::uint8_t kind, std::uint8_t function, std::span<const std::uint8_t> bytes);

  Bindery bindery_;
  net::IpxAddress self_;
  Misbehaviour misbehaviour_;
  std::FILE* log_;
  std::map<std::uint16_t, Connection> connections_;
  std::uint16_t nextConnection_ = 1;
  std::mt19937 random_{20240229};
};

}  // namespace ql::tools
