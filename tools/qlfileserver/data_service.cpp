/*
 * Serves request blocks over SPX connections. Start opens the socket and posts the listens, and
 * must succeed before Poll is called. Poll, called again and again, takes in new connections and
 * feeds arriving packets to the assembler of their connection. A complete block goes to Answer,
 * which has it processed in place or marks it as paused, and then sends it back in packets through
 * Send.
 */
#include "tools/qlfileserver/data_service.h"

#include <algorithm>

#include "core/dispatcher.h"
#include "core/fil_transport.h"
#include "core/request_block.h"
#include "corvanet/ipx_spx.h"
#include "platform/clock/clock.h"
#include "platform/net/ipx_driver.h"
#include "platform/net/ipx_packet.h"

namespace ql::tools {
namespace {

constexpr std::size_t kConnectionListens = 4;
constexpr std::size_t kListens = 8;
constexpr std::size_t kSends = 3;
constexpr std::uint64_t kSendWaitMs = 10000;

std::uint16_t DestinationConnection(std::span<const std::uint8_t> header) {
  return static_cast<std::uint16_t>(header[net::ipx_offset::kDestinationConnection] << 8 |
                                    header[net::ipx_offset::kDestinationConnection + 1]);
}

// The header's length field, high byte first, counts the SPX header too, so a header plus 100
// bytes gives 100. The result never exceeds the buffer, and a length below the header size gives
// 0.
std::size_t PacketDataLength(net::EcbBlock& ecb) {
  const auto header = ecb.Header();
  const std::size_t length = static_cast<std::size_t>(header[2] << 8 | header[3]);
  return length < net::kSpxHeaderSize ? 0 : std::min(length - net::kSpxHeaderSize, ecb.Data().size());
}

}  // namespace

DataService::DataService(std::uint16_t socket, std::size_t blockCapacity, int busy, int busyOpcode,
                         Misbehaviour misbehaviour)
    : socket_(socket), capacity_(blockCapacity), busy_(busy), busyOpcode_(busyOpcode), misbehaviour_(misbehaviour) {}

bool DataService::Start() {
  if (corvanet::SPXInitialize() != net::kSpxInstalled) return false;
  std::uint16_t socket = net::SocketToDx(socket_);
  if (corvanet::IPXOpenSocket(&socket, 0xFF) != 0) return false;
  for (std::size_t i = 0; i < kConnectionListens; ++i) {
    // These have no data part: Poll takes only the new connection's number from them.
    connectionListens_.push_back(std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, 0, socket_));
    corvanet::IPXCall(net::ipx_function::kSpxListenForConnection, connectionListens_.back()->Ecb());
  }
  for (std::size_t i = 0; i < kListens; ++i) {
    listens_.push_back(std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, kSpxFragmentData, socket_));
    corvanet::SPXListenForSequencedPacket(listens_.back()->Ecb());
  }
  for (std::size_t i = 0; i < kSends; ++i)
    sends_.push_back(std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, kSpxFragmentData, socket_));
  return true;
}

void DataService::Poll() {
  // Gives the driver a chance to work, so that finished listens show up in the checks below.
  corvanet::IPXYield();
  for (auto& listen : connectionListens_) {
    if (listen->InUse() != 0) continue;
    // Each connection gets its own assembler, so blocks from different clients may arrive
    // interleaved. The listen is posted again whether or not it succeeded.
    if (listen->Completion() == net::kEcbSuccess) connections_.emplace(listen->IpxWorkWord(), SpxBlockAssembler(capacity_));
    corvanet::IPXCall(net::ipx_function::kSpxListenForConnection, listen->Ecb());
  }
  // The driver fills the listens in the order they were posted, so the packets of a block are
  // taken in that order too: the oldest listen first, posted again at the back.
  while (listens_.front()->InUse() == 0) {
    std::unique_ptr<net::EcbBlock> listen = std::move(listens_.front());
    listens_.pop_front();
    const std::uint16_t connection = DestinationConnection(listen->Header());
    const auto it = connections_.find(connection);
    if (listen->Completion() != net::kEcbSuccess) {
      // Any partly gathered block is dropped with the connection.
      connections_.erase(connection);  // ended by the client, or lost
    } else if (it != connections_.end()) {
      const auto data = listen->Data().first(PacketDataLength(*listen));
      if (it->second.Add(data) == SpxBlockAssembler::Result::kComplete) Answer(connection, it->second.Block());
    }
    // Cleared so that the old packet's connection number cannot be read again from a reused
    // listen.
    std::fill(listen->Header().begin(), listen->Header().end(), 0);
    corvanet::SPXListenForSequencedPacket(listen->Ecb());
    listens_.push_back(std::move(listen));
  }
}

void DataService::Answer(std::uint16_t connection, std::vector<std::uint8_t>& block) {
  // Decided before the request is processed, because the answer is written into the same block.
  const bool cut = misbehaviour_.mode == Misbehaviour::Mode::kCut && misbehaviour_.Applies(core::BlockOpcode(block));
  // A negative busyOpcode_ matches any opcode. With busy_ at 2 and busyOpcode_ at -1, the first
  // two blocks are answered as paused without being processed, and the third is run.
  if (busy_ > 0 && (busyOpcode_ < 0 || busyOpcode_ == core::BlockOpcode(block))) {
    --busy_;
    core::SetBlockStatus(block, core::kErrServerPaused);
  } else {
    core::SendFilRequest(block);
  }
  auto packets = SplitSpxBlock(block);
  // Only the last packet is halved; the ones before it go out whole.
  if (cut) packets.back().resize(packets.back().size() / 2);
  for (const auto& packet : packets) {
    // Once a packet fails the rest are not sent, since the block could no longer arrive complete.
    if (!Send(connection, packet)) return;
  }
}

// Waits for a free send block for up to kSendWaitMs, yielding so that the driver can finish
// earlier sends. The packet is copied, so the caller need not keep it. True means the send was
// accepted; its completion is not awaited.
bool DataService::Send(std::uint16_t connection, const std::vector<std::uint8_t>& packet) {
  const std::uint64_t deadline = clock::TickMs() + kSendWaitMs;
  for (;;) {
    for (auto& send : sends_) {
      if (send->InUse() != 0) continue;
      std::fill(send->Header().begin(), send->Header().end(), 0);
      std::copy(packet.begin(), packet.end(), send->Data().begin());
      send->SetDataLength(packet.size());
      return corvanet::SPXSendSequencedPacket(connection, send->Ecb()) == 0;
    }
    if (clock::TickMs() > deadline) return false;
    corvanet::IPXYield();
  }
}

}  // namespace ql::tools
