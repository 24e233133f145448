// The SPX transport "CVB": an SPX connection to the data server's socket (default 8478h) on a
// file server whose address the bindery gives (NET_ADDRESS), through the IPX/SPX entry calls.
//
// A block travels as SPX packets of at most 470 data bytes (`SpxFragment`, spx_framing.h):
//   0-3  the block's total length, low byte first (the same in every packet)
//   4    fragment number, 0 first
//   5    fragments still to come after this one
//   6-   the next at most 464 bytes of the block, from block offset 6 + 464 x fragment number
// Bytes 4 and 5 of the block itself are not carried: the first packet is the block's own first
// bytes with those two replaced. A block of at most 470 bytes is one packet of its length;
// otherwise there are (total - 470) / 464 + 2 packets, middle ones of 470 bytes, the last of 6
// plus the data left (so a data part that is an exact multiple of 464 ends with a packet that
// carries none). The reply comes back the same way; its bytes beyond the caller's block are
// dropped, and a packet shorter than its fragment is a failed receive.
//
// The transport keeps three send and three receive ECBs; at most three sends are in flight
// and three listens posted. A reply whose status is -23 (the server is busy) makes it wait
// 5000 ms and send the block again, without end; to the open check (opcode 20) it answers -1.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/byte_order.h"
#include "core/format_text.h"
#include "core/error_state.h"
#include "core/hooks.h"
#include "core/request_block.h"
#include "corvanet/bindery.h"
#include "corvanet/connections.h"
#include "corvanet/ipx_spx.h"
#include "dos/hook_forms.h"
#include "dos/spx_framing.h"
#include "dos/transport_common.h"
#include "platform/clock/clock.h"
#include "platform/net/ecb_block.h"
#include "platform/net/ipx_driver.h"
#include "platform/net/ipx_packet.h"

namespace ql::dos {
namespace forms {
namespace {

using namespace transport_text;

constexpr std::size_t kEcbs = 3;
constexpr std::uint16_t kDefaultServerSocket = 0x8478;
constexpr std::uint64_t kWaitSeconds = 60;
constexpr std::uint32_t kBusyWaitMs = 5000;
constexpr int kBusyStatus = -23;
constexpr int kStatusFailed = -2;
constexpr int kReceiveTimedOut = -4;
constexpr int kSendTimedOut = -5;
constexpr int kPacketFailed = -6;
constexpr int kBusyBoxMode = 7;
constexpr std::size_t kDestinationConnectionAt = 34;

struct SpxBlocks {
  std::array<std::unique_ptr<net::EcbBlock>, kEcbs> sends;
  std::array<std::unique_ptr<net::EcbBlock>, kEcbs> receives;
  std::size_t lastSend = 0;
};

SpxBlocks* Blocks() { return static_cast<SpxBlocks*>(CurrentTransports().spxBlocks.get()); }

using EcbSet = std::array<std::unique_ptr<net::EcbBlock>, kEcbs>;

bool AllInUse(const EcbSet& ecbs) {
  return std::all_of(ecbs.begin(), ecbs.end(), [](const auto& e) { return e->InUse() != 0; });
}

// Polls while every ECB of the set is in use, at most 60 whole seconds of the clock: 0, -2 when
// the connection's status cannot be had, or `timedOut`.
int WaitWhileAllInUse(const EcbSet& ecbs, int timedOut) {
  std::array<std::uint8_t, net::kSpxStatusSize> status{};
  net::FarSegment buffer(status);
  const std::uint64_t start = clock::TickMs() / 1000;
  while (AllInUse(ecbs)) {
    if (corvanet::SPXGetConnectionStatus(CurrentTransports().spxConnection, buffer.At(0)) != 0) return kStatusFailed;
    if (clock::TickMs() / 1000 - start >= kWaitSeconds) return timedOut;
    corvanet::IPXYield();
  }
  return 0;
}

std::string CompletionCodes(const EcbSet& ecbs, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < kEcbs; ++i)
    text += core::FormatText("%s%X", i == 0 ? "" : separator, static_cast<unsigned>(ecbs[i]->Completion()));
  return text;
}

[[noreturn]] void FailSend(SpxBlocks& blocks, int code) {
  const std::string text = core::FormatText("%s [%d, %s]", TransportMessage(kSendFailed).c_str(), code,
                                            CompletionCodes(blocks.sends, ", ").c_str());
  for (auto& ecb : blocks.sends) corvanet::IPXCancelEvent(ecb->Ecb());
  FailTransaction(text);
}

[[noreturn]] void FailReceive(SpxBlocks& blocks, int code) {
  const std::string text = core::FormatText("%s [%d,%s]", TransportMessage(kReceiveFailed).c_str(), code,
                                            CompletionCodes(blocks.receives, ",").c_str());
  for (auto& ecb : blocks.receives) corvanet::IPXCancelEvent(ecb->Ecb());
  FailTransaction(text);
}

void SendBlock(SpxBlocks& blocks, int connection, std::span<const std::uint8_t> block, std::size_t total) {
  for (auto& ecb : blocks.sends) ecb->SetDataLength(kSpxPacketData);
  const std::size_t count = SpxFragmentCount(total);
  for (std::size_t k = 0; k < count; ++k) {
    net::EcbBlock* free = nullptr;
    for (;;) {
      for (std::size_t tried = 0; tried < kEcbs && free == nullptr; ++tried) {
        const std::size_t i = (blocks.lastSend + tried) % kEcbs;
        if (blocks.sends[i]->InUse() == 0) {
          free = blocks.sends[i].get();
          blocks.lastSend = i;
        }
      }
      if (free != nullptr) break;
      if (const int waited = WaitWhileAllInUse(blocks.sends, kSendTimedOut); waited != 0) FailSend(blocks, waited);
    }
    const std::size_t length = WriteSpxFragment(block, total, k, free->Data());
    free->SetDataLength(length);
    const auto header = free->Header();
    std::fill(header.begin(), header.end(), 0);
    core::PutBe16(header.data() + kDestinationConnectionAt, static_cast<std::uint16_t>(connection));
    corvanet::SPXSendSequencedPacket(connection, free->Ecb());
    if (const int waited = WaitWhileAllInUse(blocks.sends, kSendTimedOut); waited != 0) FailSend(blocks, waited);
  }
}

void ReceiveBlock(SpxBlocks& blocks, std::span<std::uint8_t> block) {
  std::size_t expected = 0, received = 0;
  std::uint32_t total = 0;
  do {
    if (const int waited = WaitWhileAllInUse(blocks.receives, kReceiveTimedOut); waited != 0)
      FailReceive(blocks, waited);
    net::EcbBlock* done = nullptr;
    for (auto& ecb : blocks.receives)
      if (done == nullptr && ecb->InUse() == 0) done = ecb.get();
    if (done->Completion() != net::kEcbSuccess) FailReceive(blocks, kPacketFailed);
    const auto header = done->Header();
    const std::size_t packetLength = static_cast<std::size_t>(header[2] << 8 | header[3]);
    const std::size_t dataLength =
        std::min(packetLength - std::min(packetLength, net::kSpxHeaderSize), done->Data().size());
    const auto packet = done->Data().first(dataLength);
    // Every length and offset of the packet is checked before it is used.
    if (packet.size() < kSpxFragmentHeader) FailReceive(blocks, kPacketFailed);
    total = core::GetLe32(packet.data());
    if (!IsReplyLengthValid(total)) FailReceive(blocks, kPacketFailed);
    expected = SpxFragmentCount(total);
    const std::size_t k = packet[4];
    if (k >= expected) FailReceive(blocks, kPacketFailed);
    std::size_t from = 0, to = 0, n = 0;
    if (expected == 1) {
      n = total;
    } else if (k == 0) {
      n = kSpxPacketData;
    } else {
      from = kSpxFragmentHeader;
      to = kSpxFragmentHeader + kSpxFragmentData * k;
      n = std::min<std::size_t>(kSpxFragmentData, total - to);
    }
    // A packet that carries less than its fragment of the block fails the receive: the rest of
    // the block would still hold the request.
    if (packet.size() < from + n) FailReceive(blocks, kPacketFailed);
    if (to < block.size()) {
      n = std::min(n, block.size() - to);
      std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(from), n, block.begin() + static_cast<std::ptrdiff_t>(to));
    }
    std::fill(header.begin(), header.end(), 0);
    corvanet::SPXListenForSequencedPacket(done->Ecb());
    ++received;
  } while (received < expected);
}

}  // namespace

int IsSpxTransportAvailable() {
  int& cached = TransportPresence().spx;
  if (cached < 0) cached = corvanet::SPXInitialize() == net::kSpxInstalled ? 1 : 0;
  return cached;
}

int OpenSpxTransport(const char* server, const char* path) {
  TransportState& state = CurrentTransports();
  std::uint16_t serverSocket = kDefaultServerSocket;
  if (path != nullptr && *path != '\0') {
    const long number = std::strtol(path, nullptr, 10);
    if (number <= 0 || number > 0xFFFF) return RefuseTransportOpen(TransportMessage(kBadSocketNumber));
    serverSocket = static_cast<std::uint16_t>(number);
  }
  std::array<std::uint8_t, corvanet::kCvSegmentSize> address{};
  const int read = corvanet::CVReadPropertyValue(corvanet::CVGetDefaultConnectionID(), server != nullptr ? server : "",
                                                 corvanet::kCvTypeFileServer, "NET_ADDRESS", 1, address.data());
  if (read != 0)
    return RefuseTransportOpen(core::FormatText("%s [%X]", TransportMessage(kUnknownHost).c_str(), static_cast<unsigned>(read)));
  const int spx = corvanet::SPXInitialize();
  if (spx != net::kSpxInstalled)
    return RefuseTransportOpen(core::FormatText("%s [%X]", TransportMessage(kSpxNotInstalled).c_str(), static_cast<unsigned>(spx)));
  std::uint16_t local = 0;
  const int opened = corvanet::IPXOpenSocket(&local, 0);
  if (opened != 0 && opened != 0xFF && opened != 0x89FF) {
    state.spxLocalSocket = 0;
    return RefuseTransportOpen(core::FormatText("%s [%X]", TransportMessage(kNoLocalSocket).c_str(), static_cast<unsigned>(opened)));
  }
  state.spxLocalSocket = local;
  state.spxServerSocket = serverSocket;
  const std::uint16_t localValue = net::SocketFromDx(local);

  std::array<std::unique_ptr<net::EcbBlock>, 2> listens;
  for (auto& listen : listens) {
    listen = std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, 0, localValue);
    corvanet::SPXListenForSequencedPacket(listen->Ecb());
  }
  net::EcbBlock establish(net::kSpxHeaderSize, 0, localValue);
  std::copy_n(address.begin(), 10, establish.Header().begin() + net::ipx_offset::kDestination);
  core::PutBe16(establish.Header().data() + net::ipx_offset::kDestination + 10, serverSocket);
  int connection = 0;
  int result = corvanet::SPXEstablishConnection(10, 1, establish.Ecb(), &connection);
  if (result == 0) {
    state.spxConnection = connection;
    std::array<std::uint8_t, net::kSpxStatusSize> status{};
    net::FarSegment buffer(status);
    const std::uint64_t start = clock::TickMs() / 1000;
    for (;;) {
      if (corvanet::SPXGetConnectionStatus(connection, buffer.At(0)) != 0) {
        result = kStatusFailed;
        break;
      }
      if (status[0] != net::kSpxStateEstablishing) break;
      if (clock::TickMs() / 1000 - start >= kWaitSeconds) {
        result = kSendTimedOut;
        break;
      }
      corvanet::IPXYield();
    }
  }
  if (result != 0 || establish.InUse() != 0 || establish.Completion() != net::kEcbSuccess) {
    for (auto& listen : listens) corvanet::IPXCancelEvent(listen->Ecb());
    corvanet::IPXCancelEvent(establish.Ecb());
    state.spxConnection = 0;
    return RefuseTransportOpen(core::FormatText("%s [%X,%X]", TransportMessage(kCannotConnect).c_str(),
                                                static_cast<unsigned>(result) & 0xFFFF,
                                                static_cast<unsigned>(establish.Completion())));
  }

  auto blocks = std::make_shared<SpxBlocks>();
  for (std::size_t i = 0; i < kEcbs; ++i) {
    blocks->sends[i] = std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, kSpxPacketData, serverSocket);
    blocks->receives[i] = std::make_unique<net::EcbBlock>(net::kSpxHeaderSize, kSpxPacketData, localValue);
    core::PutBe16(blocks->sends[i]->Header().data() + kDestinationConnectionAt, static_cast<std::uint16_t>(connection));
    corvanet::SPXListenForSequencedPacket(blocks->receives[i]->Ecb());
  }
  state.spxBlocks = blocks;
  ForgetFailedConnection();
  bool cancelled = true;
  for (auto& listen : listens) cancelled = corvanet::IPXCancelEvent(listen->Ecb()) == 0 && cancelled;
  return cancelled ? 0 : -1;
}

void SendSpxRequest(std::span<std::uint8_t> block) {
  if (RefuseOnFailedConnection(block)) return;
  TransportState& state = CurrentTransports();
  SpxBlocks* blocks = Blocks();
  if (blocks == nullptr) FailTransaction(TransportMessage(kSendFailed));
  for (;;) {
    const auto length = RequestLength(block);
    if (!length) FailSend(*blocks, 0);
    SendBlock(*blocks, state.spxConnection, block, *length);
    ReceiveBlock(*blocks, block);
    if (core::BlockStatus(block) != kBusyStatus) return;
    if (core::BlockOpcode(block) == core::OpOpenCheck) {
      core::SetBlockStatus(block, -1);
      return;
    }
    core::SetBlockStatus(block, 0);
    const std::string busy = TransportMessage(kServerBusy);
    core::SetLastErrorText(busy);
    core::hooks::ShowErrorBox(busy.c_str(), kBusyBoxMode);
    clock::SleepMs(kBusyWaitMs);
  }
}

void CloseSpxTransport() {
  TransportState& state = CurrentTransports();
  ForgetFailedConnection();
  if (SpxBlocks* blocks = Blocks()) {
    net::EcbBlock& receive = *blocks->receives[0];
    if (receive.InUse() == 0) corvanet::SPXListenForSequencedPacket(receive.Ecb());
    if (state.spxConnection != 0) {
      net::EcbBlock& send = *blocks->sends[0];
      send.SetDataLength(0);
      std::fill(send.Header().begin(), send.Header().end(), 0);
      if (corvanet::SPXTerminateConnection(state.spxConnection, send.Ecb()) == 0) {
        const std::uint64_t start = clock::TickMs() / 1000;
        while (send.InUse() != 0 && clock::TickMs() / 1000 - start < kWaitSeconds) corvanet::IPXYield();
      }
      corvanet::IPXCancelEvent(send.Ecb());
      corvanet::IPXCancelEvent(receive.Ecb());
    }
  }
  if (state.spxLocalSocket != 0) corvanet::IPXCloseSocket(state.spxLocalSocket);
  state.spxBlocks.reset();
  state.spxConnection = 0;
  state.spxLocalSocket = 0;
  state.spxServerSocket = 0;
}

}  // namespace forms
}  // namespace ql::dos
