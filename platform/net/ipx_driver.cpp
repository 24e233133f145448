/*
 * Emulates the IPX/SPX driver for DOS programs: Driver::Call takes the function number in BX and
 * moves packets between the program's event control blocks and ThisStation(). A posted block waits
 * in a socket's listen queue or a connection's send list until CompleteEcb stores the result and
 * clears its in-use byte. Service takes in arrivals and repeats unanswered SPX packets; it runs
 * only inside Call, so repeats need a program that keeps calling. A socket must be open before
 * blocks are posted on it, and closing it ends its connections.
 */
#include "platform/net/ipx_driver.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/net/ipx_ecb.h"
#include "platform/net/ipx_packet.h"
#include "platform/net/ipx_station.h"
#include "platform/net/real_mode.h"

namespace ql::net {
namespace {

constexpr std::size_t kMaxPacket = kIpxHeaderSize + kIpxMaxData;  // 576
// Bounds the packets kept for a connection until the program listens, and sets how far the
// allocation field runs ahead of the expected number.
constexpr std::size_t kHeldPerConnection = 8;
constexpr std::uint8_t kSystemPacket = 0x80;
constexpr std::uint8_t kAckRequested = 0x40;
// The remote id while the peer has not named one yet; NewConnectionId never hands this value out.
constexpr std::uint16_t kUnknownConnection = 0xFFFF;

// Fragment counts, fragment sizes and the status buffer are low byte first, SPX header fields and
// ECB sockets high byte first, so both pairs of helpers are needed.
std::uint16_t GetLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint16_t GetBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
void PutBe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
// True when sequence number a comes before b (numbers wrap at 16 bits).
bool Precedes(std::uint16_t a, std::uint16_t b) {
  // The unsigned difference survives the wrap: FFFFh to 0 is a distance of 1, so FFFFh comes
  // first, while 5 to 3 is FFFEh, so 5 does not precede 3.
  const std::uint16_t distance = static_cast<std::uint16_t>(b - a);
  return distance != 0 && distance < 0x8000;
}

// ---- ECB access: every field and fragment is resolved against its segment first ----------

std::span<std::uint8_t> EcbFixedPart(FarPointer ecb) { return ResolveFar(ecb, ecb_offset::kFragments); }

// Answers nothing when any part of the block or any fragment cannot be resolved, so callers never
// work with a partial list. The spans point into the program's memory and are fetched anew for
// each use.
std::optional<std::vector<std::span<std::uint8_t>>> EcbFragments(FarPointer ecb) {
  const auto fixed = EcbFixedPart(ecb);
  if (fixed.empty()) return std::nullopt;
  const std::uint16_t count = GetLe16(fixed.data() + ecb_offset::kFragmentCount);
  // The count comes from the program, so it is checked before it decides how much memory to
  // resolve.
  if (count == 0 || count > kMaxEcbFragments) return std::nullopt;
  const auto whole = ResolveFar(ecb, EcbSize(count));
  if (whole.empty()) return std::nullopt;
  std::vector<std::span<std::uint8_t>> fragments;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = whole.data() + ecb_offset::kFragments + i * kEcbFragmentSize;
    const std::uint16_t size = GetLe16(entry + 4);
    // An empty fragment is legal and skipped; resolving zero bytes would look like a failure.
    if (size == 0) continue;
    const auto memory = ResolveFar(GetFarPointer(entry), size);
    if (memory.empty()) return std::nullopt;
    fragments.push_back(memory);
  }
  return fragments;
}

// Copies the fragments into one packet of its own, so later changes to the program's memory do not
// reach it. More than 576 bytes in total is a failure, not a cut.
std::optional<std::vector<std::uint8_t>> GatherPacket(FarPointer ecb) {
  const auto fragments = EcbFragments(ecb);
  if (!fragments) return std::nullopt;
  std::vector<std::uint8_t> packet;
  for (const auto& f : *fragments) {
    if (packet.size() + f.size() > kMaxPacket) return std::nullopt;
    packet.insert(packet.end(), f.begin(), f.end());
  }
  return packet;
}

// Stores the packet over the fragments; false when it did not fit (what fitted is stored).
bool ScatterPacket(FarPointer ecb, std::span<const std::uint8_t> packet) {
  const auto fragments = EcbFragments(ecb);
  if (!fragments) return false;
  std::size_t at = 0;
  for (const auto& f : *fragments) {
    if (at == packet.size()) break;
    // With fragments of 30 and 100 bytes, a 50-byte packet puts 30 bytes in the first and 20 in
    // the second; the rest of the second keeps its old content.
    const std::size_t n = std::min(f.size(), packet.size() - at);
    std::copy_n(packet.data() + at, n, f.data());
    at += n;
  }
  return at == packet.size();
}

void SetInUse(FarPointer ecb, std::uint8_t value) {
  const auto fixed = EcbFixedPart(ecb);
  if (!fixed.empty()) fixed[ecb_offset::kInUse] = value;
}

void CompleteEcb(FarPointer ecb, std::uint8_t completion) {
  const auto fixed = EcbFixedPart(ecb);
  if (fixed.empty()) return;  // the caller freed it; nothing to tell
  // The result goes in before the in-use byte is cleared, since a program that watches that byte
  // reads the completion code next.
  fixed[ecb_offset::kCompletion] = completion;
  fixed[ecb_offset::kInUse] = 0;
}

std::optional<std::uint16_t> EcbSocket(FarPointer ecb) {
  const auto fixed = EcbFixedPart(ecb);
  if (fixed.empty()) return std::nullopt;
  return GetBe16(fixed.data() + ecb_offset::kSocket);
}

void SetImmediateAddress(FarPointer ecb, const IpxAddress& from) {
  const auto fixed = EcbFixedPart(ecb);
  // A station is a 4-byte network followed by a 6-byte node; only the node goes into the immediate
  // address.
  if (!fixed.empty()) std::copy_n(from.station.data() + 4, 6, fixed.data() + ecb_offset::kImmediateAddress);
}

// ---- The driver ----------------------------------------------------------------------------

class Driver {
 public:
  explicit Driver(const NetConfig& config)
      : spx_(config.Flag("corvanet", "spx", true)),
        retryMs_(static_cast<std::uint64_t>(config.Number("corvanet", "spx-retry-ms", 250))),
        maxConnections_(static_cast<std::size_t>(config.Number("corvanet", "spx-connections", 16))) {
    // Both callbacks capture this, so the object must stay at one address until the destructor has
    // removed them; DriverSlot keeps it on the heap.
    entry_ = RegisterFarEntry([this](Registers& r, std::span<const std::uint16_t>) { Call(r); });
    handler_ = InstallInterruptHandler(0x2F, [this](Registers& r) {
      // The installation check: AL = FFh says the driver is there and ES:DI is the far entry that
      // programs call from then on.
      if (r.ax != 0x7A00) return false;
      SetLow(r.ax, 0xFF);
      r.es = entry_.segment;
      r.di = entry_.offset;
      return true;
    });
  }

  ~Driver() {
    RemoveInterruptHandler(handler_);
    RemoveFarEntry(entry_);
    // Closes the station's sockets directly, because the member CloseSocket erases from sockets_
    // and would break this loop.
    for (const auto& [socket, state] : sockets_) ThisStation().CloseSocket(socket);
  }

 private:
  struct SocketState {
    std::deque<FarPointer> ipxListens, spxListens, connectionListens;
  };
  // A data packet that waits for its acknowledgement. It keeps its own copy of the bytes for
  // repeats; the ECB is needed again only to report the result.
  struct PendingSend {
    FarPointer ecb;
    std::vector<std::uint8_t> packet;
    std::uint16_t sequence = 0;
    std::uint64_t sentAt = 0;
    int tries = 0;
    bool ends = false;  // the end-of-connection packet
  };
  // One SPX connection as seen from this side. nextSend numbers the next outgoing data packet and
  // expected is the next number wanted from the peer; both start at 0 and wrap at 16 bits.
  // establishEcb is set only while a connect request of ours is unanswered.
  struct Connection {
    std::uint16_t id = 0, remoteId = kUnknownConnection, localSocket = 0;
    IpxAddress remote;
    std::uint8_t state = kSpxStateEstablishing;
    bool watchdog = false;
    std::uint16_t nextSend = 0, expected = 0;
    FarPointer establishEcb{};
    std::uint64_t lastTry = 0;
    int tries = 0, maxTries = 10;
    std::deque<PendingSend> sends;
    std::deque<std::pair<std::vector<std::uint8_t>, std::uint8_t>> held;  // packet, completion
  };

  void Call(Registers& r) {
    // Arrivals and time-outs are handled before the call itself, so it sees the current state; a
    // connection that has just failed is already gone.
    Service(0);
    const FarPointer ecb = EsSi(r);
    switch (r.bx) {
      case ipx_function::kOpenSocket: return OpenSocket(r);
      case ipx_function::kCloseSocket: CloseSocket(SocketFromDx(r.dx)); return;
      case ipx_function::kGetLocalTarget: return GetLocalTarget(r);
      case ipx_function::kSendPacket: SetLow(r.ax, SendPacket(ecb)); return;
      case ipx_function::kListenForPacket: SetLow(r.ax, Listen(ecb, &SocketState::ipxListens)); return;
      case ipx_function::kCancelEvent: SetLow(r.ax, Cancel(ecb)); return;
      case ipx_function::kYield: Service(1); return;
      default: break;
    }
    if (!spx_) return;  // AL unchanged: SPX is not there
    switch (r.bx) {
      case ipx_function::kSpxInitialize:
        SetLow(r.ax, kSpxInstalled);
        r.bx = 0x0301;
        r.cx = static_cast<std::uint16_t>(maxConnections_);
        // Cannot go below zero: Establish and OnConnectRequest both refuse a connection once the
        // table is full.
        r.dx = static_cast<std::uint16_t>(maxConnections_ - connections_.size());
        return;
      case ipx_function::kSpxEstablishConnection: return Establish(r, ecb);
      case ipx_function::kSpxListenForConnection:
        SetLow(r.ax, Listen(ecb, &SocketState::connectionListens));
        return;
      case ipx_function::kSpxTerminateConnection: SetLow(r.ax, SendSequenced(r.dx, ecb, true)); return;
      case ipx_function::kSpxAbortConnection:
        // The answer has to be worked out before EndConnection erases the entry. Nothing is sent
        // to the peer, and an unknown id changes nothing.
        SetLow(r.ax, connections_.contains(r.dx) ? 0 : kSpxInvalidConnection);
        EndConnection(r.dx, kEcbCancelled, false);
        return;
      case ipx_function::kSpxGetConnectionStatus: SetLow(r.ax, Status(r.dx, ecb)); return;
      case ipx_function::kSpxSendSequencedPacket: SetLow(r.ax, SendSequenced(r.dx, ecb, false)); return;
      case ipx_function::kSpxListenForSequencedPacket:
        SetLow(r.ax, Listen(ecb, &SocketState::spxListens));
        // Packets may have arrived while nobody listened; the new listen ECB can complete right
        // here.
        DeliverHeld();
        return;
      default: return;
    }
  }

  // Takes in what has arrived and resends what is due.
  void Service(int waitMs) {
    ThisStation().Poll(waitMs);
    const std::uint64_t now = clock::TickMs();
    // Failed ids are collected first, since EndConnection erases from the map this loop walks.
    std::vector<std::uint16_t> failed;
    for (auto& [id, c] : connections_) {
      if (c.state == kSpxStateEstablishing) {
        if (now - c.lastTry < retryMs_) continue;
        // tries includes the first transmission. With 10 tries and 250 ms, and calls coming often
        // enough, requests go out at 0, 250 and so on to 2250 ms, and the connection fails at 2500
        // ms.
        if (c.tries >= c.maxTries) {
          failed.push_back(id);
          continue;
        }
        SendSystem(c, 0xC0, kUnknownConnection);
        c.lastTry = now;
        ++c.tries;
        continue;
      }
      for (PendingSend& s : c.sends) {
        if (now - s.sentAt < retryMs_) continue;
        if (s.tries >= c.maxTries) {
          // One packet out of tries fails the whole connection, so the others are not looked at
          // and the id is noted once.
          failed.push_back(id);
          break;
        }
        Transmit(c, s);
        s.sentAt = now;
        ++s.tries;
      }
    }
    for (std::uint16_t id : failed) EndConnection(id, kSpxConnectionFailed, true);
  }

  void OpenSocket(Registers& r) {
    std::uint16_t socket = SocketFromDx(r.dx);
    // The callback outlives this call, so it takes the socket from the packet instead of capturing
    // the local variable.
    const auto result = ThisStation().OpenSocket(socket, [this](std::span<const std::uint8_t> packet) {
      OnPacket(PacketDestination(packet).socket, packet);
    });
    if (result == IpxStation::OpenResult::kAlreadyOpen) {
      SetLow(r.ax, kIpxSocketAlreadyOpen);
      return;
    }
    if (result == IpxStation::OpenResult::kTableFull) {
      SetLow(r.ax, kIpxSocketTableFull);
      return;
    }
    sockets_[socket] = {};
    r.dx = SocketToDx(socket);
    SetLow(r.ax, 0);
  }

  void CloseSocket(std::uint16_t socket) {
    const auto it = sockets_.find(socket);
    if (it == sockets_.end()) return;
    // The state is taken out of the map first, so the socket already counts as closed while its
    // listen ECBs complete as cancelled.
    SocketState state = std::move(it->second);
    sockets_.erase(it);
    ThisStation().CloseSocket(socket);
    for (auto* queue : {&state.ipxListens, &state.spxListens, &state.connectionListens})
      for (FarPointer ecb : *queue) CompleteEcb(ecb, kEcbCancelled);
    std::vector<std::uint16_t> ids;
    for (const auto& [id, c] : connections_)
      if (c.localSocket == socket) ids.push_back(id);
    // No listener is told: EndConnection would look the socket up with sockets_[] and so bring the
    // erased entry back.
    for (std::uint16_t id : ids) EndConnection(id, kEcbCancelled, false);
  }

  void GetLocalTarget(Registers& r) {
    // ES:SI holds a full address of 12 bytes (network 4, node 6, socket 2); ES:DI receives the
    // 6-byte node to send to.
    const auto address = ResolveFar(EsSi(r), 12);
    const auto out = ResolveFar(EsDi(r), 6);
    if (address.empty() || out.empty()) {
      SetLow(r.ax, kIpxNoRoute);
      return;
    }
    const IpxAddress target = IpxAddress::FromBytes(address.data());
    if (!ThisStation().KnowsStation(target.station)) {
      SetLow(r.ax, kIpxNoRoute);
      return;
    }
    std::copy_n(target.station.data() + 4, 6, out.data());
    r.cx = 1;
    SetLow(r.ax, 0);
  }

  // AL is 0 whatever happens; the program learns the outcome from the completion code. The send is
  // finished when this returns, so no block is queued here.
  std::uint8_t SendPacket(FarPointer ecb) {
    const auto socket = EcbSocket(ecb);
    if (!socket) return 0;
    if (!sockets_.contains(*socket)) {
      CompleteEcb(ecb, kEcbSocketNotOpen);
      return 0;
    }
    auto packet = GatherPacket(ecb);
    if (!packet || packet->size() < kIpxHeaderSize) {
      CompleteEcb(ecb, kEcbMalformed);
      return 0;
    }
    const IpxAddress destination = PacketDestination(*packet);
    // The length and source are filled in by the driver; only the packet type and destination are
    // taken from the program.
    WriteIpxHeader(packet->data(), packet->size(), (*packet)[ipx_offset::kPacketType], destination,
                   {ThisStation().Address(), *socket});
    // The completed header goes back into the program's own buffer; the data after it is unchanged
    // and need not be copied.
    ScatterPacket(ecb, std::span(*packet).first(kIpxHeaderSize));
    CompleteEcb(ecb, ThisStation().Send(*packet) ? kEcbSuccess : kEcbUndeliverable);
    return 0;
  }

  // Puts the block at the end of one of the socket's three queues, chosen by the member pointer,
  // so blocks are used in the order they were posted.
  std::uint8_t Listen(FarPointer ecb, std::deque<FarPointer> SocketState::*queue) {
    const auto socket = EcbSocket(ecb);
    if (!socket) return 0;
    const auto it = sockets_.find(*socket);
    if (it == sockets_.end()) {
      CompleteEcb(ecb, kEcbSocketNotOpen);
      return kEcbSocketNotOpen;
    }
    // Checked now so that a bad block is refused at once instead of using up a packet later.
    // Delivery resolves the fragments again, as the memory may have changed by then.
    if (!EcbFragments(ecb)) {
      CompleteEcb(ecb, kEcbMalformed);
      return kEcbMalformed;
    }
    SetInUse(ecb, kEcbListening);
    (it->second.*queue).push_back(ecb);
    return 0;
  }

  // Looks for the block first among the listens, then among connect requests and unacknowledged
  // sends. A block found nowhere, such as one already completed, cannot be cancelled.
  std::uint8_t Cancel(FarPointer ecb) {
    for (auto& [socket, state] : sockets_) {
      for (auto* queue : {&state.ipxListens, &state.spxListens, &state.connectionListens}) {
        const auto found = std::find(queue->begin(), queue->end(), ecb);
        if (found == queue->end()) continue;
        queue->erase(found);
        CompleteEcb(ecb, kEcbCancelled);
        return 0;
      }
    }
    for (auto& [id, c] : connections_) {
      const bool establishing = c.state == kSpxStateEstablishing && c.establishEcb == ecb;
      const bool sending = std::any_of(c.sends.begin(), c.sends.end(),
                                       [&](const PendingSend& s) { return s.ecb == ecb; });
      if (!establishing && !sending) continue;
      // A packet taken back half-way would leave a gap in the sequence: the connection ends.
      const std::uint16_t ended = id;
      // The block is taken out of the connection first, or EndConnection would complete it a
      // second time and replace the cancelled code with a failure.
      std::erase_if(c.sends, [&](const PendingSend& s) { return s.ecb == ecb; });
      if (establishing) c.establishEcb = {};
      CompleteEcb(ecb, kEcbCancelled);
      EndConnection(ended, kSpxConnectionFailed, false);
      // The loop must not go on, because its current element has been erased.
      return 0;
    }
    return kIpxCannotCancel;
  }

  void Establish(Registers& r, FarPointer ecb) {
    // Read before AL is overwritten with the answer below.
    const std::uint8_t retries = Low(r.ax);
    const bool watchdog = High(r.ax) != 0;
    const auto socket = EcbSocket(ecb);
    if (!socket) return;
    if (connections_.size() >= maxConnections_) {
      SetLow(r.ax, kSpxTableFull);
      return;
    }
    // A full table is told in AL with the block left alone; from here on AL is 0 and errors go
    // into the block's completion code.
    SetLow(r.ax, 0);
    if (!sockets_.contains(*socket)) {
      CompleteEcb(ecb, kEcbSocketNotOpen);
      return;
    }
    const auto header = GatherPacket(ecb);
    if (!header || header->size() < kSpxHeaderSize) {
      CompleteEcb(ecb, kEcbMalformed);
      return;
    }
    Connection c;
    c.id = NewConnectionId();
    c.localSocket = *socket;
    c.remote = PacketDestination(*header);
    c.watchdog = watchdog;
    // 0 asks for the default of 10 tries.
    c.maxTries = retries == 0 ? 10 : retries;
    c.establishEcb = ecb;
    if (!ThisStation().KnowsStation(c.remote.station)) {
      CompleteEcb(ecb, kEcbUndeliverable);
      return;
    }
    SetInUse(ecb, kEcbEstablishing);
    r.dx = c.id;
    // The request carries our id as its source and FFFFh as its target, since the peer's id comes
    // only with its answer.
    SendSystem(c, 0xC0, kUnknownConnection);
    c.lastTry = clock::TickMs();
    // The request just sent counts as the first try.
    c.tries = 1;
    connections_[c.id] = std::move(c);
  }

  std::uint8_t SendSequenced(std::uint16_t id, FarPointer ecb, bool ends) {
    const auto it = connections_.find(id);
    // Only an established connection may send. One that is terminating has numbered its last
    // packet already, so a second terminate is refused too.
    if (it == connections_.end() || it->second.state != kSpxStateEstablished) {
      CompleteEcb(ecb, kSpxInvalidConnection);
      return kSpxInvalidConnection;
    }
    Connection& c = it->second;
    auto packet = GatherPacket(ecb);
    if (!packet || packet->size() < kSpxHeaderSize) {
      CompleteEcb(ecb, kEcbMalformed);
      return kEcbMalformed;
    }
    // Keeps only bits 10h and 20h of the program's control byte; the system bit would make a data
    // packet look like an acknowledgement. A program value of F0h becomes 70h.
    const std::uint8_t control = static_cast<std::uint8_t>(((*packet)[ipx_offset::kConnectionControl] & 0x30) | kAckRequested);
    const std::uint8_t stream = ends ? kSpxEndOfConnection : (*packet)[ipx_offset::kDatastreamType];
    WriteSpxHeader(c, *packet, control, stream, c.nextSend);
    // The block stays in use until OnAcknowledge sees a higher number from the peer, or until the
    // connection ends.
    PendingSend s{ecb, std::move(*packet), c.nextSend, clock::TickMs(), 1, ends};
    // The cast wraps the number, so FFFFh is followed by 0.
    c.nextSend = static_cast<std::uint16_t>(c.nextSend + 1);
    if (ends) c.state = kSpxStateTerminating;
    SetInUse(ecb, kEcbSending);
    ThisStation().Send(s.packet);
    c.sends.push_back(std::move(s));
    return 0;
  }

  std::uint8_t Status(std::uint16_t id, FarPointer buffer) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return kSpxInvalidConnection;
    const auto out = ResolveFar(buffer, kSpxStatusSize);
    if (out.empty()) return kEcbMalformed;
    const Connection& c = it->second;
    std::fill(out.begin(), out.end(), 0);
    out[0] = c.state;
    out[1] = c.watchdog ? 1 : 0;
    PutLe16(out.data() + 2, c.id);
    PutLe16(out.data() + 4, c.remoteId);
    PutLe16(out.data() + 6, c.nextSend);
    PutLe16(out.data() + 8, c.expected);
    // The same sum as the allocation field on the wire: with 5 expected it is 13.
    PutLe16(out.data() + 10, static_cast<std::uint16_t>(c.expected + kHeldPerConnection));
    c.remote.ToBytes(out.data() + 12);
    return 0;
  }

  // ---- Incoming packets ----

  void OnPacket(std::uint16_t socket, std::span<const std::uint8_t> packet) {
    const auto it = sockets_.find(socket);
    if (it == sockets_.end()) return;
    // With SPX switched off, packets of this type go to the plain IPX listens like any others.
    if (packet[ipx_offset::kPacketType] == kPacketTypeSpx && spx_) {
      if (packet.size() >= kSpxHeaderSize) OnSpxPacket(socket, packet);
      return;
    }
    auto& listens = it->second.ipxListens;
    if (listens.empty()) return;  // nobody listens: the packet is lost, as on a real network
    const FarPointer ecb = listens.front();
    listens.pop_front();
    // A packet larger than the listener's fragments is cut, and the block reports it as malformed
    // rather than as a success.
    const bool fitted = ScatterPacket(ecb, packet);
    SetImmediateAddress(ecb, PacketSource(packet));
    CompleteEcb(ecb, fitted ? kEcbSuccess : kEcbMalformed);
  }

  void OnSpxPacket(std::uint16_t socket, std::span<const std::uint8_t> packet) {
    const std::uint8_t control = packet[ipx_offset::kConnectionControl];
    const std::uint16_t source = GetBe16(packet.data() + ipx_offset::kSourceConnection);
    const std::uint16_t target = GetBe16(packet.data() + ipx_offset::kDestinationConnection);
    const IpxAddress from = PacketSource(packet);
    // A system packet for FFFFh comes from a peer that does not know our id yet, so it cannot be
    // looked up and is a connect request.
    if ((control & kSystemPacket) && target == kUnknownConnection) return OnConnectRequest(socket, from, source, packet);
    const auto it = connections_.find(target);
    // The id alone is not enough: the packet must also arrive on the connection's own socket and
    // come from its peer's station and socket.
    if (it == connections_.end() || it->second.localSocket != socket ||
        it->second.remote.station != from.station || it->second.remote.socket != from.socket)
      return;
    Connection& c = it->second;
    if (control & kSystemPacket) {
      if (c.state == kSpxStateEstablishing) {
        // The first system packet addressed to our id answers our request, and its source field
        // gives the id that later packets must carry.
        c.remoteId = source;
        c.state = kSpxStateEstablished;
        const FarPointer ecb = c.establishEcb;
        c.establishEcb = {};
        CompleteEcb(ecb, kEcbSuccess);
        return;
      }
      return OnAcknowledge(c, GetBe16(packet.data() + ipx_offset::kAcknowledge));
    }
    // Data that overtakes the answer is dropped unacknowledged; the peer's id is not known yet.
    if (c.state == kSpxStateEstablishing) return;
    const std::uint16_t sequence = GetBe16(packet.data() + ipx_offset::kSequence);
    // Packets are taken strictly in order. With 5 expected, a 4 is a repeat whose acknowledgement
    // may have been lost, so it is acknowledged again; a 6 is dropped silently and left for the
    // sender to repeat.
    if (sequence != c.expected) {
      if (Precedes(sequence, c.expected)) SendSystem(c, kSystemPacket, c.remoteId);  // a repeat
      return;
    }
    const bool ends = packet[ipx_offset::kDatastreamType] == kSpxEndOfConnection;
    if (!ends && c.held.size() >= kHeldPerConnection) return;  // no room: the sender repeats it
    // Raised before the acknowledgement is sent, since SendSystem reports this field: taking
    // number 5 answers 6.
    c.expected = static_cast<std::uint16_t>(c.expected + 1);
    SendSystem(c, kSystemPacket, c.remoteId);
    c.held.emplace_back(std::vector<std::uint8_t>(packet.begin(), packet.end()),
                        ends ? kSpxTerminatedByPeer : kEcbSuccess);
    DeliverHeld();
    // Must come last, as it erases the connection that c refers to.
    if (ends) EndConnection(c.id, kSpxTerminatedByPeer, false);
  }

  void OnConnectRequest(std::uint16_t socket, const IpxAddress& from, std::uint16_t remoteId,
                        std::span<const std::uint8_t> packet) {
    for (auto& [id, c] : connections_) {
      // Our own id is not in a request, so a repeat is known by the peer's address and the id it
      // chose. Without this check each repeat would use up another listen and connection.
      if (c.remote == from && c.remoteId == remoteId) {  // our answer was lost: answer again
        SendSystem(c, kSystemPacket, remoteId);
        return;
      }
    }
    auto& listens = sockets_[socket].connectionListens;
    // A request without a waiting listener or a free place gets no answer, so the peer tries again
    // until it gives up.
    if (listens.empty() || connections_.size() >= maxConnections_) return;
    const FarPointer ecb = listens.front();
    listens.pop_front();
    Connection c;
    c.id = NewConnectionId();
    c.localSocket = socket;
    c.remote = from;
    c.remoteId = remoteId;
    c.state = kSpxStateEstablished;
    SendSystem(c, kSystemPacket, remoteId);
    // The listener gets the request's header, from which the program can read who is calling.
    ScatterPacket(ecb, packet.first(kSpxHeaderSize));
    // The program finds the new connection's id here, low byte first, so it has to be stored
    // before the block completes.
    if (const auto fixed = EcbFixedPart(ecb); !fixed.empty()) PutLe16(fixed.data() + ecb_offset::kIpxWork, c.id);
    SetImmediateAddress(ecb, from);
    connections_[c.id] = std::move(c);
    CompleteEcb(ecb, kEcbSuccess);
  }

  void OnAcknowledge(Connection& c, std::uint16_t acknowledged) {
    const std::uint16_t id = c.id;
    // The peer sends the next number it wants: 7 completes packets 5 and 6 and leaves 7 waiting.
    // An old or repeated acknowledgement completes nothing.
    while (!c.sends.empty() && Precedes(c.sends.front().sequence, acknowledged)) {
      const PendingSend done = std::move(c.sends.front());
      c.sends.pop_front();
      CompleteEcb(done.ecb, kEcbSuccess);
      if (done.ends) {
        // The peer has taken our end packet, so the connection is over; c is gone after this call
        // and the loop must stop.
        EndConnection(id, kSpxTerminatedByPeer, false);
        return;
      }
    }
  }

  // Hands held packets to the listen ECBs of their sockets, oldest first.
  void DeliverHeld() {
    for (auto& [id, c] : connections_) {
      // The socket entry exists here, because closing a socket ends its connections as well.
      auto& listens = sockets_[c.localSocket].spxListens;
      while (!c.held.empty() && !listens.empty()) {
        const FarPointer ecb = listens.front();
        listens.pop_front();
        const auto& [packet, completion] = c.held.front();
        const bool fitted = ScatterPacket(ecb, packet);
        SetImmediateAddress(ecb, PacketSource(packet));
        CompleteEcb(ecb, fitted ? completion : kEcbMalformed);
        // Removed only now, since packet and completion are references into this front element.
        c.held.pop_front();
      }
    }
  }

  // Ends a connection here: its ECBs complete with `completion`. A failure also tells one
  // listener of its socket, so that a caller waiting for an answer learns of it.
  void EndConnection(std::uint16_t id, std::uint8_t completion, bool tellListener) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) return;
    // Moved out and erased first, so the id is already unknown when the blocks complete, and the
    // local copy keeps the lists alive for the loops below.
    Connection c = std::move(it->second);
    connections_.erase(it);
    if (!c.establishEcb.IsNull()) CompleteEcb(c.establishEcb, completion);
    for (const PendingSend& s : c.sends) CompleteEcb(s.ecb, completion);
    if (!tellListener) return;
    auto& listens = sockets_[c.localSocket].spxListens;
    if (listens.empty()) return;
    const FarPointer ecb = listens.front();
    listens.pop_front();
    std::vector<std::uint8_t> notice(kSpxHeaderSize, 0);
    // Addressed as if the peer had sent it to us. With the connection's id as the target, the
    // program can tell which connection failed.
    WriteIpxHeader(notice.data(), notice.size(), kPacketTypeSpx, {ThisStation().Address(), c.localSocket}, c.remote);
    PutBe16(notice.data() + ipx_offset::kDestinationConnection, c.id);
    ScatterPacket(ecb, notice);
    CompleteEcb(ecb, completion);
  }

  std::uint16_t NewConnectionId() {
    do {
      // Ids run from 1001h to FFFEh and start over, so neither 0 nor the unknown id FFFFh comes
      // up. An id still in use is passed over.
      nextId_ = nextId_ == 0xFFFE ? 0x1001 : static_cast<std::uint16_t>(nextId_ + 1);
    } while (connections_.contains(nextId_));
    return nextId_;
  }

  void WriteSpxHeader(const Connection& c, std::vector<std::uint8_t>& packet, std::uint8_t control,
                      std::uint8_t stream, std::uint16_t sequence) {
    WriteIpxHeader(packet.data(), packet.size(), kPacketTypeSpx, c.remote, {ThisStation().Address(), c.localSocket});
    packet[ipx_offset::kConnectionControl] = control;
    packet[ipx_offset::kDatastreamType] = stream;
    PutBe16(packet.data() + ipx_offset::kSourceConnection, c.id);
    PutBe16(packet.data() + ipx_offset::kDestinationConnection, c.remoteId);
    PutBe16(packet.data() + ipx_offset::kSequence, sequence);
    // The next number wanted, which acknowledges all the numbers before it; every outgoing SPX
    // packet carries it, data packets included.
    PutBe16(packet.data() + ipx_offset::kAcknowledge, c.expected);
    PutBe16(packet.data() + ipx_offset::kAllocation, static_cast<std::uint16_t>(c.expected + kHeldPerConnection));
  }

  // A connect request (control C0h, remote id unknown), its answer, or an acknowledgement.
  void SendSystem(const Connection& c, std::uint8_t control, std::uint16_t remoteId) {
    std::vector<std::uint8_t> packet(kSpxHeaderSize, 0);
    // Works on a copy, so the remote id can be replaced for this packet without changing the
    // connection.
    Connection addressed = c;
    addressed.remoteId = remoteId;
    // Reports nextSend without raising it: system packets use up no sequence number and are not
    // kept for repeats.
    WriteSpxHeader(addressed, packet, control, 0, c.nextSend);
    ThisStation().Send(packet);
  }

  void Transmit(const Connection& c, PendingSend& s) {
    // The acknowledge field of a repeat tells the other side what we have by now.
    PutBe16(s.packet.data() + ipx_offset::kAcknowledge, c.expected);
    ThisStation().Send(s.packet);
  }

  bool spx_;
  std::uint64_t retryMs_;
  std::size_t maxConnections_;
  FarPointer entry_{};
  int handler_ = 0;
  std::map<std::uint16_t, SocketState> sockets_;
  std::map<std::uint16_t, Connection> connections_;
  std::uint16_t nextId_ = 0x1000;
};

std::unique_ptr<Driver>& DriverSlot() {
  // Never deleted, so the slot outlasts static destruction; the driver itself goes only with
  // RemoveIpxDriver.
  static auto* driver = new std::unique_ptr<Driver>;
  return *driver;
}

}  // namespace

void InstallIpxDriver(const NetConfig& config) {
  // The old driver must be gone before the new one is built; assigning alone would destroy it only
  // after the new one had registered its handlers.
  RemoveIpxDriver();
  DriverSlot() = std::make_unique<Driver>(config);
}

void RemoveIpxDriver() { DriverSlot().reset(); }

}  // namespace ql::net
