// The network card of this emulated station: one UDP socket on loopback that carries IPX
// packets, and the station's table of open IPX sockets.
//
// Each station (network and node address) is one UDP port on a loopback address. The ports of
// other stations come from the configuration (`node = NET:NODE PORT` or `... 127.a.b.c:PORT`
// under [corvanet]); a station that sends to us is learned from its datagram, so a server need
// not be told where its clients are. Only loopback addresses are ever used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "platform/net/ipx_packet.h"
#include "platform/net/netconf.h"

namespace ql::net {

struct LoopbackPort {
  std::uint32_t ip = 0x7F000001;  // host order
  std::uint16_t port = 0;
};

struct StationConfig {
  StationAddress address{};
  LoopbackPort bind{};  // port 0: any free port
  std::map<StationAddress, LoopbackPort> peers;
};

// [corvanet] station = NET:NODE (default 00000001:0000000000 plus this process's id),
// port = N (default any), node = NET:NODE PORT|127.a.b.c:PORT (any number of them).
StationConfig StationConfigFrom(const NetConfig& config);
// "PORT" or "127.a.b.c:PORT"; nullopt for anything else (no address off loopback).
std::optional<LoopbackPort> ParseLoopbackPort(std::string_view text);

class IpxStation {
 public:
  using Receiver = std::function<void(std::span<const std::uint8_t> packet)>;
  enum class OpenResult { kOpened, kAlreadyOpen, kTableFull };

  explicit IpxStation(StationConfig config);
  ~IpxStation();
  IpxStation(const IpxStation&) = delete;
  IpxStation& operator=(const IpxStation&) = delete;

  // False when the UDP socket could not be bound.
  bool IsUp() const { return fd_ >= 0; }
  const StationAddress& Address() const { return config_.address; }
  std::uint16_t Port() const { return port_; }

  // Opens `socket` (0: a free dynamic one, stored back) with the receiver of its packets.
  OpenResult OpenSocket(std::uint16_t& socket, Receiver receiver);
  void CloseSocket(std::uint16_t socket);
  bool IsSocketOpen(std::uint16_t socket) const { return sockets_.contains(socket); }

  bool KnowsStation(const StationAddress& station) const;
  // Sends one packet whose header names its destination; false when the packet is not well
  // formed or its destination station has no known port.
  bool Send(std::span<const std::uint8_t> packet);
  // Hands every packet that has arrived to its socket's receiver, waiting at most `waitMs` for
  // the first. With the clock frozen a wait that brought nothing moves it on by `waitMs`, so
  // time-outs counted on the clock still end.
  void Poll(int waitMs);
  // The same, waiting as WaitReadable does (poll_wait.h): on a frozen clock a wait for a peer
  // that does not answer ends at once in real time.
  void Await(int waitMs);

 private:
  void Deliver(std::span<const std::uint8_t> packet);

  StationConfig config_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t nextDynamic_ = 0x4000;
  std::map<std::uint16_t, Receiver> sockets_;
};

// The station of this process, made from CurrentNetConfig() on first use.
IpxStation& ThisStation();
// Replaces it (tests, and the file server, which takes its address from its options).
void SetThisStation(std::unique_ptr<IpxStation> station);
void ResetThisStation();

}  // namespace ql::net
