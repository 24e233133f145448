// The executing side of the request protocol: DispatchRequest runs one request block in place
// and leaves the answer in it. It keeps no cursor of its own between requests: it loads the
// cursor state from the block into `state`, lets the engine move it, and packs it back.
//
// Everything taken from the block (lengths, table and index numbers, file names) is checked
// against the block's length field, its capacity and the record table before it is used; a
// request that does not fit is answered with status -1.
#pragma once

#include <cstdint>
#include <span>

#include "core/request_state.h"

namespace ql::core {

inline constexpr int kErrServerPaused = -23;

// Runs the block on `state` (its executing-side flag must be set by the caller, as
// SendFilRequest does). The block's capacity is block.size().
void DispatchRequest(RequestState& state, std::span<std::uint8_t> block);
// The same on the current session's state.
void DispatchRequest(std::span<std::uint8_t> block);

}  // namespace ql::core
