// What the network transports share: their messages by string id, how their failures end (an
// open answers -1 with its text in the error text; a transact ends in fatal error -22 with its
// text, which the API entry answers), their work buffers from the guarded allocator (refused
// memory is fatal -2), and the length of the block they are to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos/transport_state.h"

namespace ql::dos {

namespace transport_text {
inline constexpr int kPipeFailed = 532;
inline constexpr int kCannotConnect = 571;
inline constexpr int kSendFailed = 572;
inline constexpr int kReceiveFailed = 573;
inline constexpr int kUnknownHost = 574;
inline constexpr int kNoLocalSocket = 575;
inline constexpr int kServerBusy = 577;
inline constexpr int kBadSocketNumber = 686;
inline constexpr int kNoErrorNumber = 747;
inline constexpr int kSpxNotInstalled = 842;
}  // namespace transport_text

// The transport state of the session in force.
TransportState& CurrentTransports();

std::string TransportMessage(int id);
// Sets the error text; -1.
int RefuseTransportOpen(std::string_view text);
// Marks the connection failed, then fatal -22 with the text.
[[noreturn]] void FailTransaction(std::string_view text);
// On a failed connection a request fails at once, as without a connection: true then.
bool RefuseOnFailedConnection(std::span<std::uint8_t> block);
// The transport's open or close starts it afresh.
void ForgetFailedConnection();

// The request's total length: its length field, when that holds at least the header and no
// more than the block; nullopt otherwise.
std::optional<std::size_t> RequestLength(std::span<const std::uint8_t> block);
// A reply's length field may not be shorter than the header.
bool IsReplyLengthValid(std::uint32_t total);

// A far block of the guarded allocator for the length of a transact.
class TransportBuffer {
 public:
  explicit TransportBuffer(std::size_t size);
  ~TransportBuffer();
  TransportBuffer(const TransportBuffer&) = delete;
  TransportBuffer& operator=(const TransportBuffer&) = delete;
  std::span<std::uint8_t> Bytes() { return {data_, size_}; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

// The present-test caches: -1 until the first test, then its answer, for the run.
struct PresenceCache {
  int spx = -1;
  int tcp = -1;
  int redirector = -1;
};
PresenceCache& TransportPresence();

}  // namespace ql::dos
