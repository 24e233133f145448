/*
 * Carries out one request and reply at a time over a single IPX socket shared by every link. The
 * socket is opened at the first exchange; its receive callback only queues packets, and
 * ExchangeCoreRequest polls the station and picks the answer out of the queue. Since each try
 * empties that shared queue, exchanges must not be nested or run side by side.
 */
#include "platform/net/core_wire.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "platform/clock/clock.h"
#include "platform/net/ipx_station.h"
#include "platform/net/netconf.h"

namespace ql::net {
namespace {

struct ClientSocket {
  std::uint16_t socket = 0;
  std::deque<std::vector<std::uint8_t>> inbox;
};

// The object is never deleted, so it can still be used while other static objects are destroyed at
// exit.
ClientSocket& Client() {
  static auto* client = new ClientSocket;
  return *client;
}

bool EnsureSocket() {
  ClientSocket& client = Client();
  // The remembered number is not enough: the station may no longer have that socket open, and then
  // a new one is opened.
  if (client.socket != 0 && ThisStation().IsSocketOpen(client.socket)) return true;
  if (!ThisStation().IsUp()) return false;
  std::uint16_t socket = 0;
  const auto result = ThisStation().OpenSocket(socket, [](std::span<const std::uint8_t> packet) {
    // Beyond 64 waiting packets new ones are dropped, which bounds the memory that stray traffic
    // can take.
    if (Client().inbox.size() < 64) Client().inbox.emplace_back(packet.begin(), packet.end());
  });
  if (result != IpxStation::OpenResult::kOpened) return false;
  client.socket = socket;
  return true;
}

bool IsTheAnswer(std::span<const std::uint8_t> packet, const IpxAddress& server, std::uint8_t kind,
                 std::uint8_t sequence, std::uint16_t connection) {
  // Must come first: the tests below read header and reply bytes by index.
  if (packet.size() < kIpxHeaderSize + kCoreReplyHeader) return false;
  if (packet[ipx_offset::kPacketType] != kPacketTypeCore) return false;
  if (PacketSource(packet) != server) return false;
  const std::uint8_t* data = packet.data() + kIpxHeaderSize;
  if (data[0] != (kind | core_kind::kReply) || data[1] != sequence) return false;
  // An open is answered with the new number; everything else with the connection's own.
  return kind == core_kind::kOpenConnection || (data[2] | data[3] << 8) == connection;
}

}  // namespace

CoreReply ExchangeCoreRequest(const IpxAddress& server, std::uint8_t kind, std::uint8_t& sequence,
                              std::uint16_t connection, std::uint8_t function,
                              std::span<const std::uint8_t> request, std::size_t replyCapacity) {
  CoreReply reply;
  // Returns before the counter moves, so a missing network uses up no sequence number.
  if (!EnsureSocket()) {
    reply.code = kNetNoNetwork;
    return reply;
  }
  const NetConfig& config = CurrentNetConfig();
  const long timeoutMs = config.Number("corvanet", "timeout-ms", 1000);
  // The first try is not a retry: with the defaults there are 4 tries of 1000 ms, about 4 seconds
  // before giving up.
  const long tries = 1 + config.Number("corvanet", "retries", 3);
  // Advanced once for the whole exchange, so each retry repeats the same number and the server can
  // recognise it instead of acting twice. 255 wraps to 0.
  sequence = static_cast<std::uint8_t>(sequence + 1);

  std::vector<std::uint8_t> packet(kIpxHeaderSize + kCoreRequestHeader + request.size());
  WriteIpxHeader(packet.data(), packet.size(), kPacketTypeCore, server,
                 {ThisStation().Address(), Client().socket});
  std::uint8_t* data = packet.data() + kIpxHeaderSize;
  data[0] = kind;
  data[1] = sequence;
  data[2] = static_cast<std::uint8_t>(connection);
  data[3] = static_cast<std::uint8_t>(connection >> 8);
  data[4] = function;
  std::copy(request.begin(), request.end(), data + kCoreRequestHeader);

  for (long attempt = 0; attempt < tries; ++attempt) {
    // Drops whatever arrived since the last exchange.
    Client().inbox.clear();
    ThisStation().Send(packet);
    const std::uint64_t deadline = clock::TickMs() + static_cast<std::uint64_t>(timeoutMs);
    while (clock::TickMs() < deadline) {
      ThisStation().Poll(10);
      auto& inbox = Client().inbox;
      while (!inbox.empty()) {
        const std::vector<std::uint8_t> answer = std::move(inbox.front());
        inbox.pop_front();
        if (!IsTheAnswer(answer, server, kind, sequence, connection)) continue;  // stale or stray
        const std::uint8_t* r = answer.data() + kIpxHeaderSize;
        // Cannot wrap below zero, because IsTheAnswer has refused packets shorter than both
        // headers.
        const std::size_t length = answer.size() - kIpxHeaderSize - kCoreReplyHeader;
        if (length > replyCapacity) {
          reply.code = kNetMalformedReply;
          return reply;
        }
        reply.connection = static_cast<std::uint16_t>(r[2] | r[3] << 8);
        reply.completion = r[4];
        reply.data.assign(r + kCoreReplyHeader, r + kCoreReplyHeader + length);
        return reply;
      }
    }
  }
  reply.code = kNetNoAnswer;
  return reply;
}

void CloseCoreRequestSocket() {
  ClientSocket& client = Client();
  if (client.socket != 0) ThisStation().CloseSocket(client.socket);
  // Also discards queued packets; with the number back at 0 the next exchange opens a new socket.
  client = {};
}

}  // namespace ql::net
