/*
 * Keeps the failure state of the current session's network connection and checks the lengths of
 * request and reply blocks. FailTransaction raises a flag in the session's TransportState,
 * RefuseOnFailedConnection turns requests away while it is up, and ForgetFailedConnection lowers
 * it. Because the flag belongs to the session, a failure in one does not block another.
 */
#include "dos/transport_common.h"

#include "core/byte_order.h"
#include "core/client_requests.h"
#include "core/error_state.h"
#include "core/fatal_error.h"
#include "core/guarded_allocator.h"
#include "core/request_block.h"
#include "core/request_messages.h"
#include "dos/dos_state.h"

namespace ql::dos {

TransportState& CurrentTransports() { return CurrentDosState().transports; }

std::string TransportMessage(int id) { return core::RequestMessage(id); }

int RefuseTransportOpen(std::string_view text) {
  core::SetLastErrorText(text);
  return -1;
}

void FailTransaction(std::string_view text) {
  // Set first, because FatalError does not come back here.
  CurrentTransports().failed = true;
  core::FatalError(core::kFatalWithText, text);
}

bool RefuseOnFailedConnection(std::span<std::uint8_t> block) {
  if (!CurrentTransports().failed) return false;
  core::SetBlockStatus(block, -1);
  // The answer is cut to a bare header, so its length no longer covers the request's data.
  if (block.size() >= core::kRequestHeaderSize) core::PutLe32(block.data(), core::kRequestHeaderSize);
  core::SetErrorNumber(core::kErrNoConnection);
  return true;
}

void ForgetFailedConnection() { CurrentTransports().failed = false; }

std::optional<std::size_t> RequestLength(std::span<const std::uint8_t> block) {
  if (block.size() < core::kRequestHeaderSize) return std::nullopt;
  const std::uint32_t length = core::GetLe32(block.data());
  // Both ends are inclusive: in a block of 600 bytes a length of 600 passes and 601 gives nullopt.
  if (length < core::kRequestHeaderSize || length > block.size()) return std::nullopt;
  return length;
}

bool IsReplyLengthValid(std::uint32_t total) { return total >= core::kRequestHeaderSize; }

TransportBuffer::TransportBuffer(std::size_t size)
    : data_(static_cast<std::uint8_t*>(core::Alloc_block(static_cast<std::int32_t>(size)))), size_(size) {}

TransportBuffer::~TransportBuffer() { core::FreeFar(data_); }

PresenceCache& TransportPresence() {
  static PresenceCache cache;
  return cache;
}

}  // namespace ql::dos
