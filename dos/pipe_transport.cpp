// The named-pipe transport "NP": the pipe "\PIPE\TAVPIPE" (or the one the connection string
// names) on the server, opened through DOS in message mode without waiting. A request is one
// message of the block's total-length bytes; the reply is one message of at most 32092 bytes.
// Bytes of a reply beyond the caller's block are received and dropped; a reply shorter than the
// header, or shorter than its own length field says, is a failed read.
#include <algorithm>

#include "core/byte_order.h"
#include "core/format_text.h"
#include "dos/dos_calls.h"
#include "dos/hook_forms.h"
#include "dos/transport_common.h"
#include "platform/clock/clock.h"

namespace ql::dos::forms {
namespace {

using namespace transport_text;

constexpr const char* kDefaultPipe = "\\PIPE\\TAVPIPE";
constexpr std::uint16_t kNoWaitMessageRead = 0x8100;
constexpr std::size_t kMaxReply = 32092;
constexpr std::uint64_t kRetryMs = 3000;
constexpr long kNoDataYet = 232;
constexpr long kBusy = 5;

enum PipeResult { kDone = 0, kReadFailed = 2, kWriteFailed = 3, kTimedOut = 5 };

// Writes the request, trying again while nothing is taken: kDone (also after a write time-out,
// which does not stop the read) or kWriteFailed.
PipeResult WriteRequest(int handle, std::span<const std::uint8_t> request) {
  const std::uint64_t start = clock::TickMs();
  for (;;) {
    const long written = DosWrite(handle, request);
    if (written < 0) return kWriteFailed;
    if (written > 0 || clock::TickMs() - start >= kRetryMs) return kDone;
    ReleaseTimeSlice();
  }
}

PipeResult ReadReply(int handle, std::span<std::uint8_t> reply, std::size_t& length) {
  const std::uint64_t start = clock::TickMs();
  for (;;) {
    const long got = DosRead(handle, reply);
    if (got > 0) {
      length = static_cast<std::size_t>(got);
      return kDone;
    }
    if (got < 0 && got != -kNoDataYet && got != -kBusy) return kReadFailed;
    if (clock::TickMs() - start >= kRetryMs) return kTimedOut;
    ReleaseTimeSlice();
  }
}

}  // namespace

int IsPipeTransportAvailable() {
  int& cached = TransportPresence().redirector;
  if (cached < 0) cached = MultiplexCall(0xB800) != 0 ? 1 : 0;
  return cached;
}

int OpenPipeTransport(const char* server, const char* path) {
  TransportState& state = CurrentTransports();
  const std::string name = std::string(server != nullptr ? server : "") +
                           (path != nullptr && *path != '\0' ? path : kDefaultPipe);
  const long handle = DosOpen(name, kDosReadWrite | kDosDenyNone);
  if (handle >= 0 && DosSetNmPHandState(static_cast<int>(handle), kNoWaitMessageRead) == 0) {
    state.pipeHandle = static_cast<int>(handle);
    ForgetFailedConnection();
    return 0;
  }
  if (handle >= 0) DosClose(static_cast<int>(handle));
  FailTransaction(TransportMessage(kCannotConnect));
}

void SendPipeRequest(std::span<std::uint8_t> block) {
  if (RefuseOnFailedConnection(block)) return;
  const int handle = CurrentTransports().pipeHandle;
  const auto length = RequestLength(block);
  PipeResult result = length ? WriteRequest(handle, block.first(*length)) : kWriteFailed;
  if (result == kDone) {
    TransportBuffer reply(kMaxReply);
    std::size_t got = 0;
    result = ReadReply(handle, reply.Bytes(), got);
    if (result == kDone) {
      const std::uint32_t total = core::GetLe32(reply.Bytes().data());
      if (got < 4 || !IsReplyLengthValid(total) || total > got) {
        result = kReadFailed;
      } else {
        std::copy_n(reply.Bytes().begin(), std::min(got, block.size()), block.begin());
        return;
      }
    }
  }
  const int id = result == kReadFailed || result == kTimedOut ? kReceiveFailed
                 : result == kWriteFailed                     ? kSendFailed
                                                              : kPipeFailed;
  FailTransaction(core::FormatText("%s:  %d", TransportMessage(id).c_str(), static_cast<int>(result)));
}

void ClosePipeTransport() {
  TransportState& state = CurrentTransports();
  ForgetFailedConnection();
  if (state.pipeHandle < 0) return;
  DosClose(state.pipeHandle);
  state.pipeHandle = -1;
}

}  // namespace ql::dos::forms
