/*
 * Carries IPX packets over one non-blocking UDP socket and hands each arrival to the receiver
 * registered for its IPX socket number. Send looks the destination station up in the peer map,
 * which starts from the configuration and grows as Poll sees new senders. Nothing runs in the
 * background: packets wait in the UDP socket until Poll or Await is called, and receivers run
 * inside that call. The process shares one station, built on first use and replaceable.
 */
#include "platform/net/ipx_station.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/net/poll_wait.h"

namespace ql::net {
namespace {

// Far below the 16384 dynamic numbers, so OpenSocket's search for a free one always ends.
constexpr std::size_t kMaxSockets = 64;

sockaddr_in ToSockaddr(LoopbackPort where) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(where.ip);
  address.sin_port = htons(where.port);
  return address;
}

std::unique_ptr<IpxStation>& StationSlot() {
  static auto* station = new std::unique_ptr<IpxStation>;  // outlives the resident programs
  return *station;
}

}  // namespace

std::optional<LoopbackPort> ParseLoopbackPort(std::string_view text) {
  LoopbackPort where;
  std::string_view portText = text;
  const auto colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string ip(text.substr(0, colon));
    in_addr parsed{};
    if (inet_pton(AF_INET, ip.c_str(), &parsed) != 1) return std::nullopt;
    where.ip = ntohl(parsed.s_addr);
    if ((where.ip >> 24) != 127) return std::nullopt;
    portText = text.substr(colon + 1);
  }
  // Five digits at most keep `port` from overflowing; 70000 gets through here and is refused by
  // the range test below. Port 0 is accepted and means any free port when binding.
  if (portText.empty() || portText.size() > 5) return std::nullopt;
  long port = 0;
  for (char c : portText) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  where.port = static_cast<std::uint16_t>(port);
  return where;
}

StationConfig StationConfigFrom(const NetConfig& config) {
  StationConfig station;
  const auto own = config.Value("corvanet", "station");
  const auto parsed = own ? ParseIpxAddress(*own) : std::nullopt;
  if (parsed) {
    station.address = parsed->station;
  } else {
    // Network 1, a node of this process's own, so that two workstations never share one.
    const auto pid = static_cast<std::uint32_t>(getpid());
    // Process id 4660 (0x1234) gives node 02 00 00 00 12 34. A configured station that does not
    // parse ends up here as well.
    station.address = {0, 0, 0, 1, 0x02, 0, static_cast<std::uint8_t>(pid >> 24),
                       static_cast<std::uint8_t>(pid >> 16), static_cast<std::uint8_t>(pid >> 8),
                       static_cast<std::uint8_t>(pid)};
  }
  if (const auto port = config.Value("corvanet", "port")) {
    if (const auto where = ParseLoopbackPort(*port)) station.bind = *where;
  }
  // A line that does not parse is skipped without affecting the others. When two lines name the
  // same station, the later one wins.
  for (const std::string& line : config.Values("corvanet", "node")) {
    const auto blank = line.find_first_of(" \t");
    if (blank == std::string::npos) continue;
    const auto address = ParseIpxAddress(line.substr(0, blank));
    const auto rest = line.find_first_not_of(" \t", blank);
    const auto where = rest == std::string::npos ? std::nullopt : ParseLoopbackPort(line.substr(rest));
    if (address && where) station.peers[address->station] = *where;
  }
  return station;
}

// If the socket cannot be made or bound, fd_ stays -1: Send then returns false and Poll does
// nothing, so the object remains usable without a network.
IpxStation::IpxStation(StationConfig config) : config_(std::move(config)) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  const sockaddr_in address = ToSockaddr(config_.bind);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  // With port 0 the system picks the port during bind, so the real number has to be asked for
  // afterwards.
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.sin_port);
  // Lists this station among its own peers, so a packet to itself goes out through UDP and comes
  // back in a later Poll like any other.
  config_.peers[config_.address] = {config_.bind.ip, port_};
}

IpxStation::~IpxStation() {
  if (fd_ >= 0) close(fd_);
}

IpxStation::OpenResult IpxStation::OpenSocket(std::uint16_t& socket, Receiver receiver) {
  if (socket != 0 && sockets_.contains(socket)) return OpenResult::kAlreadyOpen;
  if (sockets_.size() >= kMaxSockets) return OpenResult::kTableFull;
  if (socket == 0) {
    // Dynamic sockets come from 0x4000 to 0x7FFF, in turn.
    while (sockets_.contains(nextDynamic_)) {
      nextDynamic_ = nextDynamic_ == 0x7FFF ? 0x4000 : static_cast<std::uint16_t>(nextDynamic_ + 1);
    }
    socket = nextDynamic_;
    // Moves past the number just given out, so a socket that is closed and reopened gets a new
    // number until the range wraps round: after 0x4000 comes 0x4001, even if 0x4000 is free again.
    nextDynamic_ = nextDynamic_ == 0x7FFF ? 0x4000 : static_cast<std::uint16_t>(nextDynamic_ + 1);
  }
  sockets_[socket] = std::move(receiver);
  return OpenResult::kOpened;
}

void IpxStation::CloseSocket(std::uint16_t socket) { sockets_.erase(socket); }

bool IpxStation::KnowsStation(const StationAddress& station) const {
  return config_.peers.contains(station);
}

bool IpxStation::Send(std::span<const std::uint8_t> packet) {
  if (fd_ < 0 || !IsWellFormedPacket(packet)) return false;
  const auto it = config_.peers.find(PacketDestination(packet).station);
  if (it == config_.peers.end()) return false;
  const sockaddr_in address = ToSockaddr(it->second);
  const ssize_t sent = sendto(fd_, packet.data(), packet.size(), 0,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // A datagram network may lose a packet; the protocols above retry, so a full buffer is a loss.
  return sent == static_cast<ssize_t>(packet.size()) || sent < 0;
}

void IpxStation::Poll(int waitMs) {
  if (fd_ < 0) return;
  pollfd watch{fd_, POLLIN, 0};
  if (poll(&watch, 1, waitMs < 0 ? 0 : waitMs) <= 0) {
    if (waitMs > 0 && clock::IsFrozen()) clock::Advance(static_cast<std::uint64_t>(waitMs));
    return;
  }
  // The extra byte exposes oversized datagrams: recvfrom cuts them to the buffer size, so they
  // show up as 1101 bytes and fail the check instead of passing as 1100. The buffer is local, so a
  // receiver that polls again does not overwrite the packet it is reading.
  std::vector<std::uint8_t> buffer(kCarrierMaxPacket + 1);
  // At most 256 datagrams are read per call, so steady traffic cannot hold the caller here; the
  // rest wait for the next Poll.
  for (int count = 0; count < 256; ++count) {
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) break;
    const std::span<const std::uint8_t> packet(buffer.data(), static_cast<std::size_t>(got));
    if (!IsWellFormedPacket(packet)) continue;  // runt, oversized or wrong length field: dropped
    if (PacketDestination(packet).station != config_.address) continue;
    const std::uint32_t ip = ntohl(from.sin_addr.s_addr);
    if ((ip >> 24) == 127) {
      // try_emplace keeps an existing entry, so a configured or earlier learned port is not
      // replaced by a later datagram.
      config_.peers.try_emplace(PacketSource(packet).station, LoopbackPort{ip, ntohs(from.sin_port)});
    }
    Deliver(packet);
  }
}

void IpxStation::Await(int waitMs) {
  if (fd_ < 0) {
    if (waitMs > 0 && clock::IsFrozen()) clock::Advance(static_cast<std::uint64_t>(waitMs));
    return;
  }
  // The waiting is already done, so Poll(0) only collects what arrived and does not move a frozen
  // clock a second time.
  if (WaitReadable(fd_, waitMs)) Poll(0);
}

// A packet for a socket that is not open is dropped without notice. The receiver gets a view into
// Poll's buffer and must copy whatever it wants to keep.
void IpxStation::Deliver(std::span<const std::uint8_t> packet) {
  const auto it = sockets_.find(PacketDestination(packet).socket);
  if (it == sockets_.end()) return;
  const Receiver receiver = it->second;  // it may close its socket while it runs
  receiver(packet);
}

IpxStation& ThisStation() {
  auto& slot = StationSlot();
  if (!slot) slot = std::make_unique<IpxStation>(StationConfigFrom(CurrentNetConfig()));
  return *slot;
}

// The previous station is destroyed, which closes its UDP socket and forgets its open IPX sockets,
// so references obtained from ThisStation must not be kept across this call. Passing null has the
// effect of ResetThisStation: the next ThisStation builds one from the configuration.
void SetThisStation(std::unique_ptr<IpxStation> station) { StationSlot() = std::move(station); }

void ResetThisStation() { StationSlot().reset(); }

}  // namespace ql::net
