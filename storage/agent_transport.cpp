/*
 * Carries one request block to the file-server agent over IPX or a named pipe and brings back the
 * agent's result, data and value word. SendAgentRequest picks the way. Both ways build the block,
 * put the sender's identity in, checksum it, exchange it and hand the reply to TakeReply, so the
 * identity has to be in place before the checksum runs. Failures of the exchange itself are shown
 * where they are found and come back as small positive codes. The one setting that outlives a call
 * is the IPX exchange deadline.
 */
#include "storage/agent_transport.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "core/flavour.h"
#include "core/format_text.h"
#include "core/hooks.h"
#include "platform/clock/clock.h"
#include "platform/net/ecb_block.h"
#include "platform/net/ipx_driver.h"
#include "platform/net/ipx_packet.h"
#include "platform/net/ipx_station.h"
#include "platform/net/lanman_pipe.h"
#include "platform/winsys/module_loader.h"
#include "storage/dos_network_calls.h"
#include "storage/network_client.h"
#include "storage/storage_services.h"

namespace ql::storage {
namespace {

constexpr int kOtherPipeFailure = 532;
constexpr int kServerAddressUnknown = 574;
constexpr int kSocketNotOpened = 575;
constexpr int kIpxNotInitialised = 800;
constexpr int kMissingEntry = 801;
constexpr int kNoServerConnection = 802;
constexpr int kNotLoggedIn = 803;
constexpr int kAgentNoAnswer = 804;
constexpr int kAgentRefused = 835;
constexpr int kPipeNotOpened = 838;
constexpr int kPipeNotRead = 839;
constexpr int kPipeNotWritten = 840;

constexpr int kIpxAlreadyInitialised = 246;
constexpr std::uint8_t kLongLivedSocket = 0xFF;
// Several listens stay posted so that one stray packet does not leave the socket deaf while it is
// looked at; IPX drops a packet that finds no listen block.
constexpr std::size_t kListenBlocks = 4;
// Serves both as the length sent and as the exact length a reply must have.
constexpr std::size_t kIpxPacket = net::kIpxHeaderSize + kAgentBlockSize;
constexpr unsigned kPipeMessageMode = net::kPipeNoWait | net::kPipeReadMessages;
constexpr std::uint16_t kPipeBusyRetry = 5;  // DOS: the pipe is busy, try again

int exchangeDeadlineMs = kAgentExchangeDeadlineMs;

std::string Text(int id) { return Services().GetString(id); }

// Shows the refusal of an agent that answered -1 with a reason.
void ReportReply(const AgentReply& reply) {
  // A bare -1 without a reason reaches the caller with no box. Reason 7 shows as "[7,0]"; the
  // second number is fixed.
  if (reply.result == kAgentFailure && reply.subError != 0)
    ShowAgentError(core::FormatText("%s [%d,%d]", Text(kAgentRefused).c_str(), reply.subError, 0));
}

// Copies no more than the shorter of the two buffers, so an empty `answer` is allowed and a longer
// one keeps its tail as it was. Data and value are handed over even when the result is a failure.
int TakeReply(const AgentBlock& block, std::span<std::uint8_t> answer, std::uint16_t& value) {
  const AgentReply reply = ReadAgentReply(block);
  std::copy_n(reply.data.begin(), std::min(answer.size(), reply.data.size()), answer.begin());
  value = reply.value;
  ReportReply(reply);
  return reply.result;
}

// The IPX exchange's sockets and blocks, cancelled and closed on every way out.
class IpxExchange {
 public:
  // Block 0 sends and blocks 1 to kListenBlocks listen, hence the `<=`. Each block is allocated on
  // its own because IPX holds the ECB's address, which must not move when the vector grows.
  IpxExchange(const IpxCalls& ipx, std::uint16_t socketDx) : ipx_(ipx), socketDx_(socketDx) {
    const std::uint16_t socket = net::SocketFromDx(socketDx);
    for (std::size_t i = 0; i <= kListenBlocks; ++i)
      blocks_.push_back(std::make_unique<net::EcbBlock>(net::kIpxHeaderSize, kAgentBlockSize, socket));
  }
  ~IpxExchange() {
    // Blocks still in use are cancelled before the vector frees them; otherwise IPX could write a
    // late packet into released memory.
    for (auto& block : blocks_)
      if (block->InUse() != 0) ipx_.IPXCancelEvent(block->Ecb());
    ipx_.IPXCloseSocket(socketDx_);
  }
  IpxExchange(const IpxExchange&) = delete;
  IpxExchange& operator=(const IpxExchange&) = delete;

  net::EcbBlock& Send() { return *blocks_[0]; }
  net::EcbBlock& Listen(std::size_t i) { return *blocks_[i]; }
  void Post(std::size_t i) {
    // Wipes the last packet so that nothing of it can pass for the next one. Whatever is needed
    // from the block must be copied out before this call.
    std::fill(Listen(i).Data().begin(), Listen(i).Data().end(), 0);
    std::fill(Listen(i).Header().begin(), Listen(i).Header().end(), 0);
    ipx_.IPXListenForPacket(Listen(i).Ecb());
  }
  // The first listen block that has completed, 0 when none has.
  std::size_t Completed() {
    // Goes by index, not by arrival. A completed block is found again on each call until it is
    // posted again.
    for (std::size_t i = 1; i <= kListenBlocks; ++i)
      if (Listen(i).InUse() == 0) return i;
    return 0;
  }

 private:
  const IpxCalls& ipx_;
  std::uint16_t socketDx_;
  std::vector<std::unique_ptr<net::EcbBlock>> blocks_;
};

// A packet that is the agent's reply: a whole block, from the agent's socket at the server.
bool IsAgentReply(net::EcbBlock& block, const net::IpxAddress& agent) {
  const auto header = block.Header();
  // The header keeps its length high byte first: 02h, 1Eh gives 542.
  const std::size_t length = static_cast<std::size_t>(header[net::ipx_offset::kLength] << 8 |
                                                      header[net::ipx_offset::kLength + 1]);
  return block.Completion() == 0 && length == kIpxPacket &&
         net::IpxAddress::FromBytes(header.data() + net::ipx_offset::kSource) == agent;
}

}  // namespace

// A negative value restores the default too. An exchange under way keeps the deadline it started
// with.
void SetAgentExchangeDeadline(int ms) { exchangeDeadlineMs = ms > 0 ? ms : kAgentExchangeDeadlineMs; }

void ShowAgentError(std::string_view text) {
  Services().SetLastErrorText(text);
  Services().ShowErrorBox(text, 2);
}

std::string FormatAgentError(int code) {
  return core::FormatText("%s: %u", Text(kOtherPipeFailure).c_str(), static_cast<unsigned>(code));
}

int SendAgentRequest(int transport, std::string_view server, const AgentRequestFields& request,
                     std::span<std::uint8_t> answer, std::uint16_t& value) {
  // Cleared first so that the caller reads 0 after any failure that brings no reply. An unknown
  // transport leaves `answer` untouched.
  value = 0;
  if (transport == kAgentTransportIpx) return SendAgentIpx(server, request, answer, value);
  if (transport == kAgentTransportPipe) return SendAgentPipe(server, request, answer, value);
  return 2;
}

int SendAgentIpx(std::string_view server, const AgentRequestFields& request, std::span<std::uint8_t> answer,
                 std::uint16_t& value) {
  const std::string name(server);
  NetworkClient client(NetworkClient::Libraries::kCallsAndIpx);
  if (!client.Usable()) {
    // Names the missing entry when the libraries did load, otherwise the library itself.
    const std::string missing = client.Loaded() ? client.Missing() : "CVIPXSPX.DLL";
    ShowAgentError(core::FormatText("%s: %s", Text(kMissingEntry).c_str(), missing.c_str()));
    return kIpxSetupFailed;
  }
  const CvCalls& cv = client.Cv();
  const IpxCalls& ipx = client.Ipx();
  // An IPX that is already initialised is as good as one initialised here.
  if (const int init = ipx.IPXInitialize(); init != 0 && init != kIpxAlreadyInitialised) {
    ShowAgentError(core::FormatText("%s: %d", Text(kIpxNotInitialised).c_str(), init));
    return kIpxSetupFailed;
  }
  std::array<std::uint8_t, corvanet::kCvSegmentSize> address{};
  if (const int code = cv.CVReadPropertyValue(cv.CVGetPrimaryConnectionID(), name, corvanet::kCvTypeFileServer,
                                              "NET_ADDRESS", 1, address.data(), nullptr, nullptr);
      code != 0) {
    ShowAgentError(core::FormatText("%s: %s [%0X]", Text(kServerAddressUnknown).c_str(), name.c_str(), code));
    return kIpxSetupFailed;
  }
  std::uint16_t socketDx = 0;
  if (const int code = ipx.IPXOpenSocket(&socketDx, kLongLivedSocket); code != 0) {
    ShowAgentError(core::FormatText("%s [%0X]", Text(kSocketNotOpened).c_str(), code));
    return code;
  }
  // Made right after the open, so each later return closes the socket. It is declared after
  // `client` and so destroyed before it, while the calls it refers to still exist.
  IpxExchange exchange(ipx, socketDx);

  // Who we are on the server: its connection made primary for a moment.
  const int connection = cv.CVGetConnectionHandle(name);
  if (corvanet::IsFailure(connection)) {
    ShowAgentError(core::FormatText("%s: %s", Text(kNoServerConnection).c_str(), name.c_str()));
    return kIpxSetupFailed;
  }
  // There is no return between this switch and the restore below, so other code finds its own
  // primary connection again. If the old one could not be read, 0 is set instead.
  const int primary = cv.CVGetPrimaryConnectionID();
  cv.CVSetPrimaryConnectionID(connection);
  const int number = cv.CVGetConnectionNumber(connection);
  std::uint8_t objectId[4] = {}, loginTime[7] = {};
  // A failed connection number skips the query and becomes the code shown. In both failures the
  // object id stays zero, and that is what the test below goes by.
  const int information = corvanet::IsFailure(number)
                              ? number
                              : cv.CVGetConnectionInformation(connection, static_cast<std::uint32_t>(number),
                                                              nullptr, nullptr, objectId, loginTime);
  cv.CVSetPrimaryConnectionID(corvanet::IsFailure(primary) ? 0 : primary);
  if (std::all_of(objectId, objectId + 4, [](std::uint8_t b) { return b == 0; })) {
    ShowAgentError(core::FormatText("%s: [%0X]", Text(kNotLoggedIn).c_str(), information));
    return kIpxSetupFailed;
  }

  AgentBlock block;
  if (!BuildAgentRequest(request, block)) return kIpxSetupFailed;
  PutIpxIdentity(block, static_cast<std::uint16_t>(number), loginTime, objectId);
  ChecksumAgentBlock(block);
  // Done after the checksum, which is therefore taken over the block without this change.
  // Connection 0105h puts 05h into byte 3 and 01h into byte 4.
  block[3] ^= static_cast<std::uint8_t>(number);
  block[4] ^= static_cast<std::uint8_t>(number >> 8);

  net::IpxAddress agent = net::IpxAddress::FromBytes(address.data());
  agent.socket = kAgentSocket;
  net::EcbBlock& send = exchange.Send();
  net::WriteIpxHeader(send.Header().data(), kIpxPacket, net::kPacketTypeIpx, agent, {});
  std::copy(block.begin(), block.end(), send.Data().begin());
  // Listening starts before the first send, so that a quick reply finds a block waiting.
  for (std::size_t i = 1; i <= kListenBlocks; ++i) exchange.Post(i);

  const std::uint64_t deadline = clock::TickMs() + static_cast<std::uint64_t>(exchangeDeadlineMs);
  int unanswered = 0;
  bool sendNext = true;
  std::optional<AgentBlock> reply;
  // One round is a send, unless skipped, and a wait of up to kAgentResendMs. Six silent rounds in
  // a row give up, so a dead agent costs about 12 seconds; the deadline matters when progress
  // replies keep resetting the count.
  while (!reply && unanswered < kAgentSends && clock::TickMs() < deadline) {
    if (sendNext) ipx.IPXSendPacket(send.Ecb());
    // Skipping the send lasts for one round: if the agent falls silent after a progress reply, the
    // round after that sends the request again.
    sendNext = true;
    // Cut to the deadline so that the last round cannot run past it.
    const std::uint64_t timer = std::min(clock::TickMs() + kAgentResendMs, deadline);
    bool progress = false;
    while (!reply && !progress && clock::TickMs() < timer) {
      const std::size_t done = exchange.Completed();
      if (done == 0) {
        net::ThisStation().Await(static_cast<int>(timer - clock::TickMs()));
        continue;
      }
      net::EcbBlock& listen = exchange.Listen(done);
      if (!IsAgentReply(listen, agent)) {
        exchange.Post(done);  // a stray packet, or a torn one: the wait goes on
        continue;
      }
      // Copied out first, because posting the block again clears it.
      AgentBlock received;
      std::copy_n(listen.Data().begin(), kAgentBlockSize, received.begin());
      exchange.Post(done);
      if (ReadAgentReply(received).result == kAgentWorking) {
        progress = true;  // the agent is still at it: wait again without sending
      } else {
        reply = received;
      }
    }
    if (progress) {
      unanswered = 0;
      sendNext = false;
    } else if (!reply) {
      ++unanswered;
    }
  }
  if (!reply) {
    // The caller's buffer is cleared so that old contents are not taken for an answer.
    std::fill(answer.begin(), answer.end(), 0);
    ShowAgentError(Text(kAgentNoAnswer));
    return kIpxNoAnswer;
  }
  return TakeReply(*reply, answer, value);
}

int SendAgentPipe(std::string_view server, const AgentRequestFields& request, std::span<std::uint8_t> answer,
                  std::uint16_t& value) {
  // `server` already carries its two leading backslashes.
  const std::string pipeName = std::string(server) + "\\PIPE\\DQLPIPE";
  AgentBlock block, reply{};
  if (!BuildAgentRequest(request, block)) return kPipeWriteFailed;
  std::string computer, user;
  GetCompName(computer, user);
  // The pipe identifies the sender by computer and user name, where IPX uses the connection
  // number, login time and object id.
  PutPipeIdentity(block, computer, user);
  ChecksumAgentBlock(block);
  std::size_t bytesRead = 0;
  int code = TransactPipe(pipeName, block, reply, bytesRead, kAgentPipeSeconds);
  if (code == 0 && bytesRead != kAgentBlockSize) code = kPipeReadFailed;  // a short reply is no reply
  switch (code) {
    case 0: return TakeReply(reply, answer, value);
    case kPipeOpenFailed: ShowAgentError(Text(kPipeNotOpened)); break;
    case kPipeReadFailed: ShowAgentError(Text(kPipeNotRead)); break;
    case kPipeWriteFailed: ShowAgentError(Text(kPipeNotWritten)); break;
    case kPipeTimedOut: ShowAgentError(Text(kAgentNoAnswer)); break;
    default: ShowAgentError(FormatAgentError(code)); break;
  }
  return code;
}

int TransactPipe(std::string_view pipeName, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
                 std::size_t& bytesRead, int seconds) {
  // One deadline covers write and read together: of 3 seconds, a write that takes 2 leaves 1 for
  // the reply.
  bytesRead = 0;
  int handle = -1;
  if (net::OpenPipe(pipeName, handle) != 0) return kPipeOpenFailed;
  int state;
  if (core::IsDosBuild()) {
    state = net::SetPipeHandleState(handle, kPipeMessageMode);
  } else {
    using SetStateProc = int (*)(int, unsigned);
    // Outside the DOS build the call is looked up at run time. Handles below 32 are load errors,
    // and a missing library or entry counts as a failed state change. The library is freed only
    // after the call through its pointer.
    const winsys::HINSTANCE library = winsys::LoadLibrary("NETAPI.DLL");
    const auto setState = library >= 32 ? reinterpret_cast<SetStateProc>(winsys::GetProcAddress(library, "DosSetNmPHandState"))
                                        : nullptr;
    state = setState != nullptr ? setState(handle, kPipeMessageMode) : 1;
    if (library >= 32) winsys::FreeLibrary(library);
  }
  // Without no-wait mode a read or write could block past the deadline, so the pipe is given up.
  if (state != 0) {
    net::ClosePipe(handle);
    return kPipeOpenFailed;
  }
  const std::uint64_t deadline = clock::TickMs() + static_cast<std::uint64_t>(seconds) * 1000;
  int answer = 0;
  // In no-wait mode a write can succeed with nothing written when the pipe has no room; it is
  // tried again until something goes out.
  for (std::size_t written = 0; written == 0;) {
    if (const int code = net::WritePipe(handle, request, written); code != 0) {
      answer = kPipeWriteFailed;
      break;
    }
    if (written == 0) {
      if (clock::TickMs() >= deadline) break;  // timed out: the read is still made
      core::hooks::PumpMessages();
      clock::SleepMs(10);
    }
  }
  if (answer == 0) {
    for (;;) {
      const int code = net::ReadPipe(handle, reply, bytesRead);
      if (code == 0) break;
      // No data yet and a busy pipe both mean try again; any other code ends the read.
      if (code != net::kPipeNoData && code != kPipeBusyRetry) {
        answer = kPipeReadFailed;
        break;
      }
      const std::uint64_t now = clock::TickMs();
      // Tested after the read attempt, so at least one read is made even when the write used up
      // the time, and the wait below gets a positive length.
      if (now >= deadline) {
        answer = kPipeTimedOut;
        break;
      }
      core::hooks::PumpMessages();
      net::WaitPipe(handle, static_cast<int>(deadline - now));
    }
  }
  net::ClosePipe(handle);
  return answer;
}

}  // namespace ql::storage
